// The object record with its move and turn transitions, and the object pool.
// Durations come from floats the scripts pass, so they are clamped before
// they become integers.
#include "world/object.h"

#include <math.h>

#include "GetTime.h"
#include "net/streamer.h"
#include "world/pool_create.h"
#include "world/world_utilities.h"

// Runs object moves and turns off the clock alone: starting one stores the origin, start time and
// duration and writes the target straight into the position or rotation. Whether it still runs is
// worked out from the time on each query. Only an early stop computes a point in between. The pool
// functions at the end work on the one table, g_Objects.
CObjectTable g_Objects;

uint64_t World_TransitionMs(float distance, float speed) {
  if (speed == 0.0f) return 0;
  double ms = (double)distance * 1000.0 / (double)speed;
  // Written as a negated test so that NaN, which fails every comparison, also ends here instead of
  // reaching the integer cast.
  if (!(ms > 0.0)) return 0;
  if (ms >= (double)MAX_TRANSITION_MS) return MAX_TRANSITION_MS;
  return (uint64_t)ms;
}

namespace {

float Distance(const Vector3& a, const Vector3& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return sqrtf(dx * dx + dy * dy + dz * dz);
}

// How far a transition has run, in [0, 1).
float Fraction(uint64_t start, uint64_t duration) { return (float)(RakNet::GetTime() - start) / (float)duration; }

Vector3 Between(const Vector3& origin, const Vector3& target, float fraction) {
  return Vector3(origin.x + (target.x - origin.x) * fraction, origin.y + (target.y - origin.y) * fraction,
                 origin.z + (target.z - origin.z) * fraction);
}

}  // namespace

// With start and duration both 0, as in a new or stopped object, the sum is 0 and the answer is
// false.
bool CObjectPool::IsMoving() const { return RakNet::GetTime() < m_ullMoveStart + m_ullMoveDuration; }
bool CObjectPool::IsRotating() const { return RakNet::GetTime() < m_ullTurnStart + m_ullTurnDuration; }

void CObjectPool::MoveTo(const Vector3& target, float speed) {
  if (IsMoving()) return;
  // Measured before m_vecPosition takes the target; afterwards the distance would be 0. 10 units
  // at speed 4 give 2500 ms.
  m_ullMoveDuration = World_TransitionMs(Distance(target, m_vecPosition), fabsf(speed));
  m_ullMoveStart = RakNet::GetTime();
  m_vecMoveOrigin = m_vecPosition;
  m_vecPosition = target;
}

void CObjectPool::RotateTo(const Vector3& target, float speed) {
  if (IsRotating()) return;
  // A negative turn speed turns at its magnitude, as a move does.
  m_ullTurnDuration = World_TransitionMs(Distance(target, m_vecRotation), fabsf(speed));
  m_ullTurnStart = RakNet::GetTime();
  m_vecTurnOrigin = m_vecRotation;
  m_vecRotation = target;
}

bool CObjectPool::StopMove() {
  if (!IsMoving()) return false;
  // Taken before the duration is zeroed, since Fraction divides by it. Stopped 500 ms into 2000, a
  // move from x 0 to 10 gives 0.25 and rests at 2.5.
  float fraction = Fraction(m_ullMoveStart, m_ullMoveDuration);
  m_ullMoveStart = 0;
  m_ullMoveDuration = 0;
  m_vecPosition = Between(m_vecMoveOrigin, m_vecPosition, fraction);
  return true;
}

bool CObjectPool::StopRotate() {
  if (!IsRotating()) return false;
  float fraction = Fraction(m_ullTurnStart, m_ullTurnDuration);
  m_vecRotation = Between(m_vecTurnOrigin, m_vecRotation, fraction);
  Util_WrapAngles(m_vecRotation);
  m_ullTurnStart = 0;
  m_ullTurnDuration = 0;
  return true;
}

CObjectPool* Pool_NewObjectAt(uint16_t id) { return Pool_CreateInSlot(g_Objects, id); }
CObjectPool* Pool_NewObject() { return Pool_CreateInFreeSlot(g_Objects); }
uint32_t Pool_FindFreeObjectSlot() { return g_Objects.FindFree(); }
CObjectPool* Pool_GetObject(uint32_t id) { return g_Objects.Get(id); }
bool Pool_DeleteObject(CObjectPool* object) { return object && g_Objects.Remove(object->GetID(), object); }
bool Pool_DeleteObjectById(uint32_t id) { return g_Objects.RemoveAt(id); }
void Pool_DeleteAllObjects() { g_Objects.Clear(); }
