// A RakPeerInterface for test doubles that does nothing: each call returns a neutral
// value (false, 0, -1, null, unassigned), so a double overrides only what it records.
#ifndef TESTS_LIB_RAKNET_NULL_PEER_H
#define TESTS_LIB_RAKNET_NULL_PEER_H

#include "RakPeerInterface.h"

// Base for doubles that stand in for a peer. The override keyword on the methods turns a changed
// signature in the interface into a compile error here, where it would otherwise become a separate
// overload that the library does not call.
class NullPeer : public RakPeerInterface {
 public:
  // The few calls that report success keep doing so, as a started peer would.
  bool Startup(unsigned short, int, SocketDescriptor*, unsigned, int) override { return true; }
  bool InitializeSecurity(const char*, const char*, const char*, const char*) override { return true; }
  bool IsActive() const override { return true; }

  void DisableSecurity() override {}
  void AddToSecurityExceptionList(const char*) override {}
  void RemoveFromSecurityExceptionList(const char*) override {}
  bool IsInSecurityExceptionList(const char*) override { return false; }
  void SetMaximumIncomingConnections(unsigned short) override {}
  unsigned short GetMaximumIncomingConnections() const override { return 0; }
  unsigned short NumberOfConnections() const override { return 0; }
  void SetIncomingPassword(const char*, int) override {}
  // Leaves the buffer and the length as they were, so a caller has to initialise both before it
  // reads them.
  void GetIncomingPassword(char*, int*) override {}
  bool Connect(const char*, unsigned short, const char*, int, unsigned, unsigned, unsigned, RakNetTime) override {
    return false;
  }
  void Shutdown(unsigned int, unsigned char, PacketPriority) override {}
  bool GetConnectionList(SystemAddress*, unsigned short*) const override { return false; }
  // Send has two overloads, and so does Ping. A double that overrides one of them hides the other
  // for calls made through the double's own type; calls through RakPeerInterface still find both.
  uint32_t Send(const char*, const int, PacketPriority, PacketReliability, char, const AddressOrGUID, bool,
                uint32_t) override {
    return 0;
  }
  uint32_t Send(const RakNet::BitStream*, PacketPriority, PacketReliability, char, const AddressOrGUID, bool,
                uint32_t) override {
    return 0;
  }
  // Null ends a loop of the form "while (Packet *p = peer.Receive())" at its first test.
  Packet* Receive() override { return nullptr; }
  void DeallocatePacket(Packet*) override {}
  unsigned short GetMaximumNumberOfPeers() const override { return 0; }
  void CloseConnection(const AddressOrGUID, bool, unsigned char, PacketPriority) override {}
  bool IsConnected(const AddressOrGUID, bool, bool) override { return false; }
  // -1 and not 0, because 0 is a valid slot index.
  int GetIndexFromSystemAddress(const SystemAddress) const override { return -1; }
  SystemAddress GetSystemAddressFromIndex(int) override { return UNASSIGNED_SYSTEM_ADDRESS; }
  RakNetGUID GetGUIDFromIndex(int) override { return UNASSIGNED_RAKNET_GUID; }
  // The result is a reference, so it needs an object that outlives the call. The member serves for
  // that: the reference holds as long as the double does, and it is the same for any address.
  const RakNetGUID& GetGuidFromSystemAddress(const SystemAddress) const override { return m_guid; }
  SystemAddress GetSystemAddressFromGuid(const RakNetGUID) const override { return UNASSIGNED_SYSTEM_ADDRESS; }
  SystemAddress GetInternalID(const SystemAddress, const int) const override { return UNASSIGNED_SYSTEM_ADDRESS; }
  SystemAddress GetExternalID(const SystemAddress) const override { return UNASSIGNED_SYSTEM_ADDRESS; }
  void SetTimeoutTime(RakNetTime, const SystemAddress) override {}
  int GetMTUSize(const SystemAddress) const override { return 0; }
  void AddToBanList(const char*, RakNetTime) override {}
  void RemoveFromBanList(const char*) override {}
  void ClearBanList() override {}
  bool IsBanned(const char*) override { return false; }
  void Ping(const SystemAddress) override {}
  bool Ping(const char*, unsigned short, bool, unsigned) override { return false; }
  int GetAveragePing(const AddressOrGUID) override { return -1; }
  int GetLastPing(const AddressOrGUID) const override { return -1; }
  int GetLowestPing(const AddressOrGUID) const override { return -1; }
  void SetOccasionalPing(bool) override {}
  void SetOfflinePingResponse(const char*, const unsigned int) override {}
  // Neither keeps the plug-in nor calls it back. A double that should drive a plug-in has to
  // override this and DetachPlugin.
  void AttachPlugin(PluginInterface2*) override {}
  void DetachPlugin(PluginInterface2*) override {}
  // Code that fills in a packet needs a double that overrides this, as null is the sole answer
  // here.
  Packet* AllocatePacket(unsigned) override { return nullptr; }
  void PushBackPacket(Packet*, bool) override {}
  void SetSplitMessageProgressInterval(int) override {}
  void SetUnreliableTimeout(RakNetTime) override {}
  void SetRawDatagramHandler(RawDatagramHandler, void*) override {}
  bool SendRawDatagram(const char*, unsigned int, const SystemAddress) override { return false; }

 private:
  RakNetGUID m_guid = UNASSIGNED_RAKNET_GUID;
};

#endif
