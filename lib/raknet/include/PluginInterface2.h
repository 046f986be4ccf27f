// The plug-in interface of the peer: a plug-in attached with AttachPlugin sees
// every packet before the application and hears of new and closed
// connections. All calls run on the thread that calls Receive.
#ifndef RAKNET_PLUGININTERFACE2_H
#define RAKNET_PLUGININTERFACE2_H

#include "PacketPriority.h"
#include "RakNetTypes.h"

class RakPeerInterface;
namespace RakNet {
class BitStream;
}

// What OnReceive did with a packet.
enum PluginReceiveResult {
  // Consumed: the peer frees the packet and offers it to nobody else.
  RR_STOP_PROCESSING_AND_DEALLOCATE = 0,
  // Not for this plug-in: the next plug-in, then the application, gets it.
  RR_CONTINUE_PROCESSING,
  // Kept by the plug-in, which frees it later with DeallocatePacket.
  RR_STOP_PROCESSING,
};

// Why a connection ended.
enum PI2_LostConnectionReason {
  LCR_CLOSED_BY_USER,  // the local application closed it
  LCR_DISCONNECTION_NOTIFICATION,  // the remote side said goodbye
  LCR_CONNECTION_LOST,  // the remote side went silent
};

// Why an outgoing connection attempt failed.
enum PI2_FailedConnectionAttemptReason {
  FCAR_CONNECTION_ATTEMPT_FAILED,
  FCAR_ALREADY_CONNECTED,
  FCAR_NO_FREE_INCOMING_CONNECTIONS,
  FCAR_RSA_PUBLIC_KEY_MISMATCH,
  FCAR_CONNECTION_BANNED,
  FCAR_INVALID_PASSWORD,
  FCAR_INCOMPATIBLE_PROTOCOL,
  FCAR_IP_RECENTLY_CONNECTED,
};

class PluginInterface2 {
 public:
  PluginInterface2();
  virtual ~PluginInterface2();

  // Attached to or detached from a peer (rakPeerInterface is set before
  // OnAttach and cleared after OnDetach).
  virtual void OnAttach() {}
  virtual void OnDetach() {}
  // Once per Receive call, before any packet is handed out.
  virtual void Update() {}
  // Every packet, before the application sees it.
  virtual PluginReceiveResult OnReceive(Packet *packet) {
    (void)packet;
    return RR_CONTINUE_PROCESSING;
  }
  // The peer started (Startup succeeded) or is shutting down.
  virtual void OnStartup() {}
  virtual void OnShutdown() {}
  // A connection ended; its packets are no longer routed.
  virtual void OnClosedConnection(SystemAddress systemAddress, RakNetGUID rakNetGUID,
                                  PI2_LostConnectionReason lostConnectionReason) {
    (void)systemAddress;
    (void)rakNetGUID;
    (void)lostConnectionReason;
  }
  // A connection finished its handshake (isIncoming: the remote side asked).
  virtual void OnNewConnection(SystemAddress systemAddress, RakNetGUID rakNetGUID, bool isIncoming) {
    (void)systemAddress;
    (void)rakNetGUID;
    (void)isIncoming;
  }
  virtual void OnFailedConnectionAttempt(SystemAddress systemAddress, PI2_FailedConnectionAttemptReason reason) {
    (void)systemAddress;
    (void)reason;
  }

  void SetRakPeerInterface(RakPeerInterface *peer) { rakPeerInterface = peer; }
  RakPeerInterface *GetRakPeerInterface() const { return rakPeerInterface; }

 protected:
  // Sends through the peer the plug-in is attached to; false when detached
  // or when the peer refused the send.
  bool SendUnified(const RakNet::BitStream *bitStream, PacketPriority priority, PacketReliability reliability,
                   char orderingChannel, const AddressOrGUID systemIdentifier, bool broadcast);
  // A packet of dataSize bytes that the peer's DeallocatePacket can free.
  Packet *AllocatePacketUnified(unsigned dataSize);
  // Queues a packet for the application (at the head: it comes next).
  void PushBackPacketUnified(Packet *packet, bool pushAtHead);

  RakPeerInterface *rakPeerInterface;
};

#endif
