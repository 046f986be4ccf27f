// The interface shared by vehicles and trains (driver, seats, flags, wreck
// and idle times, kind), with the default answers a train keeps for what it
// does not have. Seat and driver values are player ids: 0..127 a player,
// 254 a seat reserved by a player who is entering, 255 empty or none.
#ifndef WORLD_VEHICLE_INTERFACE_H
#define WORLD_VEHICLE_INTERFACE_H

#include <stdint.h>

// What GetType answers.
enum : uint32_t {
  VEHICLETYPE_NONE = 0,
  VEHICLETYPE_VEHICLE = 1,
  VEHICLETYPE_TRAIN = 2,
};

constexpr uint8_t SEAT_RESERVED = 254;
constexpr uint8_t SEAT_EMPTY = 255;

class IVehiclePoolInterface {
 public:
  virtual uint16_t GetID() const = 0;
  virtual uint8_t GetDriver() const = 0;
  virtual void SetDriver(uint8_t player) = 0;
  virtual uint8_t GetPassengerCount() const = 0;
  virtual uint8_t GetSeatOccupant(uint8_t seat) const = 0;
  // Stores the occupant and recounts the passengers; a seat past the
  // vehicle's seats is ignored.
  virtual void SetSeatOccupant(uint8_t seat, uint8_t player) = 0;
  virtual bool IsWrecked() const = 0;
  virtual void SetWrecked(bool on) = 0;
  virtual bool IsOccupied() const = 0;
  virtual void SetOccupied(bool on) = 0;
  virtual bool IsUsed() const = 0;
  virtual void SetUsed(bool on) = 0;
  virtual bool IsEntryPending() const = 0;
  virtual void SetEntryPending(bool on) = 0;
  virtual uint64_t GetWreckTime() const = 0;
  virtual void SetWreckTime(uint64_t ms) = 0;
  virtual uint64_t GetLastUsedTime() const = 0;
  virtual void SetLastUsedTime(uint64_t ms) = 0;
  virtual uint8_t GetIsland() const = 0;
  virtual void SetIsland(uint8_t island) = 0;
  virtual float GetHealth() const = 0;
  virtual uint32_t GetType() const = 0;

 protected:
  ~IVehiclePoolInterface() = default;
};

// Default bodies: no driver, no seats, never wrecked, occupied, used or
// entering, times 0, island 0, health 1000.
class CVehiclePoolInterface : public virtual IVehiclePoolInterface {
 public:
  explicit CVehiclePoolInterface(uint16_t id) : m_usId(id) {}
  virtual ~CVehiclePoolInterface() = default;

  uint16_t GetID() const override { return m_usId; }
  uint8_t GetDriver() const override { return SEAT_EMPTY; }
  void SetDriver(uint8_t) override {}
  uint8_t GetPassengerCount() const override { return 0; }
  uint8_t GetSeatOccupant(uint8_t) const override { return SEAT_EMPTY; }
  void SetSeatOccupant(uint8_t, uint8_t) override {}
  bool IsWrecked() const override { return false; }
  void SetWrecked(bool) override {}
  bool IsOccupied() const override { return false; }
  void SetOccupied(bool) override {}
  bool IsUsed() const override { return false; }
  void SetUsed(bool) override {}
  bool IsEntryPending() const override { return false; }
  void SetEntryPending(bool) override {}
  uint64_t GetWreckTime() const override { return 0; }
  void SetWreckTime(uint64_t) override {}
  uint64_t GetLastUsedTime() const override { return 0; }
  void SetLastUsedTime(uint64_t) override {}
  uint8_t GetIsland() const override { return 0; }
  void SetIsland(uint8_t) override {}
  float GetHealth() const override { return 1000.0f; }
  uint32_t GetType() const override { return VEHICLETYPE_NONE; }

 private:
  uint16_t m_usId;
};

// A link from a player to a vehicle or train: the kind and the slot, resolved
// through the pools on every use, so that it can never outlive its target.
// Removing or respawning a vehicle or train clears every link to it.
struct CVehicleLink {
  uint8_t ucType = VEHICLETYPE_NONE;
  uint16_t usId = 0;

  bool IsSet() const { return ucType != VEHICLETYPE_NONE; }
  bool operator==(const CVehicleLink& o) const { return ucType == o.ucType && usId == o.usId; }
  static CVehicleLink To(const IVehiclePoolInterface* vehicle) {
    CVehicleLink link;
    if (vehicle && vehicle->GetType() != VEHICLETYPE_NONE) {
      link.ucType = static_cast<uint8_t>(vehicle->GetType());
      link.usId = vehicle->GetID();
    }
    return link;
  }
};

// The vehicle (kind 1) or train (kind 2) in that pool slot, or null.
IVehiclePoolInterface* Pool_GetVehicleInterface(uint32_t type, uint16_t id);
inline IVehiclePoolInterface* Pool_ResolveLink(const CVehicleLink& link) {
  return link.IsSet() ? Pool_GetVehicleInterface(link.ucType, link.usId) : nullptr;
}

#endif
