// The server's one network peer and its packet loop. The peer pointer is
// guarded by a reader-writer lock: every send holds it shared, so the main
// loop, the streamer and the updater may send at once, and the main loop
// replaces the peer only while it holds it exclusively (and the streamer
// lock, so the streamer is paused). The join gate lives here too: until a
// connection's join request is accepted, only that request is dispatched.
#include "net/network.h"

#include <string.h>

#include <mutex>
#include <new>
#include <shared_mutex>

#include "core/ban_list.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/util_string.h"
#include "FileListTransfer.h"
#include "GetTime.h"
#include "MessageIdentifiers.h"
#include "RakNetworkFactory.h"
#include "RakPeerInterface.h"
#include "net/framing.h"
#include "net/message_handlers.h"
#include "net/server_handlers.h"
#include "net/server_messages.h"
#include "net/streamer.h"
#include "script/events.h"
#include "world/player.h"

namespace {

RakPeerInterface* g_pPeer = nullptr;
FileListTransfer* g_pFileListTransfer = nullptr;
bool g_bPeerOwned = false;
std::shared_mutex g_PeerLock;

// Set while the packet loop holds packets of the peer: a restart asked for by
// a handler then waits until the loop has given them back.
bool g_bInPacketLoop = false;
bool g_bRestartPending = false;

uint64_t g_ullNextHeartbeat = 0;
uint64_t g_ullNextPingList = 0;

// What the join gate knows of each connection slot. A slot is reset by its
// connection notice, so an accepted mark never outlives its connection.
struct CNetSession {
  bool bAccepted = false;
  bool bRefused = false;
  uint64_t ullGuid = 0;
  uint32_t uiListsSent = 0;  // bit n: list request of sub-id n answered
};
CNetSession g_Sessions[MAX_PLAYERS];

CNetSession* SessionOf(const CPlayerPool* player) {
  if (!player || player->GetID() >= MAX_PLAYERS) return nullptr;
  CNetSession& session = g_Sessions[player->GetID()];
  if (session.ullGuid != player->m_Guid.g) return nullptr;
  return &session;
}

void ResetSession(uint8_t slot, uint64_t guid) {
  if (slot >= MAX_PLAYERS) return;
  g_Sessions[slot] = CNetSession();
  g_Sessions[slot].ullGuid = guid;
}

void DestroyPeer() {
  std::unique_lock<std::shared_mutex> lock(g_PeerLock);
  Ban_SetPeer(nullptr);
  if (g_pPeer) {
    if (g_bPeerOwned) {
      g_pPeer->Shutdown(100, 0, LOW_PRIORITY);
      RakNetworkFactory::DestroyRakPeerInterface(g_pPeer);
    }
    g_pPeer = nullptr;
  }
  g_bPeerOwned = false;
  if (g_pFileListTransfer) {
    delete g_pFileListTransfer;
    g_pFileListTransfer = nullptr;
  }
}

void HandleNewConnection(Packet* packet) {
  char address[16];
  Util_StrCopy(address, packet->systemAddress.ToString(false), sizeof address);
  CPlayerPool* player = nullptr;
  if (packet->guid.systemIndex < MAX_PLAYERS) player = Pool_NewPlayerAt((uint8_t)packet->guid.systemIndex);
  if (player) {
    player->m_Guid = packet->guid;
    player->m_Address = packet->systemAddress;
    Util_StrCopy(player->m_szAddress, address, sizeof player->m_szAddress);
    ResetSession(player->GetID(), packet->guid.g);
  }
  Log_Print("CONNECTION", 2, "Incoming [%s] | Index [%i]", address, (int)packet->guid.systemIndex);
  Log_WriteServerLogTagged("CONNECTION", "Incoming [%s] | Index [%i]", 5, address, (int)packet->guid.systemIndex);
}

// The player a packet came from, only when it is the connection the slot was
// created for (a late packet of an earlier connection finds nobody).
CPlayerPool* SenderOf(const Packet* packet) {
  CPlayerPool* player = Pool_GetPlayerFromGUID(packet->guid);
  if (!player || player->m_Guid.g != packet->guid.g) return nullptr;
  return player;
}

void HandleClosedConnection(Packet* packet, uint8_t reason) {
  CPlayerPool* player = SenderOf(packet);
  if (!player) return;
  const char* what = reason == PARTREASON_DISCONNECTED ? "Closed" : "Lost";
  Log_Print("CONNECTION", 2, "%s [%s] | Index [%i]", what, player->m_szAddress, (int)packet->guid.systemIndex);
  Log_WriteServerLogTagged("CONNECTION", "%s [%s] | Index [%i]", 5, what, player->m_szAddress,
                           (int)packet->guid.systemIndex);
  Net_RemovePlayer(player, reason);
}

// Everything else a connection may send only once it has been accepted;
// family 127 is dispatched on its raw sub-id, which the gate peeks at.
bool PassesJoinGate(const Packet* packet, const CNetFrame& frame) {
  CPlayerPool* player = SenderOf(packet);
  if (!player) return false;
  if (frame.family == MSG_SERVER && packet->length >= 2 && packet->data[1] == 0) {
    const CNetSession* session = SessionOf(player);
    return session && !session->bRefused;
  }
  return Net_IsAccepted(player);
}

void DispatchPacket(Packet* packet) {
  CNetFrame frame;
  if (!Net_ReadFrame(packet->data, packet->length, &frame)) return;
  switch (frame.family) {
    case ID_NEW_INCOMING_CONNECTION: HandleNewConnection(packet); return;
    case ID_DISCONNECTION_NOTIFICATION: HandleClosedConnection(packet, PARTREASON_DISCONNECTED); return;
    case ID_CONNECTION_LOST: HandleClosedConnection(packet, PARTREASON_TIMEOUT); return;
    default: break;
  }
  // Only the player and vehicle families may carry a client's time stamp.
  if (frame.timeStamped && frame.family != MSG_PLAYER && frame.family != MSG_VEHICLE) return;
  switch (frame.family) {
    case MSG_SERVER:
    case MSG_PLAYER:
    case MSG_VEHICLE:
    case MSG_PICKUP:
    case MSG_CHECKPOINT:
    case MSG_SPHERE:
    case MSG_SCRIPT:
    case MSG_DOWNLOAD: break;
    default: return;  // system ids and the server-to-client families
  }
  if (!PassesJoinGate(packet, frame)) return;
  switch (frame.family) {
    case MSG_SERVER: Net_HandleServerMessage(packet); break;
    case MSG_PLAYER: Net_HandlePlayerMessage(packet); break;
    case MSG_VEHICLE: Net_HandleVehicleMessage(packet); break;
    case MSG_PICKUP: Net_HandlePickupMessage(packet); break;
    case MSG_CHECKPOINT: Net_HandleCheckpointMessage(packet); break;
    case MSG_SPHERE: Net_HandleSphereMessage(packet); break;
    case MSG_SCRIPT: Net_HandleScriptMessage(packet); break;
    case MSG_DOWNLOAD: Net_HandleDownloadMessage(packet); break;
    default: break;
  }
}

// What a game client may make the server hold. Its own messages are small
// (sync, chat, script calls), so a large incoming message or many held pieces
// mean an attack; outgoing data is sized for the client downloads.
ConnectionLimits GameClientLimits() {
  ConnectionLimits limits;
  limits.maxIncomingMessageBytes = 256u * 1024;
  limits.maxHeldIncomingBytes = 1024u * 1024;
  limits.maxQueuedOutgoingBytes = 64u * 1024 * 1024;
  limits.maxTotalBytes = 256u * 1024 * 1024;
  return limits;
}

}  // namespace

