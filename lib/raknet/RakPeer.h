// The network peer: one UDP socket, a table of connection slots, the
// offline messages, the connection handshake (with password and the secure
// exchange), pings, disconnection and the ban list. Each slot's traffic goes
// through its own ReliabilityLayer; a network thread drives everything.
// Unfinished incoming handshakes wait in a bounded table of their own, and
// what connections make the peer hold is bounded per connection and in all.
#ifndef RAKNET_RAKPEER_H
#define RAKNET_RAKPEER_H

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "BanList.h"
#include "RakCrypto.h"
#include "RakPeerInterface.h"
#include "RakSocket.h"
#include "ReliabilityLayer.h"

class RakPeer : public RakPeerInterface {
 public:
  RakPeer();
  ~RakPeer() override;

  bool Startup(unsigned short maxConnections, int threadSleepTimer, SocketDescriptor *socketDescriptors,
               unsigned socketDescriptorCount, int threadPriority = -99999) override;
  bool InitializeSecurity(const char *pubKeyE, const char *pubKeyN, const char *privKeyP,
                          const char *privKeyQ) override;
  void DisableSecurity() override;
  void AddToSecurityExceptionList(const char *ip) override;
  void RemoveFromSecurityExceptionList(const char *ip) override;
  bool IsInSecurityExceptionList(const char *ip) override;
  void SetMaximumIncomingConnections(unsigned short numberAllowed) override;
  unsigned short GetMaximumIncomingConnections() const override;
  unsigned short NumberOfConnections() const override;
  void SetIncomingPassword(const char *passwordData, int passwordDataLength) override;
  void GetIncomingPassword(char *passwordData, int *passwordDataLength) override;
  bool Connect(const char *host, unsigned short remotePort, const char *passwordData, int passwordDataLength,
               unsigned connectionSocketIndex = 0, unsigned sendConnectionAttemptCount = 12,
               unsigned timeBetweenSendConnectionAttemptsMS = 500, RakNetTime timeoutTime = 0) override;
  void Shutdown(unsigned int blockDuration, unsigned char orderingChannel = 0,
                PacketPriority disconnectionNotificationPriority = LOW_PRIORITY) override;
  bool IsActive() const override;
  bool GetConnectionList(SystemAddress *remoteSystems, unsigned short *numberOfSystems) const override;

  uint32_t Send(const char *data, const int length, PacketPriority priority, PacketReliability reliability,
                char orderingChannel, const AddressOrGUID systemIdentifier, bool broadcast,
                uint32_t forceReceiptNumber = 0) override;
  uint32_t Send(const RakNet::BitStream *bitStream, PacketPriority priority, PacketReliability reliability,
                char orderingChannel, const AddressOrGUID systemIdentifier, bool broadcast,
                uint32_t forceReceiptNumber = 0) override;
  Packet *Receive() override;
  void DeallocatePacket(Packet *packet) override;
  unsigned short GetMaximumNumberOfPeers() const override;

  void CloseConnection(const AddressOrGUID target, bool sendDisconnectionNotification,
                       unsigned char orderingChannel = 0,
                       PacketPriority disconnectionNotificationPriority = LOW_PRIORITY) override;
  bool IsConnected(const AddressOrGUID systemIdentifier, bool includeInProgress = false,
                   bool includeDisconnecting = false) override;
  int GetIndexFromSystemAddress(const SystemAddress systemAddress) const override;
  SystemAddress GetSystemAddressFromIndex(int index) override;
  RakNetGUID GetGUIDFromIndex(int index) override;
  const RakNetGUID &GetGuidFromSystemAddress(const SystemAddress input) const override;
  SystemAddress GetSystemAddressFromGuid(const RakNetGUID input) const override;
  SystemAddress GetInternalID(const SystemAddress systemAddress = UNASSIGNED_SYSTEM_ADDRESS,
                              const int index = 0) const override;
  SystemAddress GetExternalID(const SystemAddress target) const override;
  void SetTimeoutTime(RakNetTime timeMS, const SystemAddress target) override;
  int GetMTUSize(const SystemAddress target) const override;

