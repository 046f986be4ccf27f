// The priorities and reliabilities a sender passes to RakPeerInterface::Send.
// Priorities never travel; reliabilities 0-4 travel in every message header.
#ifndef RAKNET_PACKETPRIORITY_H
#define RAKNET_PACKETPRIORITY_H

enum PacketPriority {
  IMMEDIATE_PRIORITY,  // 0: sent at the next update, ahead of everything
  HIGH_PRIORITY,
  MEDIUM_PRIORITY,
  LOW_PRIORITY,
  NUMBER_OF_PRIORITIES,
  // The older name of priority 0.
  SYSTEM_PRIORITY = IMMEDIATE_PRIORITY
};

enum PacketReliability {
  UNRELIABLE,
  UNRELIABLE_SEQUENCED,
  RELIABLE,
  RELIABLE_ORDERED,
  RELIABLE_SEQUENCED,
  UNRELIABLE_WITH_ACK_RECEIPT,
  RELIABLE_WITH_ACK_RECEIPT,
  RELIABLE_ORDERED_WITH_ACK_RECEIPT,
  NUMBER_OF_RELIABILITIES
};

#endif
