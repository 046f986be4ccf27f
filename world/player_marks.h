// The per-player entries of checkpoints and spheres: streamed in to the
// player (written by the streamer) and created on the player's client.
#ifndef WORLD_PLAYER_MARKS_H
#define WORLD_PLAYER_MARKS_H

#include <stdint.h>

#include "world/player.h"

struct CPlayerMarks {
  uint8_t m_ucStreamedIn[MAX_PLAYERS] = {};
  uint8_t m_ucKnownTo[MAX_PLAYERS] = {};

  // Player 0..127: that player's entry; 255: the entry of every slot that
  // holds a player (empty slots keep theirs); 128..254: nothing.
  void SetKnownTo(uint8_t player, uint8_t value) {
    if (player < MAX_PLAYERS) {
      m_ucKnownTo[player] = value;
    } else if (player == 255) {
      g_Players.ForEach([&](CPlayerPool* p) { m_ucKnownTo[p->GetID()] = value; });
    }
  }

  void ForgetPlayer(uint8_t player) {
    if (player >= MAX_PLAYERS) return;
    m_ucStreamedIn[player] = 0;
    m_ucKnownTo[player] = 0;
  }

  // When the entity leaves its pool (and again, with nothing left to do, at
  // destruction): every player it was streamed in to counts one fewer in the
  // given counter, then both entries are cleared for every slot.
  void ReleaseStreamed(uint32_t CPlayerPool::*counter) {
    g_Players.ForEach([&](CPlayerPool* p) {
      uint8_t id = p->GetID();
      if (m_ucStreamedIn[id] && p->*counter > 0) p->*counter -= 1;
    });
    for (uint32_t p = 0; p < MAX_PLAYERS; p++) {
      m_ucStreamedIn[p] = 0;
      m_ucKnownTo[p] = 0;
    }
  }
};

#endif