int Net_Startup() {
  std::unique_lock<std::shared_mutex> lock(g_PeerLock);
  if (g_pPeer) return 0;
  const CServerSettings& s = g_ServerSettings;
  RakPeerInterface* peer = RakNetworkFactory::GetRakPeerInterface();
  FileListTransfer* transfer = new (std::nothrow) FileListTransfer();
  g_pPeer = peer;
  g_bPeerOwned = true;
  g_pFileListTransfer = transfer;
  if (!peer) return 0;
  peer->InitializeSecurity(nullptr, nullptr, nullptr, nullptr);
  peer->SetConnectionLimits(GameClientLimits());
  if (s.m_bPassworded) peer->SetIncomingPassword(s.m_szPassword, (int)strlen(s.m_szPassword));
  SocketDescriptor descriptor(s.m_usPort, s.m_szBindAddress);
  if (!peer->Startup(s.m_ucMaxPlayers, 10, &descriptor, 1, -99999)) {
    // Without a socket no client can reach the server: the operator must
    // hear of it (a port in use, an address that is not this machine's).
    const char* address = s.m_szBindAddress[0] ? s.m_szBindAddress : "all addresses";
    Log_Print("WARNING", 2, "Unable to start the network on port %u (%s); no client can connect.", (unsigned)s.m_usPort,
              address);
    Log_WriteServerLog("Unable to start the network on port %u (%s); no client can connect.", 3, (unsigned)s.m_usPort,
                       address);
    return 0;
  }
  if (transfer) peer->AttachPlugin(transfer);
  peer->SetSplitMessageProgressInterval(100);
  peer->SetMaximumIncomingConnections(s.m_ucMaxPlayers);
  peer->SetOccasionalPing(true);
  Ban_SetPeer(peer);
  Ban_ApplyToPeer();
  return 1;
}

void Net_Shutdown() { DestroyPeer(); }

void Net_Restart() {
  if (g_bInPacketLoop) {
    g_bRestartPending = true;
    return;
  }
  {
    CMutexLock pause(g_StreamerLock);
    Net_Shutdown();
  }
  // The connections went with the old peer, which will never report their
  // close: their players depart now, or their slots would stay taken by
  // records that no connection can reach. (Outside the streamer lock: the
  // departure raises script events, and the streamer finds no peer to send
  // through meanwhile.)
  for (uint32_t left = Pool_GetConnectedPlayers().Count(); left > 0; left--) {
    CList<CPlayerPool*>::Node* node = Pool_GetConnectedPlayers().Head();
    if (!node) break;
    Net_RemovePlayer(node->value, PARTREASON_DISCONNECTED);
  }
  CMutexLock pause(g_StreamerLock);
  Net_Startup();
}

