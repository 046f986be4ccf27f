// The per-player side of the pools that have client entities (checkpoints,
// spheres, blips): one slot table per player plus the total over all
// players. All changes hold the streamer lock.
#ifndef WORLD_CLIENT_TABLES_H
#define WORLD_CLIENT_TABLES_H

#include <stdint.h>

#include "net/streamer.h"
#include "world/player.h"
#include "world/pool_create.h"

// Owner of a global checkpoint, sphere or blip.
constexpr uint8_t NO_OWNER = 255;

template <typename T, uint32_t Limit>
class CClientSlotTables {
 public:
  typedef CSlotTable<T, Limit> Table;

  T* Get(uint32_t player, uint32_t id) const { return player < MAX_PLAYERS ? m_Tables[player].Get(id) : nullptr; }
  uint32_t Count(uint32_t player) const { return player < MAX_PLAYERS ? m_Tables[player].Count() : 0; }
  uint32_t Total() const { return m_uiTotal; }
  // The player's lowest free slot; Limit when none or for a player past 127.
  uint32_t FindFree(uint32_t player) const { return player < MAX_PLAYERS ? m_Tables[player].FindFree() : Limit; }

  // A client entity for a player who exists, in the given slot (or the
  // lowest free one when id is Limit).
  T* Create(uint32_t player, uint32_t id) {
    CMutexLock lock(g_StreamerLock);
    if (player >= MAX_PLAYERS || !g_Players.Get(player)) return nullptr;
    if (id == Limit) id = m_Tables[player].FindFree();
    T* entity = Pool_CreateInSlot(m_Tables[player], id, (uint8_t)player);
    if (entity) m_uiTotal++;
    return entity;
  }

  // Only when the owner's slot holds this very entity.
  bool Remove(uint32_t player, uint32_t id, T* entity) {
    CMutexLock lock(g_StreamerLock);
    if (player >= MAX_PLAYERS || !Pool_RemoveFromSlot(m_Tables[player], id, entity)) return false;
    m_uiTotal--;
    return true;
  }

  void ClearPlayer(uint32_t player) {
    CMutexLock lock(g_StreamerLock);
    if (player >= MAX_PLAYERS) return;
    m_uiTotal -= m_Tables[player].Count();
    Pool_RemoveAllFromSlots(m_Tables[player]);
  }

  void ClearAll() {
    CMutexLock lock(g_StreamerLock);
    for (uint32_t player = 0; player < MAX_PLAYERS; player++) Pool_RemoveAllFromSlots(m_Tables[player]);
    m_uiTotal = 0;
  }

  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const Table& table : m_Tables) table.ForEach(visit);
  }

 private:
  Table m_Tables[MAX_PLAYERS];
  uint32_t m_uiTotal = 0;
};

#endif
