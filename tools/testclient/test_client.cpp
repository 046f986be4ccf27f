// The test client's protocol side: the same framing layer as the server, so
// what it sends is what a game client sends, and every reply it reads goes
// through the bounded reader.
#include "tools/testclient/test_client.h"

#include <stdarg.h>
#include <stdio.h>

#include "GetTime.h"
#include "MessageIdentifiers.h"
#include "RakNetworkFactory.h"
#include "RakPeerInterface.h"
#include "net/framing.h"

CTestClient::CTestClient(const Options& options) : m_options(options) {}

CTestClient::~CTestClient() { Stop(); }

const char* CTestClient::StateName(State state) {
  switch (state) {
    case IDLE: return "idle";
    case CONNECTING: return "connecting";
    case CONNECTED: return "connected";
    case ACCEPTED: return "accepted";
    case REFUSED: return "refused";
    case FAILED: return "failed";
    case CLOSED: return "closed";
  }
  return "?";
}

bool CTestClient::Start(const char* host, uint16_t port) {
  Stop();
  m_pPeer = RakNetworkFactory::GetRakPeerInterface();
  if (!m_pPeer) return false;
  SocketDescriptor descriptor(0, m_options.bindAddress.c_str());
  if (!m_pPeer->Startup(1, 10, &descriptor, 1)) return false;
  m_host = host;
  m_usPort = port;
  return Connect();
}

bool CTestClient::Connect() {
  const std::string& password = m_options.password;
  if (!m_pPeer->Connect(m_host.c_str(), m_usPort, password.empty() ? nullptr : password.c_str(), (int)password.size(),
                        0, 12, 250))
    return false;
  m_state = CONNECTING;
  return true;
}

void CTestClient::Stop() {
  if (!m_pPeer) return;
  m_pPeer->Shutdown(100, 0, LOW_PRIORITY);
  RakNetworkFactory::DestroyRakPeerInterface(m_pPeer);
  m_pPeer = nullptr;
}

void CTestClient::Vanish() {
  if (!m_pPeer) return;
  m_pPeer->Shutdown(0, 0, LOW_PRIORITY);
  RakNetworkFactory::DestroyRakPeerInterface(m_pPeer);
  m_pPeer = nullptr;
}

void CTestClient::Say(const char* format, ...) {
  if (m_options.quiet) return;
  va_list args;
  va_start(args, format);
  printf("[%s] ", m_options.name.c_str());
  vprintf(format, args);
  printf("\n");
  fflush(stdout);
  va_end(args);
}

void CTestClient::Send(const CNetWriter& message, PacketReliability reliability, char channel) {
  if (!m_pPeer) return;
  m_pPeer->Send(&message.Stream(), HIGH_PRIORITY, reliability, channel, AddressOrGUID(UNASSIGNED_SYSTEM_ADDRESS), true);
}

void CTestClient::SendRaw(const std::vector<unsigned char>& bytes, PacketReliability reliability) {
  if (!m_pPeer || bytes.empty()) return;
  m_pPeer->Send(reinterpret_cast<const char*>(bytes.data()), (int)bytes.size(), HIGH_PRIORITY, reliability, 0,
                AddressOrGUID(UNASSIGNED_SYSTEM_ADDRESS), true);
}

void CTestClient::SendJoinRequest() {
  CNetWriter message(MSG_SERVER, 0);
  message.String(m_options.name.c_str(), 64);
  message.CompressedU8(m_options.gameId);
  for (uint8_t number : m_options.version) message.CompressedU8(number);
  message.CompactU32(m_options.netVersion);
  message.Bit(m_options.sendQNID);
  if (m_options.sendQNID) message.String(m_options.qnid.c_str(), 42);
  Send(message, RELIABLE_ORDERED);
}

void CTestClient::RequestLists() {
  for (uint8_t sub = 17; sub <= 29; sub++) Send(CNetWriter(MSG_SERVER, sub), RELIABLE_ORDERED);
  Send(CNetWriter(MSG_SERVER, 5), RELIABLE_ORDERED);
}

void CTestClient::SendChat(const char* text) {
  CNetWriter message(MSG_SERVER, 30);
  message.String(text, 128);
  Send(message, RELIABLE_ORDERED, 1);
}

void CTestClient::SendCommand(const char* line) {
  CNetWriter message(MSG_SERVER, 32);
  message.String(line, 128);
  Send(message, RELIABLE_ORDERED, 1);
}

void CTestClient::SendJoined() { Send(CNetWriter(MSG_SERVER, 13), RELIABLE_ORDERED); }

