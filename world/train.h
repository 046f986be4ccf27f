// CTrainPool is one train unit (the name names a single unit) of the two
// train lines; the train pool is a slot table of 13. The server only knows
// which units exist, their line and place, and who sits in their four seats.
#ifndef WORLD_TRAIN_H
#define WORLD_TRAIN_H

#include <stdint.h>

#include "world/ref_counter.h"
#include "world/slot_table.h"
#include "world/vehicle_interface.h"

constexpr uint32_t MAX_TRAINS = 13;
constexpr uint8_t MAX_TRAIN_SEATS = 4;

class CTrainPool : public CVehiclePoolInterface, public IRefCounter {
 public:
  explicit CTrainPool(uint16_t id);

  uint8_t GetPassengerCount() const override { return m_ucPassengerCount; }
  // Seats 0..3; a higher seat answers empty.
  uint8_t GetSeatOccupant(uint8_t seat) const override;
  // Seats 0..3 (a higher seat is ignored); the passenger count then becomes
  // the number of seats 0..3 holding a player.
  void SetSeatOccupant(uint8_t seat, uint8_t player) override;
  uint32_t GetType() const override { return VEHICLETYPE_TRAIN; }

  // Drops every player's link to the unit; run when it leaves the pool (once
  // only, as for vehicles).
  void Detach();

  uint8_t m_ucLine = 0;
  uint8_t m_ucIndex = 0;

 protected:
  ~CTrainPool() override;

 private:
  uint8_t m_ucPassengerCount = 0;
  uint8_t m_ucSeats[MAX_TRAIN_SEATS];
  bool m_bDetached = false;
};

typedef CSlotTable<CTrainPool, MAX_TRAINS> CTrainTable;
extern CTrainTable g_Trains;

CTrainPool* Pool_NewTrain();
CTrainPool* Pool_NewTrainAt(uint32_t id);
uint32_t Pool_FindFreeTrainSlot();
CTrainPool* Pool_GetTrain(uint32_t id);
bool Pool_DeleteTrain(CTrainPool* train);
bool Pool_DeleteTrainById(uint32_t id);
uint32_t Pool_GetTrainCount();

#endif
