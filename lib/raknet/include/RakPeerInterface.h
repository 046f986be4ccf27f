// The network peer as the server and its tools see it: an abstract class with
// the calls of the RakNet 3.x peer. RakNetworkFactory makes the real one
// (RakPeer); tests may derive recording peers from it.
#ifndef RAKNET_RAKPEERINTERFACE_H
#define RAKNET_RAKPEERINTERFACE_H

#include <stdint.h>

#include "GetTime.h"
#include "PacketPriority.h"
#include "RakNetTypes.h"

class PluginInterface2;
namespace RakNet {
class BitStream;
}

// Called on the network thread for every datagram that reaches the socket
// from a sender not on the ban list, before the peer handles it. `socket` is
// the descriptor of the peer's socket (-1 on a socket layer without one);
// SendRawDatagram sends from that same socket. The peer handles the datagram
// as usual afterwards.
typedef void (*RawDatagramHandler)(const SystemAddress &sender, const char *data, unsigned int length, int socket,
                                   void *userData);

// Bounds on what remote systems can make the peer hold in memory. Past a
// connection's own bound, or when all connections together pass the total
// (the one holding most is chosen), that connection is closed: the
// application gets ID_CONNECTION_LOST for a finished handshake. The peer
// itself always goes on. The defaults suit a general peer; a server whose
// clients send only small messages sets tighter incoming bounds.
struct ConnectionLimits {
  // The largest message a remote system may send (all its pieces).
  uint32_t maxIncomingMessageBytes = 12u * 1024 * 1024;
  // Incomplete split messages and out-of-order messages held, per connection.
  size_t maxHeldIncomingBytes = 16u * 1024 * 1024;
  // Messages queued for a connection and not yet acknowledged. A message
  // queued while nothing waits is always taken, however large.
  size_t maxQueuedOutgoingBytes = 64u * 1024 * 1024;
  // Held incoming and queued outgoing data of all connections together.
  size_t maxTotalBytes = 256u * 1024 * 1024;
};

class RakPeerInterface {
 public:
  virtual ~RakPeerInterface() {}

  // --- Start-up and shutdown ---
  // Binds the socket(s) and starts the network thread; false when a socket
  // cannot be bound or the arguments are unusable. threadSleepTimer is kept
  // for compatibility (the thread updates at most 10 ms apart); -99999 is the
  // default thread priority.
  virtual bool Startup(unsigned short maxConnections, int threadSleepTimer, SocketDescriptor *socketDescriptors,
                       unsigned socketDescriptorCount, int threadPriority = -99999) = 0;
  // Before Startup only. Four null keys: secure connections with a key pair
  // made at start-up. A public key (e, n) alone makes a client check the
  // server's key; all four give the server a fixed key pair.
  virtual bool InitializeSecurity(const char *pubKeyE, const char *pubKeyN, const char *privKeyP,
                                  const char *privKeyQ) = 0;
  virtual void DisableSecurity() = 0;
  // Connections from these addresses (wildcards as in the ban list) skip the
  // secure exchange.
  virtual void AddToSecurityExceptionList(const char *ip) = 0;
  virtual void RemoveFromSecurityExceptionList(const char *ip) = 0;
  virtual bool IsInSecurityExceptionList(const char *ip) = 0;
  // Cap on connected remote-initiated connections (default 0: none).
  virtual void SetMaximumIncomingConnections(unsigned short numberAllowed) = 0;
  virtual unsigned short GetMaximumIncomingConnections() const = 0;
  virtual unsigned short NumberOfConnections() const = 0;
  // The exact bytes a connection request must carry (null or 0: none); at
  // most 255 bytes are kept.
  virtual void SetIncomingPassword(const char *passwordData, int passwordDataLength) = 0;
  virtual void GetIncomingPassword(char *passwordData, int *passwordDataLength) = 0;
  // Client side: starts a connection attempt; the result comes later as a
  // packet (ID_CONNECTION_REQUEST_ACCEPTED or a failure id).
  virtual bool Connect(const char *host, unsigned short remotePort, const char *passwordData, int passwordDataLength,
                       unsigned connectionSocketIndex = 0, unsigned sendConnectionAttemptCount = 12,
                       unsigned timeBetweenSendConnectionAttemptsMS = 500, RakNetTime timeoutTime = 0) = 0;
  // Sends ID_DISCONNECTION_NOTIFICATION to every connection, waits up to
  // blockDuration ms for them to be delivered, then stops everything. Safe to
  // call repeatedly.
  virtual void Shutdown(unsigned int blockDuration, unsigned char orderingChannel = 0,
                        PacketPriority disconnectionNotificationPriority = LOW_PRIORITY) = 0;
  virtual bool IsActive() const = 0;
  // Fills remoteSystems (when not null) with the connected systems; on entry
  // *numberOfSystems is the room, on exit the count.
  virtual bool GetConnectionList(SystemAddress *remoteSystems, unsigned short *numberOfSystems) const = 0;

