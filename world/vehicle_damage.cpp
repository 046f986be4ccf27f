// The vehicle damage model: a component number maps to a part and a
// multiplier; a hit scaled above 150.0 advances that part by one step and
// the new state goes to every client.
#include "world/vehicle_damage.h"

#include "net/vehicle_damage_messages.h"

namespace {

constexpr float kHitThreshold = 150.0f;

// Panel states are 4-bit groups; an index above 7 wraps onto the low panels
// instead of shifting past the 32 bits.
uint32_t PanelShift(uint8_t panel) { return (4u * panel) & 31u; }

}  // namespace

void CVehicleDamage::Reset() { *this = CVehicleDamage(); }

CDamagePart CVehicleDamage::GetComponentPart(uint8_t component) {
  if (component == 0) return {DAMAGE_GROUP_NONE, 0, 0.5f};
  if (component <= 4) return {DAMAGE_GROUP_WHEEL, (uint8_t)(component - 1), 1.25f};
  if (component == 5) return {DAMAGE_GROUP_DOOR, 0, 1.4f};
  if (component == 6) return {DAMAGE_GROUP_DOOR, 1, 2.5f};
  if (component <= 10) return {DAMAGE_GROUP_DOOR, (uint8_t)(component - 5), 3.2f};
  if (component <= 15) return {DAMAGE_GROUP_MARKED_PANEL, (uint8_t)(component - 11), 2.8f};
  return {DAMAGE_GROUP_PANEL, (uint8_t)(component - 11), 2.5f};
}

bool CVehicleDamage::ApplyDamage(CVehiclePool* vehicle, uint8_t component, float amount) {
  CDamagePart part = GetComponentPart(component);
  float scaled = amount * part.multiplier;
  if (!(scaled > kHitThreshold)) return false;  // also refuses NaN
  switch (part.group) {
    case DAMAGE_GROUP_NONE: return false;
    case DAMAGE_GROUP_WHEEL: StepWheel(vehicle, part.index); break;
    case DAMAGE_GROUP_DOOR: StepDoor(vehicle, part.index); break;
    case DAMAGE_GROUP_MARKED_PANEL:
      m_uiPanelMarks = (m_uiPanelMarks & ~(3u << (2u * part.index))) | (1u << (2u * part.index));
      StepPanel(vehicle, part.index);
      break;
    case DAMAGE_GROUP_PANEL: StepPanel(vehicle, part.index); break;
  }
  return true;
}

void CVehicleDamage::StepWheel(CVehiclePool* vehicle, uint8_t wheel) {
  if (wheel >= VEHICLE_WHEELS || m_ucWheelStates[wheel] >= WHEEL_STATE_MAX) return;
  m_ucWheelStates[wheel]++;
  Net_SendVehicleWheelStatus(vehicle, wheel);
}

void CVehicleDamage::StepDoor(CVehiclePool* vehicle, uint8_t door) {
  if (door >= VEHICLE_DOORS || m_ucDoorStates[door] >= DOOR_STATE_MAX) return;
  m_ucDoorStates[door]++;
  Net_SendVehicleDoorState(vehicle, door);
}

void CVehicleDamage::StepPanel(CVehiclePool* vehicle, uint8_t panel) {
  uint8_t state = GetPanelState(panel);
  if (state >= PANEL_STATE_MAX) return;
  uint32_t shift = PanelShift(panel);
  m_uiPanelStates = (m_uiPanelStates & ~(15u << shift)) | ((uint32_t)(state + 1) << shift);
  Net_SendVehiclePanelState(vehicle, panel);
}

uint8_t CVehicleDamage::GetPanelState(uint8_t panel) const {
  return (uint8_t)((m_uiPanelStates >> PanelShift(panel)) & 15u);
}

uint8_t CVehicleDamage::GetPanelMark(uint8_t panel) const {
  if (panel > 4) return 0;
  return (uint8_t)((m_uiPanelMarks >> (2u * panel)) & 3u);
}
