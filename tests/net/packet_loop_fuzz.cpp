// Feeds arbitrary framed messages of every client family to the packet loop,
// from a connected, an accepted, a joined and an unknown sender. Each input
// is a run of messages: [length][sender][family][payload...]. No input may
// crash the server, read past a message or leave the pool inconsistent.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "MessageIdentifiers.h"
#include "core/log.h"
#include "core/settings.h"
#include "net/framing.h"
#include "net/network.h"
#include "net_test_support.h"
#include "world/player.h"
#include "world/pools.h"
#include "world/surface_data.h"

namespace {

const uint8_t kFamilies[] = {MSG_SERVER,
                             MSG_PLAYER,
                             MSG_VEHICLE,
                             MSG_PICKUP,
                             MSG_CHECKPOINT,
                             MSG_SPHERE,
                             MSG_SCRIPT,
                             MSG_DOWNLOAD,
                             MSG_TIMESTAMP,
                             ID_NEW_INCOMING_CONNECTION,
                             ID_DISCONNECTION_NOTIFICATION,
                             ID_CONNECTION_LOST};

RakNetGUID Guid(uint8_t slot) {
  RakNetGUID guid(0x5000 + slot);
  guid.systemIndex = slot;
  return guid;
}

SystemAddress Address(uint8_t slot) {
  SystemAddress address(0x0100007F, (unsigned short)(6000 + slot));
  address.systemIndex = slot;
  return address;
}

std::vector<unsigned char> JoinRequest(const char* name) {
  CNetWriter w(MSG_SERVER, 0);
  w.String(name, 64);
  for (uint8_t b : {1, 1, 0, 16}) w.CompressedU8(b);
  w.CompactU32(49);
  w.Bit(true);
  w.String("QN", 42);
  const unsigned char* d = w.Stream().GetData();
  return std::vector<unsigned char>(d, d + w.Stream().GetNumberOfBytesUsed());
}

void Deliver(net_test::RecordingPeer& peer, uint8_t slot, const std::vector<unsigned char>& bytes) {
  peer.Push(Guid(slot), Address(slot), bytes.data(), (unsigned)bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static net_test::FakeClock clock(1000);
  static bool ready = false;
  if (!ready) {
    Log_SetConsoleStreamForTesting(fopen("/dev/null", "w"));
    Data_LoadSurfaceData();
    ready = true;
  }
  net_test::RecordingPeer peer;
  Net_SetPeerForTesting(&peer);
  // Slot 1 connected, slot 2 accepted, slot 3 accepted and joined; slot 4 none.
  for (uint8_t slot : {1, 2, 3}) Deliver(peer, slot, {ID_NEW_INCOMING_CONNECTION});
  Deliver(peer, 2, JoinRequest("Two"));
  Deliver(peer, 3, JoinRequest("Three"));
  Deliver(peer, 3, {MSG_SERVER, 13});
  Net_ProcessPackets();

  size_t at = 0;
  while (at + 3 <= size) {
    size_t length = data[at];
    uint8_t slot = (uint8_t)(1 + data[at + 1] % 4);
    uint8_t family = kFamilies[data[at + 2] % sizeof kFamilies];
    at += 3;
    if (length > size - at) length = size - at;
    std::vector<unsigned char> message;
    message.push_back(family);
    message.insert(message.end(), data + at, data + at + length);
    at += length;
    Deliver(peer, slot, message);
    clock.Advance(7);
    Net_ProcessPackets();
  }
  // Every live player sits in its own slot and the count matches.
  uint32_t live = 0;
  for (uint32_t slot = 0; slot < MAX_PLAYERS; slot++) {
    CPlayerPool* player = Pool_GetPlayer(slot);
    if (!player) continue;
    live++;
    if (player->GetID() != slot) __builtin_trap();
  }
  if (live != Pool_GetPlayerCount()) __builtin_trap();
  Pool_DeleteAllPlayers();
  Net_SetPeerForTesting(nullptr);
  return 0;
}
