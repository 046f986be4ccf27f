// The vehicle damage model: component mapping, the hit threshold, the step
// limits of each part and the masked panel shift.
#include "world/vehicle_damage.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Follows a hit through the damage model: the component number picks a group, an index and a
// multiplier, the scaled amount is held against a threshold, and the part's state then rises one
// step up to its limit. The tests use fresh CVehicleDamage objects and pass null as the first
// argument of each hit. A refused hit is recognised by its return value and by wheels, doors and
// both panel words all staying zero, which is the check made here.
bool IsIntact(const CVehicleDamage& d) {
  for (uint8_t state : d.m_ucWheelStates)
    if (state) return false;
  for (uint8_t state : d.m_ucDoorStates)
    if (state) return false;
  return d.m_uiPanelMarks == 0 && d.m_uiPanelStates == 0;
}

struct PartCase {
  uint8_t component;
  eDamageGroup group;
  uint8_t index;
  float multiplier;
};

TEST(VehicleDamage, ComponentsMapToTheirPart) {
  // The cases sit at the edges of the component ranges. Indexes restart for wheels at 1 and for
  // doors at 5, but both panel groups count from 11: 16 gives 16 - 11 = 5 and 255 gives 244.
  const PartCase cases[] = {
      {0, DAMAGE_GROUP_NONE, 0, 0.5f},          {1, DAMAGE_GROUP_WHEEL, 0, 1.25f},
      {4, DAMAGE_GROUP_WHEEL, 3, 1.25f},        {5, DAMAGE_GROUP_DOOR, 0, 1.4f},
      {6, DAMAGE_GROUP_DOOR, 1, 2.5f},          {7, DAMAGE_GROUP_DOOR, 2, 3.2f},
      {10, DAMAGE_GROUP_DOOR, 5, 3.2f},         {11, DAMAGE_GROUP_MARKED_PANEL, 0, 2.8f},
      {15, DAMAGE_GROUP_MARKED_PANEL, 4, 2.8f}, {16, DAMAGE_GROUP_PANEL, 5, 2.5f},
      {255, DAMAGE_GROUP_PANEL, 244, 2.5f},
  };
  for (const PartCase& c : cases) {
    CDamagePart part = CVehicleDamage::GetComponentPart(c.component);
    EXPECT_EQ(part.group, c.group) << "component " << (int)c.component;
    EXPECT_EQ(part.index, c.index) << "component " << (int)c.component;
    EXPECT_FLOAT_EQ(part.multiplier, c.multiplier) << "component " << (int)c.component;
  }
}

struct HitCase {
  uint8_t component;
  float amount;
  bool applied;
};

TEST(VehicleDamage, OnlyHitsScaledAboveTheThresholdCount) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The scaled amount must be strictly above 150: 120 * 1.25 is refused, 120.5 * 1.25 = 150.625
  // passes. NaN fails an ordered comparison, so it never counts as a hit.
  const HitCase cases[] = {
      {8, 60.0f, true},  // 192.0
      {8, 46.0f, false},  // 147.2
      {0, 150.0f, false},  // group none never applies
      {0, 1e9f, false},   {1, 120.0f, false},  // exactly 150.0
      {1, 120.5f, true},  {6, 60.0f, false},  // exactly 150.0
      {8, nan, false},    {8, -inf, false},   {8, inf, true},
  };
  for (const HitCase& c : cases) {
    CVehicleDamage damage;
    EXPECT_EQ(damage.ApplyDamage(nullptr, c.component, c.amount), c.applied)
        << "component " << (int)c.component << " amount " << c.amount;
    EXPECT_EQ(IsIntact(damage), !c.applied) << "component " << (int)c.component;
  }
}

