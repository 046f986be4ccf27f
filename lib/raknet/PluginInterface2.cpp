// The plug-in base class: the helpers that reach the attached peer.
#include "PluginInterface2.h"

#include "RakPeerInterface.h"

// Gives plug-ins helpers that pass sends and packets to the peer in rakPeerInterface, which starts
// out null. While it is null, a send returns false, an allocation returns null and a pushed packet
// goes nowhere.
PluginInterface2::PluginInterface2() : rakPeerInterface(nullptr) {}
PluginInterface2::~PluginInterface2() {}

bool PluginInterface2::SendUnified(const RakNet::BitStream *bitStream, PacketPriority priority,
                                   PacketReliability reliability, char orderingChannel,
                                   const AddressOrGUID systemIdentifier, bool broadcast) {
  if (!rakPeerInterface) return false;
  // The peer's Send returns a number, and 0 is reported as failure.
  return rakPeerInterface->Send(bitStream, priority, reliability, orderingChannel, systemIdentifier, broadcast) != 0;
}

// The caller must check for null before filling the packet.
Packet *PluginInterface2::AllocatePacketUnified(unsigned dataSize) {
  return rakPeerInterface ? rakPeerInterface->AllocatePacket(dataSize) : nullptr;
}

void PluginInterface2::PushBackPacketUnified(Packet *packet, bool pushAtHead) {
  if (rakPeerInterface) rakPeerInterface->PushBackPacket(packet, pushAtHead);
}
