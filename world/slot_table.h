// CSlotTable: the one slot-table shape of every entity pool of the world: a
// fixed array of references, the live count and (except for players, whose
// slot is the connection's system index) the lowest-free hint.
//
// Invariants: every slot below the hint is live; a create never overwrites a
// live slot, even when asked for one directly; a delete by reference empties
// the slot only when it holds that very entity. Mutations take the streamer
// lock (recursive), so the streamer never sees a half-made change, and the
// pool's reference is dropped under it, so a destructor that clears
// per-player tables runs under it too. Walks stop after the highest slot that
// was live when they began.
#ifndef WORLD_SLOT_TABLE_H
#define WORLD_SLOT_TABLE_H

#include <stdint.h>

#include "net/streamer.h"

template <typename T, uint32_t Limit, bool HasHint = true>
class CSlotTable {
 public:
  static constexpr uint32_t kLimit = Limit;

  // The entity in the slot, or null for an empty slot or an id past the limit.
  T* Get(uint32_t id) const { return id < Limit ? m_pSlots[id] : nullptr; }
  uint32_t Count() const { return m_uiCount; }
  // The lowest slot that may be empty; Limit when the table is full.
  uint32_t Hint() const { return m_uiHint; }
  bool IsFull() const { return m_uiCount >= Limit; }

  // The lowest empty slot, or Limit when none.
  uint32_t FindFree() const {
    uint32_t id = HasHint ? m_uiHint : 0;
    while (id < Limit && m_pSlots[id]) ++id;
    return id;
  }

  // Stores a new entity (which carries the pool's reference) in an empty
  // slot. False, with nothing stored, for an id past the limit or a live slot.
  bool Insert(uint32_t id, T* entity) {
    CMutexLock lock(g_StreamerLock);
    if (id >= Limit || m_pSlots[id] || !entity) return false;
    m_pSlots[id] = entity;
    ++m_uiCount;
    if (HasHint && id == m_uiHint) m_uiHint = FindFreeFrom(id + 1);
    return true;
  }

  // Empties the slot when it holds this entity and drops the pool's
  // reference; false (nothing changed) for any other content.
  bool Remove(uint32_t id, const T* entity) {
    CMutexLock lock(g_StreamerLock);
    if (id >= Limit || !entity || m_pSlots[id] != entity) return false;
    m_pSlots[id] = nullptr;
    --m_uiCount;
    if (HasHint && id < m_uiHint) m_uiHint = id;
    entity->Drop();
    return true;
  }

  bool RemoveAt(uint32_t id) { return Remove(id, Get(id)); }

  // Calls visit(entity) for each live entry in slot order, up to the highest
  // slot live at the start. visit may remove or create entities: one made in
  // a gap behind the highest slot is met too, and never pushes a later live
  // entry out of the walk (a stop after n entries met would).
  template <typename Visit>
  void ForEach(Visit visit) const {
    const uint32_t end = LiveEnd();
    for (uint32_t id = 0; id < end; ++id) {
      T* entity = m_pSlots[id];
      if (entity) visit(entity);
    }
  }

  // As ForEach, and calls between() after every slot visited, live or empty
  // (the respawn passes yield the processor there).
  template <typename Visit, typename Between>
  void ForEachSlot(Visit visit, Between between) const {
    const uint32_t end = LiveEnd();
    for (uint32_t id = 0; id < end; ++id) {
      T* entity = m_pSlots[id];
      if (entity) visit(entity);
      between();
    }
  }

  // Empties every slot, dropping the pool's references; then count and hint 0.
  void Clear() {
    CMutexLock lock(g_StreamerLock);
    for (uint32_t id = 0; id < Limit && m_uiCount; ++id) {
      T* entity = m_pSlots[id];
      if (!entity) continue;
      m_pSlots[id] = nullptr;
      --m_uiCount;
      entity->Drop();
    }
    m_uiCount = 0;
    m_uiHint = 0;
  }

 private:
  // One past the highest live slot; 0 for an empty table.
  uint32_t LiveEnd() const {
    if (!m_uiCount) return 0;
    uint32_t end = Limit;
    while (end && !m_pSlots[end - 1]) --end;
    return end;
  }

  uint32_t FindFreeFrom(uint32_t id) const {
    while (id < Limit && m_pSlots[id]) ++id;
    return id;
  }

  T* m_pSlots[Limit] = {};
  uint32_t m_uiCount = 0;
  uint32_t m_uiHint = 0;
};

#endif
