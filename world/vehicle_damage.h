// The damage state of one vehicle's wheels, doors and panels, and the small
// fixed model that advances it when a client reports a hit strong enough.
// Held inside every vehicle; states only grow until Reset.
#ifndef WORLD_VEHICLE_DAMAGE_H
#define WORLD_VEHICLE_DAMAGE_H

#include <stdint.h>

class CVehiclePool;

enum eDamageGroup : uint8_t {
  DAMAGE_GROUP_NONE,
  DAMAGE_GROUP_WHEEL,
  DAMAGE_GROUP_DOOR,
  DAMAGE_GROUP_MARKED_PANEL,
  DAMAGE_GROUP_PANEL,
};

struct CDamagePart {
  eDamageGroup group;
  uint8_t index;
  float multiplier;  // scales the reported amount before the 150.0 threshold
};

constexpr int VEHICLE_WHEELS = 4;
constexpr int VEHICLE_DOORS = 6;
constexpr uint8_t WHEEL_STATE_MAX = 2;
constexpr uint8_t DOOR_STATE_MAX = 3;
constexpr uint8_t PANEL_STATE_MAX = 3;

class CVehicleDamage {
 public:
  uint8_t m_ucWheelStates[VEHICLE_WHEELS] = {};
  uint8_t m_ucDoorStates[VEHICLE_DOORS] = {};
  uint32_t m_uiPanelMarks = 0;  // 2 bits per panel 0..4 at bit 2 x panel
  uint32_t m_uiPanelStates = 0;  // 4 bits per panel at bit (4 x panel) & 31

  void Reset();
  static CDamagePart GetComponentPart(uint8_t component);
  // Applies one reported hit; true when it was strong enough and hit a part
  // (also when that part was already at its highest state). The vehicle is
  // the one that holds this record; it names the vehicle in the messages.
  bool ApplyDamage(CVehiclePool* vehicle, uint8_t component, float amount);
  // Each advances one part by one step and tells every client; nothing when
  // the part is already at its highest state or out of range.
  void StepWheel(CVehiclePool* vehicle, uint8_t wheel);
  void StepDoor(CVehiclePool* vehicle, uint8_t door);
  void StepPanel(CVehiclePool* vehicle, uint8_t panel);

  uint8_t GetPanelState(uint8_t panel) const;
  uint8_t GetPanelMark(uint8_t panel) const;
};

#endif