TEST(VehicleDamage, EachPartStopsAtItsHighestState) {
  CVehicleDamage damage;
  // Door 3 (component 8) four times: 1, 2, 3, then no change, still true.
  for (uint8_t expected : {1, 2, 3, 3}) {
    EXPECT_TRUE(damage.ApplyDamage(nullptr, 8, 100.0f));
    EXPECT_EQ(damage.m_ucDoorStates[3], expected);
  }
  // Component 2 is wheel 1, and 200 * 1.25 = 250 passes the threshold. A wheel has one step fewer
  // than a door, so the third hit leaves it at 2.
  for (uint8_t expected : {1, 2, 2}) {
    EXPECT_TRUE(damage.ApplyDamage(nullptr, 2, 200.0f));
    EXPECT_EQ(damage.m_ucWheelStates[1], expected);
  }
  // Component 17 is panel 17 - 11 = 6, hit with 70 * 2.5 = 175.
  for (uint8_t expected : {1, 2, 3, 3}) {
    EXPECT_TRUE(damage.ApplyDamage(nullptr, 17, 70.0f));
    EXPECT_EQ(damage.GetPanelState(6), expected);
  }
  // Nothing else moved.
  EXPECT_EQ(damage.m_ucWheelStates[0] + damage.m_ucWheelStates[2] + damage.m_ucWheelStates[3], 0);
  EXPECT_EQ(damage.m_ucDoorStates[2], 0);
  // A panel state takes four bits, so panel 6 starts at bit 24. Comparing the whole word shows
  // that the fourth hit did not carry into a neighbour.
  EXPECT_EQ(damage.m_uiPanelStates, 3u << 24);
  EXPECT_EQ(damage.m_uiPanelMarks, 0u);
}

TEST(VehicleDamage, MarkedPanelSetsItsMarkAndState) {
  CVehicleDamage damage;
  EXPECT_TRUE(damage.ApplyDamage(nullptr, 13, 60.0f));  // panel 2, 168.0
  EXPECT_EQ(damage.GetPanelMark(2), 1);
  EXPECT_EQ(damage.GetPanelState(2), 1);
  // Marks take two bits per panel and states four, so panel 2 starts at bit 4 in one word and at
  // bit 8 in the other.
  EXPECT_EQ(damage.m_uiPanelMarks, 1u << 4);
  EXPECT_EQ(damage.m_uiPanelStates, 1u << 8);

  // A mark holding another value becomes 1 again.
  damage.m_uiPanelMarks = 3u << 4;
  EXPECT_TRUE(damage.ApplyDamage(nullptr, 13, 60.0f));
  EXPECT_EQ(damage.GetPanelMark(2), 1);
  EXPECT_EQ(damage.GetPanelState(2), 2);

  CVehicleDamage plain;
  EXPECT_TRUE(plain.ApplyDamage(nullptr, 16, 70.0f));  // panel 5, 175.0
  EXPECT_EQ(plain.GetPanelState(5), 1);
  EXPECT_EQ(plain.m_uiPanelMarks, 0u);
}

TEST(VehicleDamage, HighPanelIndexesWrapOntoTheLowPanels) {
  CVehicleDamage damage;
  // Index 8 asks for a shift of 8 * 4 = 32, which is undefined on a 32-bit value; masked with 31
  // it becomes 0.
  EXPECT_TRUE(damage.ApplyDamage(nullptr, 19, 70.0f));  // index 8 shares panel 0's bits
  EXPECT_EQ(damage.GetPanelState(0), 1);
  EXPECT_EQ(damage.GetPanelState(8), 1);
  EXPECT_TRUE(damage.ApplyDamage(nullptr, 255, 70.0f));  // index 244: (976 & 31) = 16, panel 4
  EXPECT_EQ(damage.GetPanelState(4), 1);
  EXPECT_EQ(damage.m_uiPanelStates, (1u << 0) | (1u << 16));
}

TEST(VehicleDamage, ResetClearsEverything) {
  CVehicleDamage damage;
  // Component 0 is left out because its group takes no damage. With the lowest multiplier used
  // here, 1000 * 1.25 = 1250 still passes the threshold.
  for (uint8_t component = 1; component < 20; component++) damage.ApplyDamage(nullptr, component, 1000.0f);
  // Makes sure there is something to clear, or the check after Reset would prove nothing.
  EXPECT_NE(damage.m_uiPanelStates, 0u);
  damage.Reset();
  EXPECT_TRUE(IsIntact(damage));
}

}  // namespace
