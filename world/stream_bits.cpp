// The write rules of the per-player stream bits shared by vehicles and
// pickups, under the streamer lock where they walk the players.
#include "world/stream_bits.h"

#include "net/streamer.h"

void StreamBits_Set(StreamBits& bits, uint8_t player, uint8_t bit, bool on) {
  if (player < MAX_PLAYERS) {
    bits[player] = on ? (uint8_t)(bits[player] | bit) : (uint8_t)(bits[player] & ~bit);
    return;
  }
  if (player != ALL_PLAYERS) return;
  if (!on) {
    for (uint8_t& each : bits) each &= (uint8_t)~bit;
    return;
  }
  g_Players.ForEach([&](CPlayerPool* p) { bits[p->GetID()] |= bit; });
}

void StreamBits_SetNeedsUpdate(StreamBits& bits, uint8_t player, bool on) {
  if (player < MAX_PLAYERS) {
    if (bits[player] & STREAMBIT_STREAMED_IN) StreamBits_Set(bits, player, STREAMBIT_RESEND, on);
  } else if (player == ALL_PLAYERS) {
    if (on)
      StreamBits_MarkStreamedForResend(bits);
    else
      StreamBits_Set(bits, ALL_PLAYERS, STREAMBIT_RESEND, false);
  }
}

void StreamBits_MarkStreamedForResend(StreamBits& bits) {
  // Only slots holding a player carry bits (a leaving player's are cleared),
  // so every slot is marked in one pass without a branch: the streamed-in bit
  // moved up onto the resend bit.
  static_assert(STREAMBIT_RESEND == STREAMBIT_STREAMED_IN << 2, "resend bit two above streamed-in");
  for (uint8_t& each : bits) each |= (uint8_t)((each & STREAMBIT_STREAMED_IN) << 2);
}

void StreamBits_Release(StreamBits& bits, uint32_t CPlayerPool::*counter) {
  CMutexLock lock(g_StreamerLock);
  g_Players.ForEach([&](CPlayerPool* p) {
    if ((bits[p->GetID()] & STREAMBIT_STREAMED_IN) && p->*counter > 0) p->*counter -= 1;
  });
  for (uint8_t& each : bits) each = 0;
}