  // --- Sending and receiving ---
  // Queues a message; it goes out at the network thread's next update.
  // Returns 0 on bad input, else a receipt number. Recipients: an address
  // (broadcast false), a GUID with an unassigned address, everybody
  // (unassigned, broadcast true), everybody but the target (broadcast true).
  virtual uint32_t Send(const char *data, const int length, PacketPriority priority, PacketReliability reliability,
                        char orderingChannel, const AddressOrGUID systemIdentifier, bool broadcast,
                        uint32_t forceReceiptNumber = 0) = 0;
  virtual uint32_t Send(const RakNet::BitStream *bitStream, PacketPriority priority, PacketReliability reliability,
                        char orderingChannel, const AddressOrGUID systemIdentifier, bool broadcast,
                        uint32_t forceReceiptNumber = 0) = 0;
  // The next packet, or null. Plug-ins see it first; ID_TIMESTAMP times are
  // moved onto the local clock here.
  virtual Packet *Receive() = 0;
  virtual void DeallocatePacket(Packet *packet) = 0;
  virtual unsigned short GetMaximumNumberOfPeers() const = 0;

  // --- Connections ---
  // With notification: ID_DISCONNECTION_NOTIFICATION goes out after what is
  // queued, and the local ID_DISCONNECTION_NOTIFICATION follows once it is
  // delivered. Without: the local ID_CONNECTION_LOST is queued at once.
  virtual void CloseConnection(const AddressOrGUID target, bool sendDisconnectionNotification,
                               unsigned char orderingChannel = 0,
                               PacketPriority disconnectionNotificationPriority = LOW_PRIORITY) = 0;
  virtual bool IsConnected(const AddressOrGUID systemIdentifier, bool includeInProgress = false,
                           bool includeDisconnecting = false) = 0;
  virtual int GetIndexFromSystemAddress(const SystemAddress systemAddress) const = 0;
  virtual SystemAddress GetSystemAddressFromIndex(int index) = 0;
  virtual RakNetGUID GetGUIDFromIndex(int index) = 0;
  // The unassigned address gives the peer's own GUID.
  virtual const RakNetGUID &GetGuidFromSystemAddress(const SystemAddress input) const = 0;
  virtual SystemAddress GetSystemAddressFromGuid(const RakNetGUID input) const = 0;
  virtual SystemAddress GetInternalID(const SystemAddress systemAddress = UNASSIGNED_SYSTEM_ADDRESS,
                                      const int index = 0) const = 0;
  virtual SystemAddress GetExternalID(const SystemAddress target) const = 0;
  // Dead-connection time-out (default 10,000 ms); the unassigned address sets
  // it for every connection and for the ones to come.
  virtual void SetTimeoutTime(RakNetTime timeMS, const SystemAddress target) = 0;
  // The MTU of a connection, or the peer's default MTU for the unassigned
  // address.
  virtual int GetMTUSize(const SystemAddress target) const = 0;

  // --- Ban list ---
  // ip: dotted text of at most 15 characters; '*' matches anything from its
  // position on. milliseconds 0 = permanent.
  virtual void AddToBanList(const char *IP, RakNetTime milliseconds = 0) = 0;
  virtual void RemoveFromBanList(const char *IP) = 0;
  virtual void ClearBanList() = 0;
  virtual bool IsBanned(const char *IP) = 0;

  // --- Pings ---
  // Queues a connected ping; the answer becomes a sample a round trip later.
  virtual void Ping(const SystemAddress target) = 0;
  // Unconnected ping of any host; the answer comes as ID_PONG.
  virtual bool Ping(const char *host, unsigned short remotePort, bool onlyReplyOnAcceptingConnections,
                    unsigned connectionSocketIndex = 0) = 0;
  // Ping samples in ms; -1 for an unknown system, 65535 before any sample.
  virtual int GetAveragePing(const AddressOrGUID systemIdentifier) = 0;
  virtual int GetLastPing(const AddressOrGUID systemIdentifier) const = 0;
  virtual int GetLowestPing(const AddressOrGUID systemIdentifier) const = 0;
  // Ping every connection every 5 s (default: only until the first sample).
  virtual void SetOccasionalPing(bool doPing) = 0;
  // Bytes appended to answers to unconnected pings (at most 399).
  virtual void SetOfflinePingResponse(const char *data, const unsigned int length) = 0;

  // --- Plug-ins and packets ---
  virtual void AttachPlugin(PluginInterface2 *plugin) = 0;
  virtual void DetachPlugin(PluginInterface2 *plugin) = 0;
  virtual Packet *AllocatePacket(unsigned dataSize) = 0;
  virtual void PushBackPacket(Packet *packet, bool pushAtHead) = 0;
  // Every interval pieces of a large incoming split message, a local
  // ID_DOWNLOAD_PROGRESS packet (0: off).
  virtual void SetSplitMessageProgressInterval(int interval) = 0;
  // Unreliable messages still queued this long after Send are dropped.
  virtual void SetUnreliableTimeout(RakNetTime timeoutMS) = 0;
  // Beyond the RakNet 3.x calls: the memory bounds above. They apply to
  // connections made after the call. Peers without such bounds ignore it.
  virtual void SetConnectionLimits(const ConnectionLimits &limits) { (void)limits; }

  // --- Raw datagrams (the query protocol on the game port) ---
  virtual void SetRawDatagramHandler(RawDatagramHandler handler, void *userData) = 0;
  // Sends one datagram from the peer's socket, outside any connection.
  virtual bool SendRawDatagram(const char *data, unsigned int length, const SystemAddress target) = 0;
};

#endif