  void AddToBanList(const char *IP, RakNetTime milliseconds = 0) override;
  void RemoveFromBanList(const char *IP) override;
  void ClearBanList() override;
  bool IsBanned(const char *IP) override;

  void Ping(const SystemAddress target) override;
  bool Ping(const char *host, unsigned short remotePort, bool onlyReplyOnAcceptingConnections,
            unsigned connectionSocketIndex = 0) override;
  int GetAveragePing(const AddressOrGUID systemIdentifier) override;
  int GetLastPing(const AddressOrGUID systemIdentifier) const override;
  int GetLowestPing(const AddressOrGUID systemIdentifier) const override;
  void SetOccasionalPing(bool doPing) override;
  void SetOfflinePingResponse(const char *data, const unsigned int length) override;

  void AttachPlugin(PluginInterface2 *plugin) override;
  void DetachPlugin(PluginInterface2 *plugin) override;
  Packet *AllocatePacket(unsigned dataSize) override;
  void PushBackPacket(Packet *packet, bool pushAtHead) override;
  void SetSplitMessageProgressInterval(int interval) override;
  void SetUnreliableTimeout(RakNetTime timeoutMS) override;
  void SetConnectionLimits(const ConnectionLimits &limits) override;

  void SetRawDatagramHandler(RawDatagramHandler handler, void *userData) override;
  bool SendRawDatagram(const char *data, unsigned int length, const SystemAddress target) override;

  // --- Beyond the interface: settings, seams for tests and tools ---
  // Bounds on what one connection may make this peer hold, in detail.
  void SetReliabilityLimits(const ReliabilityLimits &limits);
  // What all connections make this peer hold now, as the limits count it.
  size_t HeldBytesForTesting() const;
  // The socket layer Startup binds (default: UDP).
  void SetSocketLayerFactory(std::function<std::unique_ptr<RakSocketLayer>()> factory);
  // The protocol a client speaks (11, 12 or 13; default 13). A server
  // follows each client's protocol.
  void SetClientProtocol(int protocol);
  const RakNetGUID &GetMyGUID() const { return myGuid_; }
  unsigned short GetBoundPort() const;
  // Feeds one datagram into the receive path as if it came from `sender`,
  // and runs one update (fuzzing and deterministic tests).
  void ProcessDatagramForTesting(const char *data, unsigned length, SystemAddress sender);
  void UpdateForTesting();

 private:
  enum ConnectMode {
    NO_ACTION,
    DISCONNECT_ASAP,
    DISCONNECT_ASAP_SILENTLY,
    DISCONNECT_ON_NO_ACK,
    REQUESTED_CONNECTION,
    HANDLING_CONNECTION_REQUEST,
    UNVERIFIED_SENDER,
    SET_ENCRYPTION_ON_MULTIPLE_16_BYTE_PACKET,
    CONNECTED,
  };
  struct PingSample {
    uint16_t ping = 65535;
    uint64_t clockDifferential = 0;
  };
  struct RemoteSystem {
    bool active = false;
    SystemAddress address;
    RakNetGUID guid;
    ConnectMode mode = NO_ACTION;
    int protocol = 13;
    unsigned mtu = 576;
    bool isIncoming = false;
    bool wasConnected = false;
    bool secureDone = false;
    bool closeSilently = false;  // closed without notification, freed next update
    bool urgent = false;  // listed in urgentSlots_
    uint64_t connectTimeMs = 0;
    uint64_t timeoutMs = 10000;
    uint64_t nextPingMs = 0;
    std::unique_ptr<ReliabilityLayer> layer;
    PingSample samples[5];
    int nextSample = 0;
    uint16_t lowestPing = 65535;
    RakCrypto::DatagramCipher cipher;
    bool encryptionOn = false;
    SystemAddress externalId;  // how the remote side sees us
    SystemAddress remoteInternal[RakWire::kServerAddressCount];
    size_t accounted = 0;  // its share of heldBytes_
  };
  // An incoming handshake whose sender has not yet shown that it receives at
  // its address. It holds no slot and no reliability layer: what it sends is
  // written here, and a slot is taken only at the connection request
  // (security off) or at the returned cookie (security on).
  struct PendingHandshake {
    SystemAddress address;
    uint64_t guid = 0;
    int protocol = 13;
    unsigned mtu = 576;
    uint64_t createdMs = 0;
    uint64_t serial = 0;  // tells this entry from an older one of the key
    bool requestAccepted = false;  // secure: password right, cookie sent
    uint32_t requestNumber = 0;  // the request's reliable message number
    uint32_t ownNextDatagram = 0;  // datagram numbers our answers used
  };
  struct ConnectAttempt {
    SystemAddress target;
    std::string password;
    unsigned sent = 0;
    unsigned count = 12;
    unsigned intervalMs = 500;
    uint64_t nextSendMs = 0;
    uint64_t timeoutMs = 10000;
  };