bool Net_IsRunning() {
  std::shared_lock<std::shared_mutex> lock(g_PeerLock);
  return g_pPeer != nullptr;
}

void Net_SetIncomingPassword(const char* password, int length) {
  std::shared_lock<std::shared_mutex> lock(g_PeerLock);
  if (g_pPeer) g_pPeer->SetIncomingPassword(password, length);
}

void Net_SetMaximumIncomingConnections(uint16_t count) {
  std::shared_lock<std::shared_mutex> lock(g_PeerLock);
  if (g_pPeer) g_pPeer->SetMaximumIncomingConnections(count);
}

void Net_SetPeerForTesting(RakPeerInterface* peer) {
  DestroyPeer();
  std::unique_lock<std::shared_mutex> lock(g_PeerLock);
  g_pPeer = peer;
  g_bPeerOwned = false;
  g_ullNextHeartbeat = 0;
  g_ullNextPingList = 0;
  for (CNetSession& session : g_Sessions) session = CNetSession();
  Ban_SetPeer(peer);
}

void Net_Send(const RakNet::BitStream& stream, PacketPriority priority, PacketReliability reliability, char channel,
              const AddressOrGUID& target, bool broadcast) {
  std::shared_lock<std::shared_mutex> lock(g_PeerLock);
  if (g_pPeer) g_pPeer->Send(&stream, priority, reliability, channel, target, broadcast, 0);
}

void Net_SendToPlayer(const CNetWriter& message, const CPlayerPool* player, PacketPriority priority,
                      PacketReliability reliability, char channel) {
  if (!player) return;
  Net_Send(message.Stream(), priority, reliability, channel, AddressOrGUID(player->m_Address), false);
}

void Net_SendToAll(const CNetWriter& message, PacketPriority priority, PacketReliability reliability, char channel) {
  Net_Send(message.Stream(), priority, reliability, channel, AddressOrGUID(UNASSIGNED_SYSTEM_ADDRESS), true);
}

void Net_SendToAllExcept(const CNetWriter& message, const CPlayerPool* player, PacketPriority priority,
                         PacketReliability reliability, char channel) {
  if (!player) return;
  Net_Send(message.Stream(), priority, reliability, channel, AddressOrGUID(player->m_Address), true);
}

void Net_SendToGUID(const CNetWriter& message, const RakNetGUID& guid, PacketPriority priority,
                    PacketReliability reliability, char channel) {
  Net_Send(message.Stream(), priority, reliability, channel, AddressOrGUID(guid), false);
}

void Net_CloseConnection(const SystemAddress& address, bool notify) {
  std::shared_lock<std::shared_mutex> lock(g_PeerLock);
  if (g_pPeer) g_pPeer->CloseConnection(AddressOrGUID(address), notify, 0, LOW_PRIORITY);
}

void Net_Ping(const SystemAddress& address) {
  std::shared_lock<std::shared_mutex> lock(g_PeerLock);
  if (g_pPeer) g_pPeer->Ping(address);
}

int Net_GetLastPing(const SystemAddress& address) {
  std::shared_lock<std::shared_mutex> lock(g_PeerLock);
  return g_pPeer ? g_pPeer->GetLastPing(AddressOrGUID(address)) : -1;
}

FileListTransfer* Net_GetFileListTransfer() { return g_pFileListTransfer; }

bool Net_IsAccepted(const CPlayerPool* player) {
  const CNetSession* session = SessionOf(player);
  return session && session->bAccepted;
}

void Net_MarkAccepted(const CPlayerPool* player) {
  if (CNetSession* session = SessionOf(player)) session->bAccepted = true;
}

void Net_MarkRefused(const CPlayerPool* player) {
  if (CNetSession* session = SessionOf(player)) session->bRefused = true;
}

bool Net_TakeListRequest(const CPlayerPool* player, uint8_t subId) {
  CNetSession* session = SessionOf(player);
  if (!session || !session->bAccepted || subId >= 32) return false;
  uint32_t bit = 1u << subId;
  if (session->uiListsSent & bit) return false;
  session->uiListsSent |= bit;
  return true;
}

void Net_ProcessPackets() {
  // Only this thread replaces the peer, so it may use it without the lock.
  RakPeerInterface* peer = g_pPeer;
  if (!peer || !peer->IsActive()) return;
  uint64_t now = RakNet::GetTime();
  if (now > g_ullNextHeartbeat) {
    g_ullNextHeartbeat = now + 10000;
    Net_SendHeartbeat();
  }
  now = RakNet::GetTime();
  if (now > g_ullNextPingList) {
    g_ullNextPingList = now + g_ServerSettings.m_uiPingInterval;
    Net_SendPingListToAll();
  }
  g_bInPacketLoop = true;
  while (Packet* packet = peer->Receive()) {
    DispatchPacket(packet);
    peer->DeallocatePacket(packet);
  }
  g_bInPacketLoop = false;
  if (g_bRestartPending) {
    g_bRestartPending = false;
    Net_Restart();
  }
}
