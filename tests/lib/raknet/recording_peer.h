// A RakPeerInterface for plug-in tests: keeps every send, reports itself
// connected to one address, attaches plug-ins; the rest is NullPeer's.
#ifndef TESTS_LIB_RAKNET_RECORDING_PEER_H
#define TESTS_LIB_RAKNET_RECORDING_PEER_H

#include "BitStream.h"
#include "PluginInterface2.h"
#include "null_peer.h"

#include <vector>

// Both Send overloads end in one vector in call order, so a test can drive a plug-in and then read
// back what it sent. No bytes leave the process, and the test sets connectedTo to choose the
// connected address.
class RecordingPeer : public NullPeer {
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

  uint32_t Send(const char* data, const int length, PacketPriority priority, PacketReliability reliability,
                char channel, const AddressOrGUID target, bool broadcast, uint32_t) override {
    // The bytes are copied, so a record stays valid after the caller reuses its buffer.
    sent.push_back(
        {std::vector<unsigned char>(data, data + length), priority, reliability, channel, target, broadcast});
    return 1;
  }
  uint32_t Send(const RakNet::BitStream* stream, PacketPriority priority, PacketReliability reliability, char channel,
                const AddressOrGUID target, bool broadcast, uint32_t receipt) override {
    // The size is in whole bytes: a stream of 12 bits is recorded as 2 bytes.
    return Send(reinterpret_cast<const char*>(stream->GetData()), (int)stream->GetNumberOfBytesUsed(), priority,
                reliability, channel, target, broadcast, receipt);
  }
  bool IsConnected(const AddressOrGUID who, bool, bool) override { return who.systemAddress == connectedTo; }
  void AttachPlugin(PluginInterface2* plugin) override {
    // The peer is set before OnAttach and cleared after OnDetach, so both hooks can use it.
    plugin->SetRakPeerInterface(this);
    plugin->OnAttach();
  }
  void DetachPlugin(PluginInterface2* plugin) override {
    plugin->OnDetach();
    plugin->SetRakPeerInterface(nullptr);
  }
};

#endif