  // Network thread.
  void RunNetworkThread();
  void HandleDatagram(const uint8_t *data, size_t length, const SystemAddress &sender);
  void Update();
  // Between regular updates: the slots whose layers asked for one now.
  bool UpdateUrgentSlots();
  uint64_t UntilFirstAckDeadlineUs();
  void UpdateSlot(int index, uint64_t nowMs, uint64_t nowUs);
  void UpdateConnectAttempts(uint64_t nowMs);

  // Offline messages, one function per kind.
  void HandleOffline(const uint8_t *data, size_t length, const SystemAddress &sender);
  void HandleUnconnectedPing(const uint8_t *data, size_t length, const SystemAddress &sender);
  void HandleOpenConnectionRequest(const uint8_t *data, size_t length, const SystemAddress &sender);
  void HandleOpenConnectionReply(const uint8_t *data, size_t length, const SystemAddress &sender);
  void HandleOfflineRefusal(uint8_t id, const SystemAddress &sender);
  void HandlePong(const uint8_t *data, size_t length, const SystemAddress &sender);
  void HandleOutOfBand(const uint8_t *data, size_t length, const SystemAddress &sender);

  // Connected messages, one function per kind.
  void HandleConnectedMessage(int index, ReceivedMessage &m);
  void HandleConnectionRequest(int index, const uint8_t *data, size_t length);
  void HandleSecuredResponse(int index, const uint8_t *data, size_t length);
  void HandleSecuredConfirmation(int index, const uint8_t *data, size_t length);
  void HandleConnectionAccepted(int index, const uint8_t *data, size_t length);
  void HandleNewIncomingConnection(int index, const uint8_t *data, size_t length);
  void HandleInternalPing(int index, const uint8_t *data, size_t length);
  void HandleConnectedPong(int index, const uint8_t *data, size_t length);
  void HandleDisconnectionNotification(int index);

  // Unfinished incoming handshakes (mutex_ held).
  static uint64_t PendingKey(const SystemAddress &a) { return (uint64_t)a.binaryAddress << 16 | a.port; }
  void HandlePendingDatagram(PendingHandshake &p, const uint8_t *data, size_t length);
  void AnswerPending(PendingHandshake &p, uint32_t theirNumber, uint32_t theirTime, const uint8_t *message,
                     uint32_t bits, bool reliable);
  void PromotePending(PendingHandshake &p, uint32_t theirNumber, const uint8_t *data, size_t length);
  void ForgetPending(uint64_t key);
  bool IsCurrentPending(const std::pair<uint64_t, uint64_t> &order) const;
  void ExpirePending(uint64_t nowMs);
  bool HasFreeSlot() const;

