// CVehiclePool is one vehicle of the shared world (the name names a single
// vehicle); the vehicle pool is a slot table of 2500. The vehicle answers the
// whole vehicle interface from its own fields and keeps per-player stream
// bits; respawn resets it to its spawn state.
#ifndef WORLD_VEHICLE_H
#define WORLD_VEHICLE_H

#include <stdint.h>

#include "core/vector.h"
#include "world/player.h"
#include "world/ref_counter.h"
#include "world/slot_table.h"
#include "world/stream_bits.h"
#include "world/vehicle_damage.h"
#include "world/vehicle_interface.h"

constexpr uint32_t MAX_VEHICLES = 2500;
constexpr uint8_t MAX_VEHICLE_SEATS = 8;

// State flag bits.
enum : uint8_t {
  VEHICLEFLAG_TAXI_LIGHT = 1 << 0,
  VEHICLEFLAG_WRECKED = 1 << 1,
  VEHICLEFLAG_OCCUPIED = 1 << 2,
  VEHICLEFLAG_USED = 1 << 3,
  VEHICLEFLAG_ENTRY_PENDING = 1 << 4,
  VEHICLEFLAG_ONE_TIME = 1 << 5,
};

// Script flag bits.
enum : uint8_t {
  VEHICLESCRIPT_SIREN = 1 << 0,
  VEHICLESCRIPT_SIREN_LIGHT = 1 << 1,
  VEHICLESCRIPT_LOCKED = 1 << 2,
  VEHICLESCRIPT_OWNED = 1 << 3,
};

class CVehiclePool : public CVehiclePoolInterface, public IRefCounter {
 public:
  explicit CVehiclePool(uint16_t id);

  uint8_t GetDriver() const override { return m_ucDriver; }
  void SetDriver(uint8_t player) override { m_ucDriver = player; }
  uint8_t GetPassengerCount() const override { return m_ucPassengerCount; }
  // Seats 0..7; a higher seat answers empty.
  uint8_t GetSeatOccupant(uint8_t seat) const override;
  // Seats 0..7 (a higher seat is ignored); the passenger count then becomes
  // the number of seats 1..7 holding a player (seat 0 is never counted).
  void SetSeatOccupant(uint8_t seat, uint8_t player) override;
  bool IsWrecked() const override { return HasFlag(VEHICLEFLAG_WRECKED); }
  void SetWrecked(bool on) override { SetFlag(VEHICLEFLAG_WRECKED, on); }
  bool IsOccupied() const override { return HasFlag(VEHICLEFLAG_OCCUPIED); }
  void SetOccupied(bool on) override { SetFlag(VEHICLEFLAG_OCCUPIED, on); }
  bool IsUsed() const override { return HasFlag(VEHICLEFLAG_USED); }
  void SetUsed(bool on) override { SetFlag(VEHICLEFLAG_USED, on); }
  bool IsEntryPending() const override { return HasFlag(VEHICLEFLAG_ENTRY_PENDING); }
  void SetEntryPending(bool on) override { SetFlag(VEHICLEFLAG_ENTRY_PENDING, on); }
  uint64_t GetWreckTime() const override { return m_ullWreckTime; }
  void SetWreckTime(uint64_t ms) override { m_ullWreckTime = ms; }
  uint64_t GetLastUsedTime() const override { return m_ullLastUsedTime; }
  void SetLastUsedTime(uint64_t ms) override { m_ullLastUsedTime = ms; }
  uint8_t GetIsland() const override { return m_ucIsland; }
  void SetIsland(uint8_t island) override { m_ucIsland = island; }
  float GetHealth() const override { return m_fHealth; }
  uint32_t GetType() const override { return VEHICLETYPE_VEHICLE; }

  bool IsOneTime() const { return HasFlag(VEHICLEFLAG_ONE_TIME); }
  bool IsScriptOwned() const { return (m_ucScriptFlags & VEHICLESCRIPT_OWNED) != 0; }

  // Bit 0 / bit 1 of the per-player bits: player 0..127 that player; 255
  // clears it for all, or sets it for every live player; 128..254 nothing.
  void SetStreamedIn(uint8_t player, bool on);
  void SetKnownTo(uint8_t player, bool on);
  // Bit 2, only for players to whom the vehicle is streamed in; 255 with on
  // marks every such player, with off clears it for all.
  void SetNeedsUpdate(uint8_t player, bool on);
  bool IsStreamedIn(uint8_t player) const {
    return player < MAX_PLAYERS && (m_ucPlayerBits[player] & STREAMBIT_STREAMED_IN);
  }
  bool IsKnownTo(uint8_t player) const { return player < MAX_PLAYERS && (m_ucPlayerBits[player] & STREAMBIT_CREATED); }
  bool NeedsUpdate(uint8_t player) const { return player < MAX_PLAYERS && (m_ucPlayerBits[player] & STREAMBIT_RESEND); }

