// Fuzzes the damage model with the (component, amount) pairs a client sends:
// no state may pass its highest value or spill into bits no part owns.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "world/vehicle_damage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CVehicleDamage damage;
  for (size_t at = 0; at + 5 <= size; at += 5) {
    float amount;
    memcpy(&amount, data + at + 1, sizeof amount);
    damage.ApplyDamage(nullptr, data[at], amount);
  }
  for (uint8_t state : damage.m_ucWheelStates)
    if (state > WHEEL_STATE_MAX) __builtin_trap();
  for (uint8_t state : damage.m_ucDoorStates)
    if (state > DOOR_STATE_MAX) __builtin_trap();
  for (uint8_t panel = 0; panel < 8; panel++)
    if (damage.GetPanelState(panel) > PANEL_STATE_MAX) __builtin_trap();
  // Marks: only the low bit of each of the five 2-bit groups.
  if (damage.m_uiPanelMarks & ~0x155u) __builtin_trap();
  return 0;
}
