// The one create step of every pool (construct the entity without throwing and
// put it in an empty slot) and the removal of streamed entities, under the
// streamer lock.
#ifndef WORLD_POOL_CREATE_H
#define WORLD_POOL_CREATE_H

#include <stdint.h>

#include <new>

#include "net/streamer.h"
#include "world/slot_table.h"

// Makes T(id, args...) in an empty slot of the table; null for an id past the
// limit, a live slot or no memory. The new entity holds the pool's reference.
template <typename T, uint32_t Limit, bool HasHint, typename... Args>
T* Pool_CreateInSlot(CSlotTable<T, Limit, HasHint>& table, uint32_t id, Args... args) {
  CMutexLock lock(g_StreamerLock);
  if (id >= Limit || table.Get(id)) return nullptr;
  T* entity = new (std::nothrow) T(id, args...);
  if (!entity) return nullptr;
  if (!table.Insert(id, entity)) {
    entity->Drop();
    return nullptr;
  }
  return entity;
}

// Takes the entity out of its slot when the slot holds this very entity. Its
// per-player traces go first (Detach), so that a holder who keeps it alive
// can never touch a newcomer in a player's slot when it finally drops it.
template <typename T, uint32_t Limit, bool HasHint>
bool Pool_RemoveFromSlot(CSlotTable<T, Limit, HasHint>& table, uint32_t id, T* entity) {
  CMutexLock lock(g_StreamerLock);
  if (!entity || table.Get(id) != entity) return false;
  entity->Detach();
  return table.Remove(id, entity);
}

// Every entity of the table detached and removed; count and hint 0.
template <typename T, uint32_t Limit, bool HasHint>
void Pool_RemoveAllFromSlots(CSlotTable<T, Limit, HasHint>& table) {
  CMutexLock lock(g_StreamerLock);
  table.ForEach([](T* entity) { entity->Detach(); });
  table.Clear();
}

// The same at the table's lowest free slot.
template <typename T, uint32_t Limit, bool HasHint, typename... Args>
T* Pool_CreateInFreeSlot(CSlotTable<T, Limit, HasHint>& table, Args... args) {
  CMutexLock lock(g_StreamerLock);
  return Pool_CreateInSlot(table, table.FindFree(), args...);
}

#endif
