// CObjectPool is one object (the name names one object); the object pool is a
// slot table of 5000. Moves and turns are timed transitions the server only
// records; it works out where an object stands when one is stopped early.
#ifndef WORLD_OBJECT_H
#define WORLD_OBJECT_H

#include <stdint.h>

#include "core/vector.h"
#include "world/ref_counter.h"
#include "world/slot_table.h"

constexpr uint32_t MAX_OBJECTS = 5000;

class CObjectPool : public IRefCounter {
 public:
  explicit CObjectPool(uint16_t id) : m_usId(id) {}

  uint16_t GetID() const { return m_usId; }
  bool IsMoving() const;
  bool IsRotating() const;
  // Nothing while a move (turn) runs. Otherwise the position (rotation) takes
  // the target at once and the duration is distance x 1000 / |speed| ms.
  void MoveTo(const Vector3& target, float speed);
  void RotateTo(const Vector3& target, float speed);
  // False when nothing runs; otherwise the object stays where the transition
  // had brought it.
  bool StopMove();
  bool StopRotate();

  uint32_t m_uiModel = 0;
  Vector3 m_vecPosition;  // the target while a move runs
  Vector3 m_vecRotation;  // degrees; the target while a turn runs
  uint8_t m_ucVirtualWorld = 0;
  uint64_t m_ullMoveDuration = 0;
  uint64_t m_ullTurnDuration = 0;
  uint64_t m_ullMoveStart = 0;
  uint64_t m_ullTurnStart = 0;
  Vector3 m_vecMoveOrigin;
  Vector3 m_vecTurnOrigin;

 protected:
  ~CObjectPool() override = default;

 private:
  uint16_t m_usId;
};

typedef CSlotTable<CObjectPool, MAX_OBJECTS> CObjectTable;
extern CObjectTable g_Objects;

// Longest transition the clock arithmetic accepts (about 31 years).
constexpr uint64_t MAX_TRANSITION_MS = 1000000000000ull;
// Milliseconds of distance x 1000 / speed, truncated: 0 for a zero, negative
// or NaN result, MAX_TRANSITION_MS for anything longer (infinity included).
uint64_t World_TransitionMs(float distance, float speed);

CObjectPool* Pool_NewObject();
CObjectPool* Pool_NewObjectAt(uint16_t id);
uint32_t Pool_FindFreeObjectSlot();
CObjectPool* Pool_GetObject(uint32_t id);
bool Pool_DeleteObject(CObjectPool* object);
bool Pool_DeleteObjectById(uint32_t id);
void Pool_DeleteAllObjects();

#endif
