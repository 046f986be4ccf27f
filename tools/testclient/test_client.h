// A game client for tests and for trying a server by hand: it connects with
// our network library, joins with a name, asks for the world lists, chats,
// sends commands and on-foot sync, and records what the server sends it.
// Many clients can run side by side in one process (the bot mode).
#ifndef TOOLS_TESTCLIENT_TEST_CLIENT_H
#define TOOLS_TESTCLIENT_TEST_CLIENT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "core/vector.h"
#include "PacketPriority.h"

class RakPeerInterface;

class CTestClient {
 public:
  struct Options {
    std::string name = "Bot";
    std::string qnid = "QN-TEST";
    std::string password;
    uint8_t gameId = 1;
    uint8_t version[3] = {1, 0, 16};  // second, third and fourth numbers
    uint32_t netVersion = 49;
    bool sendQNID = true;
    bool autoJoin = true;  // send the join request once connected
    bool autoLists = true;  // ask for every list once accepted
    bool quiet = true;  // no printing of what arrives
    std::string bindAddress;  // local address of the client's socket ("" any)
  };
  enum State { IDLE, CONNECTING, CONNECTED, ACCEPTED, REFUSED, FAILED, CLOSED };

  explicit CTestClient(const Options& options);
  ~CTestClient();
  CTestClient(const CTestClient&) = delete;
  CTestClient& operator=(const CTestClient&) = delete;

  bool Start(const char* host, uint16_t port);
  // Handles everything that has arrived.
  void Poll();
  void Stop();
  // Goes away without telling the server (the server must time it out).
  void Vanish();

  void SendJoinRequest();
  // 127/5 and 127/17-29.
  void RequestLists();
  void SendChat(const char* text);
  void SendCommand(const char* line);
  // 127/13: the world is loaded.
  void SendJoined();
  void SendOnFootSync(const Vector3& position, uint8_t health);
  void SendRaw(const std::vector<unsigned char>& bytes, PacketReliability reliability = RELIABLE_ORDERED);

  State GetState() const { return m_state; }
  static const char* StateName(State state);
  // The library's id of the failure (password, full, banned ...) in FAILED.
  int GetFailureId() const { return m_iFailureId; }
  int GetRefusalCode() const { return m_iRefusalCode; }
  int GetPlayerId() const { return m_iPlayerId; }
  // Bit n set: a reply of sub-id n arrived (5 and 17-29 are lists).
  uint32_t GetListsAnswered() const { return m_uiListsAnswered; }
  bool HasAllLists() const;
  uint32_t GetHandlingRecords() const { return m_uiHandlingRecords; }

  struct Chat {
    int sender;
    std::string text;
  };
  const std::vector<Chat>& GetChats() const { return m_chats; }
  const std::vector<std::string>& GetMessages() const { return m_messages; }
  // Each 127/14: id * 256 + reason.
  const std::vector<int>& GetPartNotices() const { return m_partNotices; }
  const std::vector<int>& GetJoinNotices() const { return m_joinNotices; }
  // Sub-ids of family 127 received, in order.
  const std::vector<int>& GetServerSubIds() const { return m_serverSubIds; }
  const std::string& GetServerName() const { return m_serverName; }

 private:
  bool Connect();
  void Handle(const unsigned char* data, unsigned length);
  void HandleServerFamily(const unsigned char* data, unsigned length);
  void Say(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Send(const class CNetWriter& message, PacketReliability reliability, char channel = 0);

  Options m_options;
  RakPeerInterface* m_pPeer = nullptr;
  std::string m_host;
  uint16_t m_usPort = 0;
  uint64_t m_ullRetryAt = 0;  // a refused handshake is tried again then
  State m_state = IDLE;
  int m_iFailureId = -1;
  int m_iRefusalCode = -1;
  int m_iPlayerId = -1;
  uint32_t m_uiListsAnswered = 0;
  uint32_t m_uiHandlingRecords = 0;
  std::vector<Chat> m_chats;
  std::vector<std::string> m_messages;
  std::vector<int> m_partNotices;
  std::vector<int> m_joinNotices;
  std::vector<int> m_serverSubIds;
  std::string m_serverName;
};

// The mask of every list reply (5 and 17-29).
constexpr uint32_t TESTCLIENT_ALL_LISTS = (1u << 5) | (((1u << 13) - 1) << 17);

#endif
