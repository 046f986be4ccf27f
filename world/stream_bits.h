// The per-player stream bits of vehicles and pickups (streamed in, created on
// the client, to be sent again) and the one set of rules that writes them.
#ifndef WORLD_STREAM_BITS_H
#define WORLD_STREAM_BITS_H

#include <stdint.h>

#include "world/player.h"

// Per-player bits (also used by the other streamed entities).
enum : uint8_t {
  STREAMBIT_STREAMED_IN = 1 << 0,
  STREAMBIT_CREATED = 1 << 1,
  STREAMBIT_RESEND = 1 << 2,
};

// Player argument meaning "every player" for the per-player setters.
constexpr uint8_t ALL_PLAYERS = 255;

typedef uint8_t StreamBits[MAX_PLAYERS];

// Player 0..127: that player's bit; 255 with on false: every slot; 255 with
// on true: every slot that holds a player; 128..254: nothing.
void StreamBits_Set(StreamBits& bits, uint8_t player, uint8_t bit, bool on);
// The resend bit, only for players who have the entity streamed in; 255 with
// on true marks every such player, with on false clears every slot.
void StreamBits_SetNeedsUpdate(StreamBits& bits, uint8_t player, bool on);
// Every player who has the entity streamed in gets it sent again.
void StreamBits_MarkStreamedForResend(StreamBits& bits);
// The entity leaves its pool: each live player it was streamed in to counts
// one fewer in the given counter, then every slot's bits are cleared.
void StreamBits_Release(StreamBits& bits, uint32_t CPlayerPool::*counter);

#endif