  // Helpers (mutex_ held).
  int FindSlotByAddress(const SystemAddress &a) const;
  int FindSlotByGuid(const RakNetGUID &g) const;
  int FindSlot(const AddressOrGUID &target) const;
  int TakeSlot(const SystemAddress &address, uint64_t guid, int protocol, unsigned mtu, bool incoming);
  void CloseSlot(int index, uint8_t noticeId);
  unsigned IncomingConnectedCount() const;
  void SendInternal(int index, const std::vector<uint8_t> &data, int priority, int reliability, int channel);
  void SendInternalBits(int index, const uint8_t *data, uint32_t bits, int priority, int reliability, int channel);
  void SendToSocket(const std::vector<uint8_t> &data, const SystemAddress &target);
  void FlushSlot(int index, uint64_t nowUs);
  void FlushSlot(RemoteSystem &s, uint64_t nowUs, bool acksOnly);
  void SendAccepted(int index, uint64_t echoedTime);
  void OwnAddressesFor(int protocol, SystemAddress out[RakWire::kServerAddressCount]) const;
  void SendPing(int index, bool reliable);
  void OnPingSample(RemoteSystem &s, uint64_t sentTime, uint64_t remoteTime, uint64_t nowMs);
  uint64_t BestClockDifferential(const RemoteSystem &s) const;
  void CurrentCookie(const SystemAddress &a, uint8_t cookie[20], bool old);
  // Security is on and the address is not on the exception list.
  bool IsSecureFor(const SystemAddress &a);
  void PushNotice(int index, const uint8_t *data, size_t length, uint32_t bits = 0);
  void PushOfflineNotice(const SystemAddress &sender, const uint8_t *data, size_t length);
  void PushPacket(Packet *p);
  // Memory bounds: a connection past its own is closed; past the total, the
  // connections holding most are (mutex_ held).
  void Account(int index);
  void EnforceTotalBudget();
  void CloseForBudget(int index);
  bool PassesOutgoingLimit(int index, uint32_t bits) const;

  mutable std::mutex mutex_;  // slots, attempts and settings
  std::mutex packetMutex_;  // packets_
  std::deque<Packet *> packets_;
  std::vector<std::unique_ptr<RemoteSystem>> slots_;
  std::vector<ConnectAttempt> attempts_;
  std::unordered_map<uint64_t, PendingHandshake> pending_;
  std::deque<std::pair<uint64_t, uint64_t>> pendingOrder_;  // (key, serial), oldest first; stale ones skipped
  uint64_t pendingSerial_ = 0;
  std::unordered_map<uint32_t, unsigned> pendingPerIp_;
  std::vector<PluginInterface2 *> plugins_;

  std::atomic<bool> active_{false};
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::unique_ptr<RakSocketLayer> socket_;
  std::function<std::unique_ptr<RakSocketLayer>()> socketFactory_;

  RakNetGUID myGuid_;
  unsigned short maxIncoming_ = 0;
  std::string password_;
  bool occasionalPing_ = false;
  int splitProgressInterval_ = 0;
  uint64_t unreliableTimeoutMs_ = 1000;
  uint64_t defaultTimeoutMs_ = 10000;
  int clientProtocol_ = 13;
  std::string offlinePingResponse_;
  ReliabilityLimits limits_;
  size_t totalBudget_ = ConnectionLimits().maxTotalBytes;
  size_t heldBytes_ = 0;  // sum of the slots' accounted bytes
  uint32_t nextReceipt_ = 1;
  SystemAddress ownAddresses_[RakWire::kServerAddressCount];

  // Security.
  bool securityOn_ = false;
  std::unique_ptr<RakCrypto::RsaKey> rsaKey_;  // our key pair (server)
  std::unique_ptr<RakCrypto::RsaKey> serverKey_;  // the expected server key (client)
  bool fixedKey_ = false;
  uint8_t cookieSecret_[20];
  uint8_t oldCookieSecret_[20];
  uint64_t cookieSecretExpiryMs_ = 0;
  BanList securityExceptions_;

  BanList banList_;
  std::vector<int> urgentSlots_;  // slots to update before the next tick
  std::deque<std::pair<uint64_t, int>> ackDeadlines_;  // (time, slot), in time order
  DatagramList scratch_;  // reused by every slot's update
  std::vector<uint8_t> sealed_;  // encryption output
  std::atomic<RawDatagramHandler> rawHandler_{nullptr};
  std::atomic<void *> rawHandlerData_{nullptr};
};

#endif