void CTestClient::SendOnFootSync(const Vector3& position, uint8_t health) {
  CNetWriter message(MSG_PLAYER, 10);
  message.U16(0);  // keys
  message.F32(position.x);
  message.F32(position.y);
  message.F32(position.z);
  message.Vector(Vector3());  // velocity
  message.F32(0.0f);  // angle
  message.CompressedU8(0);  // on-foot state
  message.CompressedU8(0);  // weapon
  message.CompressedU8(health);
  message.Bit(false);  // no armour
  Send(message, UNRELIABLE_SEQUENCED);
}

bool CTestClient::HasAllLists() const {
  uint32_t expected = TESTCLIENT_ALL_LISTS;
  // Handling records come one message each; with none, nothing comes.
  if (m_uiHandlingRecords == 0) expected &= ~(1u << 28);
  return m_state == ACCEPTED && (m_uiListsAnswered & expected) == expected;
}

void CTestClient::Poll() {
  if (!m_pPeer) return;
  if (m_ullRetryAt && RakNet::GetTime() >= m_ullRetryAt) {
    m_ullRetryAt = 0;
    Connect();
  }
  while (Packet* packet = m_pPeer->Receive()) {
    Handle(packet->data, packet->length);
    m_pPeer->DeallocatePacket(packet);
  }
}

void CTestClient::Handle(const unsigned char* data, unsigned length) {
  CNetFrame frame;
  if (!Net_ReadFrame(data, length, &frame)) return;
  switch (frame.family) {
    case ID_CONNECTION_REQUEST_ACCEPTED:
      m_state = CONNECTED;
      Say("connected");
      if (m_options.autoJoin) SendJoinRequest();
      return;
    case ID_IP_RECENTLY_CONNECTED:
      // Too many handshakes from this address at once: try again shortly.
      m_ullRetryAt = RakNet::GetTime() + 100;
      return;
    case ID_CONNECTION_ATTEMPT_FAILED:
    case ID_NO_FREE_INCOMING_CONNECTIONS:
    case ID_CONNECTION_BANNED:
    case ID_INVALID_PASSWORD:
    case ID_INCOMPATIBLE_PROTOCOL_VERSION:
      m_state = FAILED;
      m_iFailureId = frame.family;
      Say("connection failed (library id %d)", frame.family);
      return;
    case ID_DISCONNECTION_NOTIFICATION:
    case ID_CONNECTION_LOST:
      if (m_state != REFUSED) m_state = CLOSED;
      Say("connection %s", frame.family == ID_CONNECTION_LOST ? "lost" : "closed");
      return;
    case MSG_SERVER: {
      unsigned offset = frame.timeStamped ? NET_TIMESTAMP_BYTES : 0;
      HandleServerFamily(data + offset, length - offset);
      return;
    }
    default: return;
  }
}

void CTestClient::HandleServerFamily(const unsigned char* data, unsigned length) {
  CNetReader reader(data, length);
  reader.SkipBytes(1);
  uint8_t subId = reader.U8();
  if (!reader.IsComplete()) return;
  m_serverSubIds.push_back(subId);
  if (subId == 5 || (subId >= 17 && subId <= 29)) {
    m_uiListsAnswered |= 1u << subId;
    return;
  }
  char text[129];
  switch (subId) {
    case 1:
      m_iPlayerId = reader.CompressedU8();
      m_state = ACCEPTED;
      Say("accepted as player %d", m_iPlayerId);
      if (m_options.autoLists) RequestLists();
      return;
    case 2:
      m_iRefusalCode = reader.CompressedU8();
      m_state = REFUSED;
      Say("refused with code %d", m_iRefusalCode);
      return;
    case 4:
      reader.String(text, sizeof text);
      m_serverName = text;
      Say("server \"%s\"", text);
      return;
    case 13: {
      int id = reader.CompressedU8();
      reader.String(text, 65);
      m_joinNotices.push_back(id);
      Say("player %d (%s) joined", id, text);
      return;
    }
    case 14: {
      int id = reader.CompressedU8();
      int reason = reader.CompressedU8();
      m_partNotices.push_back(id * 256 + reason);
      Say("player %d left (reason %d)", id, reason);
      return;
    }
    case 16: {
      // Everything before the handling count, then the count itself.
      for (int i = 0; i < 3; i++) reader.CompressedU8();
      for (int i = 0; i < 5; i++) reader.CompactU16();
      reader.CompressedU8();
      reader.CompactU16();
      reader.CompactU32();
      reader.CompressedU8();
      m_uiHandlingRecords = reader.CompactU16();
      return;
    }
    case 30: {
      int sender = reader.CompressedU8();
      reader.String(text, 128);
      m_chats.push_back({sender, text});
      Say("chat from %d: %s", sender, text);
      return;
    }
    case 31:
      reader.String(text, 128);
      m_messages.push_back(text);
      Say("message: %s", text);
      return;
    default: return;
  }
}
