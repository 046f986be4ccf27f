// The network peer and its packet loop: start-up from the settings, shutdown,
// replacement at run time, the one send path every sender uses (safe from any
// thread), the connection notices, the join gate and the family dispatch.
#ifndef NET_NETWORK_H
#define NET_NETWORK_H

#include <stdint.h>

#include "PacketPriority.h"
#include "RakNetTypes.h"

class CPlayerPool;
class CNetWriter;
class RakPeerInterface;
class FileListTransfer;
namespace RakNet {
class BitStream;
}

// Part reasons of a departure.
enum : uint8_t {
  PARTREASON_DISCONNECTED = 0,
  PARTREASON_TIMEOUT = 1,
  PARTREASON_KICKED = 2,
  PARTREASON_BANNED = 3,
  PARTREASON_CRASHED = 4,
};

// Creates and starts the peer; 1 on success. Start-up, shutdown and restart
// replace the peer: main loop thread only (other threads may send meanwhile).
int Net_Startup();
// Stops and destroys the peer; safe when nothing is up.
void Net_Shutdown();
// Shutdown and start-up again (listen_port, listen_ip), with the streamer
// paused. The players of the old connections depart as disconnected. Asked
// for by a message handler, it runs once the packet loop is done.
void Net_Restart();
void Net_ProcessPackets();
// True while a peer exists.
bool Net_IsRunning();
// The peer's incoming password (length bytes of text) and its maximum of
// incoming connections.
void Net_SetIncomingPassword(const char* password, int length);
void Net_SetMaximumIncomingConnections(uint16_t count);

// The one send path. Nothing happens without a peer. Safe to call from any
// thread: the peer is never replaced while a send is in progress.
void Net_Send(const RakNet::BitStream& stream, PacketPriority priority, PacketReliability reliability, char channel,
              const AddressOrGUID& target, bool broadcast);
// The recipient forms: one player (nothing for null), everybody, everybody
// but one player (nothing for null), one player by GUID.
void Net_SendToPlayer(const CNetWriter& message, const CPlayerPool* player, PacketPriority priority,
                      PacketReliability reliability, char channel);
void Net_SendToAll(const CNetWriter& message, PacketPriority priority, PacketReliability reliability, char channel);
void Net_SendToAllExcept(const CNetWriter& message, const CPlayerPool* player, PacketPriority priority,
                         PacketReliability reliability, char channel);
void Net_SendToGUID(const CNetWriter& message, const RakNetGUID& guid, PacketPriority priority,
                    PacketReliability reliability, char channel);

// Peer calls the handlers make; each does nothing without a peer.
void Net_CloseConnection(const SystemAddress& address, bool notify);
void Net_Ping(const SystemAddress& address);
int Net_GetLastPing(const SystemAddress& address);
// The download plug-in; null while the network is down.
FileListTransfer* Net_GetFileListTransfer();

// The join gate. A connection is accepted once its join request passed the
// checks; until then only its join request is handled.
bool Net_IsAccepted(const CPlayerPool* player);
void Net_MarkAccepted(const CPlayerPool* player);
// A refused connection is closing: its later join requests are dropped too.
void Net_MarkRefused(const CPlayerPool* player);
// True the first time an accepted player asks for this list in this join.
bool Net_TakeListRequest(const CPlayerPool* player, uint8_t subId);

// Takes the departing player out of his vehicle (every departure path).
void Net_EjectPlayerFromVehicle(CPlayerPool* player);

// Test seam: puts a peer in place (not owned; null removes it) without
// starting anything, and resets the periodic times.
void Net_SetPeerForTesting(RakPeerInterface* peer);

#endif