  // Clears every bit of one player (its record is going away).
  void ForgetPlayer(uint8_t player);

  // Sets the model with its special value, then resets the damage as Fix.
  void SetModel(uint32_t model);
  uint32_t GetModel() const { return m_uiModel; }
  uint32_t GetSpecialModelValue() const { return m_uiSpecialModel; }
  // Resets the damage; the doors of models that have none stay open.
  void Fix();
  // Back to the spawn state: every player's link to it is dropped and every
  // player that has it streamed in gets it sent again. Sends nothing.
  void Respawn();

  // Clears the per-player bits, lowering the streamed-vehicle count of every
  // player it was streamed in to, and drops every player's link to it. Run
  // when it leaves the pool (once only: at destruction, when it was not
  // run before, the slot may already hold another vehicle).
  void Detach();

  Vector3 m_vecPosition;
  Vector3 m_vecVelocity;
  Vector3 m_vecAngular;
  Vector3 m_vecRotation[3];
  float m_fAngle = 0.0f;
  float m_fHealth = 1000.0f;
  float m_fMessage17[2] = {0.0f, 0.0f};
  uint8_t m_ucEngineDamage = 0;
  uint8_t m_ucMarker = 0;
  uint8_t m_ucVirtualWorld = 0;
  uint8_t m_ucLightState = 0;
  uint8_t m_ucAlpha = 255;
  uint8_t m_ucColour1 = 0;
  uint8_t m_ucColour2 = 0;
  uint8_t m_ucWheelStates[4] = {};
  Colour m_RGBColour1{0, 0, 0, 255};
  Colour m_RGBColour2{0, 0, 0, 255};
  uint8_t m_ucMarkerScale = 2;
  uint8_t m_ucMarkerSprite = 0;
  uint16_t m_usMarkerColour = 0;
  uint16_t m_usHandlingId = 0xFFFF;
  uint8_t m_ucFlags = 0;
  uint8_t m_ucScriptFlags = 0;
  uint32_t m_uiRespawnDelay;
  uint32_t m_uiIdleRespawnDelay;
  Vector3 m_vecSpawnPosition;
  float m_fSpawnAngle = 0.0f;
  uint8_t m_ucSpawnColour1 = 0;
  uint8_t m_ucSpawnColour2 = 0;
  uint8_t m_ucSpawnIsland = 1;
  Colour m_SpawnRGBColour1{0, 0, 0, 255};
  Colour m_SpawnRGBColour2{0, 0, 0, 255};
  CVehicleDamage m_Damage;

 protected:
  ~CVehiclePool() override;

 private:
  bool HasFlag(uint8_t bit) const { return (m_ucFlags & bit) != 0; }
  void SetFlag(uint8_t bit, bool on) { m_ucFlags = on ? (m_ucFlags | bit) : (m_ucFlags & ~bit); }
  void SetPlayerBit(uint8_t player, uint8_t bit, bool on);

  uint32_t m_uiModel = 0;
  uint32_t m_uiSpecialModel = 0;
  uint8_t m_ucDriver = SEAT_EMPTY;
  uint8_t m_ucPassengerCount = 0;
  uint8_t m_ucSeats[MAX_VEHICLE_SEATS];
  uint8_t m_ucIsland = 1;
  uint64_t m_ullLastUsedTime = 0;
  uint64_t m_ullWreckTime = 0;
  StreamBits m_ucPlayerBits = {};
  bool m_bDetached = false;
};

typedef CSlotTable<CVehiclePool, MAX_VEHICLES> CVehicleTable;
extern CVehicleTable g_Vehicles;

// Creates a vehicle with the defaults in the lowest empty slot; null when the
// pool is full or memory runs out. The caller sets model, position and spawn.
CVehiclePool* Pool_NewVehicle();
// Creates at that id; null for an id past 2499, a live slot or no memory.
CVehiclePool* Pool_NewVehicleAt(uint32_t id);
// The lowest empty slot, or 2500 when full.
uint32_t Pool_FindFreeVehicleSlot();
CVehiclePool* Pool_GetVehicle(uint32_t id);
// Removes the vehicle (only when its slot holds it) and drops the pool's
// reference; false otherwise.
bool Pool_DeleteVehicle(CVehiclePool* vehicle);
bool Pool_DeleteVehicleById(uint32_t id);
// Removes every vehicle no script owns (content unloading); sends nothing.
void Pool_DeleteContentVehicles();
uint32_t Pool_GetVehicleCount();
// The vehicle behind the interface, when it is a vehicle of the pool (a
// train or a vehicle no longer in the pool gives null).
CVehiclePool* Pool_AsVehicle(IVehiclePoolInterface* vehicle);

#endif
