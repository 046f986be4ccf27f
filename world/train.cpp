// The train unit and the train pool: the four seats and their recount, the
// default units of both lines, and their announcement and removal.
#include "world/train.h"

#include <string.h>

#include "RakSleep.h"
#include "net/vehicle_messages.h"
#include "world/player.h"
#include "world/pool_create.h"
#include "world/pools.h"

// Keeps the train units in one slot table and recounts a unit's passengers at every seat write.
// Default units are numbered within their line and announced once line and index are set, so the
// message can carry both. Players' links to a unit are dropped by the first Detach call, while the
// delete message goes out from the destructor.
CTrainTable g_Trains;

CTrainPool::CTrainPool(uint16_t id) : CVehiclePoolInterface(id) { memset(m_ucSeats, SEAT_EMPTY, sizeof(m_ucSeats)); }

CTrainPool::~CTrainPool() {
  Detach();
  Net_SendTrainDelete(this);
}

uint8_t CTrainPool::GetSeatOccupant(uint8_t seat) const {
  return seat < MAX_TRAIN_SEATS ? m_ucSeats[seat] : SEAT_EMPTY;
}

void CTrainPool::SetSeatOccupant(uint8_t seat, uint8_t player) {
  if (seat >= MAX_TRAIN_SEATS) return;
  m_ucSeats[seat] = player;
  uint8_t count = 0;
  // Seat 0 counts here, unlike in a vehicle. Counting afresh keeps the total right when a seat is
  // overwritten: players in seats 0 and 2 give 2, and emptying seat 0 then gives 1.
  for (uint8_t i = 0; i < MAX_TRAIN_SEATS; ++i)
    if (m_ucSeats[i] < SEAT_RESERVED) ++count;
  m_ucPassengerCount = count;
}

void CTrainPool::Detach() {
  if (m_bDetached) return;
  m_bDetached = true;
  CMutexLock lock(g_StreamerLock);
  Pool_ForgetVehicleLinks(CVehicleLink::To(this));
}

CTrainPool* Pool_NewTrain() { return Pool_CreateInFreeSlot(g_Trains); }
CTrainPool* Pool_NewTrainAt(uint32_t id) { return Pool_CreateInSlot(g_Trains, id); }
uint32_t Pool_FindFreeTrainSlot() { return g_Trains.FindFree(); }
CTrainPool* Pool_GetTrain(uint32_t id) { return g_Trains.Get(id); }

bool Pool_DeleteTrain(CTrainPool* train) { return train && Pool_RemoveFromSlot(g_Trains, train->GetID(), train); }

bool Pool_DeleteTrainById(uint32_t id) { return Pool_DeleteTrain(Pool_GetTrain(id)); }
uint32_t Pool_GetTrainCount() { return g_Trains.Count(); }

void Pool_CreateDefaultTrains() {
  // Line 0 has 5 units, line 1 has 8.
  static const uint8_t kUnitsPerLine[2] = {5, 8};
  for (uint8_t line = 0; line < 2; ++line) {
    for (uint8_t index = 0; index < kUnitsPerLine[line]; ++index) {
      CTrainPool* train = Pool_NewTrain();
      // The 5 + 8 default units exactly fill an empty table of 13. If units already exist, the
      // table runs out early and the remaining ones are not made.
      if (!train) return;
      train->m_ucLine = line;
      train->m_ucIndex = index;
      Net_SendTrainCreate(train);
    }
  }
}

void Pool_DeleteAllTrains() {
  CMutexLock lock(g_StreamerLock);
  g_Trains.ForEachSlot([](CTrainPool* train) { Pool_DeleteTrain(train); }, [] { RakSleep(0); });
  g_Trains.Clear();
}
