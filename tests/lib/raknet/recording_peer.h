// A RakPeerInterface for plug-in tests: keeps every send, reports itself
// connected to one address, attaches plug-ins, and does nothing else.
#ifndef TESTS_LIB_RAKNET_RECORDING_PEER_H
#define TESTS_LIB_RAKNET_RECORDING_PEER_H

#include "BitStream.h"
#include "PluginInterface2.h"
#include "RakPeerInterface.h"

#include <vector>

class RecordingPeer : public RakPeerInterface {
 public:
  struct Sent {
    std::vector<unsigned char> bytes;
    PacketPriority priority;
    PacketReliability reliability;
    char channel;
    AddressOrGUID target;
    bool broadcast;
  };
  std::vector<Sent> sent;
  SystemAddress connectedTo;

  uint32_t Send(const char* data, const int length, PacketPriority priority,
                PacketReliability reliability, char channel, const AddressOrGUID target,
                bool broadcast, uint32_t) override {
    sent.push_back({std::vector<unsigned char>(data, data + length), priority, reliability,
                    channel, target, broadcast});
    return 1;
  }
  uint32_t Send(const RakNet::BitStream* stream, PacketPriority priority,
                PacketReliability reliability, char channel, const AddressOrGUID target,
                bool broadcast, uint32_t receipt) override {
    return Send(reinterpret_cast<const char*>(stream->GetData()),
                (int)stream->GetNumberOfBytesUsed(), priority, reliability, channel, target,
                broadcast, receipt);
  }
  bool IsConnected(const AddressOrGUID who, bool, bool) override {
    return who.systemAddress == connectedTo;
  }
  void AttachPlugin(PluginInterface2* plugin) override {
    plugin->SetRakPeerInterface(this);
    plugin->OnAttach();
  }
  void DetachPlugin(PluginInterface2* plugin) override {
    plugin->OnDetach();
    plugin->SetRakPeerInterface(nullptr);
  }

  // Nothing else is used by the plug-in.
  bool Startup(unsigned short, int, SocketDescriptor*, unsigned, int) override { return true; }
  bool InitializeSecurity(const char*, const char*, const char*, const char*) override { return true; }
  void DisableSecurity() override {}
  void AddToSecurityExceptionList(const char*) override {}
  void RemoveFromSecurityExceptionList(const char*) override {}
  bool IsInSecurityExceptionList(const char*) override { return false; }
  void SetMaximumIncomingConnections(unsigned short) override {}
  unsigned short GetMaximumIncomingConnections() const override { return 0; }
  unsigned short NumberOfConnections() const override { return 1; }
  void SetIncomingPassword(const char*, int) override {}
  void GetIncomingPassword(char*, int*) override {}
  bool Connect(const char*, unsigned short, const char*, int, unsigned, unsigned, unsigned,
               RakNetTime) override { return false; }
  void Shutdown(unsigned int, unsigned char, PacketPriority) override {}
  bool IsActive() const override { return true; }
  bool GetConnectionList(SystemAddress*, unsigned short*) const override { return false; }
  Packet* Receive() override { return nullptr; }
  void DeallocatePacket(Packet*) override {}
  unsigned short GetMaximumNumberOfPeers() const override { return 1; }
  void CloseConnection(const AddressOrGUID, bool, unsigned char, PacketPriority) override {}
  int GetIndexFromSystemAddress(const SystemAddress) const override { return -1; }
  SystemAddress GetSystemAddressFromIndex(int) override { return UNASSIGNED_SYSTEM_ADDRESS; }
  RakNetGUID GetGUIDFromIndex(int) override { return UNASSIGNED_RAKNET_GUID; }
  const RakNetGUID& GetGuidFromSystemAddress(const SystemAddress) const override { return guid_; }
  SystemAddress GetSystemAddressFromGuid(const RakNetGUID) const override { return UNASSIGNED_SYSTEM_ADDRESS; }
  SystemAddress GetInternalID(const SystemAddress, const int) const override { return UNASSIGNED_SYSTEM_ADDRESS; }
  SystemAddress GetExternalID(const SystemAddress) const override { return UNASSIGNED_SYSTEM_ADDRESS; }
  void SetTimeoutTime(RakNetTime, const SystemAddress) override {}
  int GetMTUSize(const SystemAddress) const override { return 1492; }
  void AddToBanList(const char*, RakNetTime) override {}
  void RemoveFromBanList(const char*) override {}
  void ClearBanList() override {}
  bool IsBanned(const char*) override { return false; }
  void Ping(const SystemAddress) override {}
  bool Ping(const char*, unsigned short, bool, unsigned) override { return false; }
  int GetAveragePing(const AddressOrGUID) override { return 0; }
  int GetLastPing(const AddressOrGUID) const override { return 0; }
  int GetLowestPing(const AddressOrGUID) const override { return 0; }
  void SetOccasionalPing(bool) override {}
  void SetOfflinePingResponse(const char*, const unsigned int) override {}
  Packet* AllocatePacket(unsigned) override { return nullptr; }
  void PushBackPacket(Packet*, bool) override {}
  void SetSplitMessageProgressInterval(int) override {}
  void SetUnreliableTimeout(RakNetTime) override {}
  void SetRawDatagramHandler(RawDatagramHandler, void*) override {}
  bool SendRawDatagram(const char*, unsigned int, const SystemAddress) override { return false; }

 private:
  RakNetGUID guid_;
};

#endif
