// The join-time world lists and the script data list: each is answered to the requesting player alone,
// as the 127 header followed by one zlib block holding the list's count and
// its records (the handling records go one uncompressed message each). A
// list walks its pool in slot order and writes at most as many records as
// its count says. The lists that mark entities as known to the requester do
// so under the streamer lock, which guards those marks.
#include "net/world_lists.h"

#include <initializer_list>

#include "net/framing.h"
#include "net/network.h"
#include "net/server_messages.h"
#include "net/streamer.h"
#include "script/script_data.h"
#include "world/blip.h"
#include "world/car_colours.h"
#include "world/checkpoint.h"
#include "world/handling_data.h"
#include "world/name_tables.h"
#include "world/object.h"
#include "world/pickup.h"
#include "world/player.h"
#include "world/resource_files.h"
#include "world/spawn_class.h"
#include "world/sphere.h"
#include "world/train.h"
#include "world/vehicle.h"
#include "world/weapon_data.h"

namespace {

// Models 0..301 are looked up for default handling records.
constexpr uint16_t kHandlingModels = 302;

// Sends the header of the sub-id and the list as one zlib block.
void SendList(CPlayerPool* player, uint8_t subId, CNetWriter& list) {
  // Two writers are needed because the list is compressed as a whole: the caller fills one without
  // a header, and this one holds the header, which stays uncompressed, followed by the block.
  CNetWriter message(MSG_SERVER, subId);
  // When the block cannot be made, nothing is sent, not even the bare header.
  if (!message.ZlibBlock(list)) return;
  Net_SendToPlayer(message, player, HIGH_PRIORITY, RELIABLE_ORDERED, 0);
}

// Tests the pointer first, so a null player is never used. The senders below call this before they
// read anything from the player.
bool Ready(const CPlayerPool* player) { return player && Net_IsRunning(); }

// Writes one vehicle of the list; the caller holds the streamer lock. The reader must follow the
// same order, as nothing in the record marks where a field begins.
void WriteVehicle(CNetWriter& w, const CVehiclePool& v) {
  w.CompactU16(v.GetID());
  w.CompactI32((int32_t)v.GetModel());
  w.ScaledVector(v.m_vecPosition);
  w.F32(v.m_fAngle);
  w.HealthByte(v.m_fHealth);
  w.CompressedU8(v.m_ucEngineDamage);
  // 255 is never looked up in the palette and leaves the pointer null, as does an index for which
  // the lookup finds no entry.
  const CCarPaletteColour* first = v.m_ucColour1 < 255 ? Data_GetCarPaletteColour(v.m_ucColour1) : nullptr;
  const CCarPaletteColour* second = v.m_ucColour2 < 255 ? Data_GetCarPaletteColour(v.m_ucColour2) : nullptr;
  // The palette is used only when both colours resolve. With colours 3 and 255 the second is null,
  // so both RGB colours are sent and the palette entry for 3 is ignored. Either branch writes six
  // bytes, red, green and blue of the first and then the second colour, so the reader needs no
  // flag to tell them apart.
  if (first && second) {
    for (const CCarPaletteColour* c : {first, second}) {
      w.CompressedU8(c->m_ucRed);
      w.CompressedU8(c->m_ucGreen);
      w.CompressedU8(c->m_ucBlue);
    }
  } else {
    for (const Colour* c : {&v.m_RGBColour1, &v.m_RGBColour2}) {
      w.CompressedU8((uint8_t)c->r);
      w.CompressedU8((uint8_t)c->g);
      w.CompressedU8((uint8_t)c->b);
    }
  }
  w.CompressedU8(v.GetIsland());
  w.CompressedU8((uint8_t)v.GetSpecialModelValue());
  // These two floats are present for turret models only, and no bit announces them. The reader has
  // to decide from the model id earlier in the record; if the two sides disagree about a model,
  // everything after this point is misread.
  if (Util_IsTurretVehicleModel((uint16_t)v.GetModel())) {
    w.F32(v.m_fMessage17[0]);
    w.F32(v.m_fMessage17[1]);
  }
  w.Bit(v.IsWrecked());
  w.Bit((v.m_ucScriptFlags & VEHICLESCRIPT_SIREN) != 0);
  w.Bit((v.m_ucScriptFlags & VEHICLESCRIPT_SIREN_LIGHT) != 0);
  w.CompressedU8(v.m_ucVirtualWorld);
  w.CompressedU8(v.m_ucLightState);
  w.Bit((v.m_ucFlags & VEHICLEFLAG_TAXI_LIGHT) != 0);
  // The loops write every element of the arrays without a count, so resizing either array changes
  // the wire format.
  for (uint8_t door : v.m_Damage.m_ucDoorStates) w.CompressedU8(door);
  for (uint8_t wheel : v.m_Damage.m_ucWheelStates) w.CompressedU8(wheel);
  w.CompactU32(v.m_Damage.m_uiPanelStates);
  w.CompactU32(v.m_Damage.m_uiPanelMarks);
  w.Bit((v.m_ucScriptFlags & VEHICLESCRIPT_LOCKED) != 0);
  w.CompressedU8(v.m_ucAlpha);
  w.CompressedU8(v.m_ucMarker);
  w.CompressedU8(v.m_ucMarkerScale);
  w.CompressedU8(v.m_ucMarkerSprite);
  w.CompactU16(v.m_usMarkerColour);
}

// A player who has connected but not joined is written as his id and a 0 bit, nothing more. He
// still takes up one of the records counted by the list; his name follows later through
// Net_SendPlayerJoined.
void WritePlayer(CNetWriter& w, const CPlayerPool& p) {
  w.CompressedU8(p.GetID());
  w.Bit(p.m_bJoined != 0);
  if (!p.m_bJoined) return;
  w.String(p.m_szColouredName, 64);
  w.Vector(p.m_vecPosition);
  w.F32(p.m_fAngle);
  // The order inside the braces is the order on the wire; moving a name here changes the format.
  for (uint8_t value :
       {p.m_ucHealth, p.m_ucArmour, p.m_ucWeapon, p.m_ucSpawnClass, p.m_ucSkin, p.m_ucTeam, p.m_ucIsland, p.m_ucAlpha})
    w.CompressedU8(value);
  w.CompactI32(p.m_iScore);
  w.CompactU16(p.m_usColour);
  w.Bit((p.m_ucFlags & PLAYERFLAG_SPAWNED) != 0);
  for (uint8_t value : {p.m_ucMarker, p.m_ucMarkerScale, p.m_ucMarkerSprite, p.m_ucVirtualWorld}) w.CompressedU8(value);
  // The colour follows only after a 1 bit, so a player without a nametag costs one bit instead of
  // three more values.
  w.Bit(p.m_ucNametag != 0);
  if (p.m_ucNametag) {
    w.CompressedU8((uint8_t)p.m_NametagColour.r);
    w.CompressedU8((uint8_t)p.m_NametagColour.g);
    w.CompressedU8((uint8_t)p.m_NametagColour.b);
  }
}

// The id is the vehicle's for a custom record and the model's for a default one, depending on
// which loop of Net_SendHandlingList calls this.
void WriteHandling(CNetWriter& w, uint16_t id, const CHandlingData& h) {
  w.CompactU16(id);
  w.CompactU16(h.m_usModel);
  w.CompressedU8(h.m_ucHandlingIndex);
  w.Vector(h.m_vecDimensions);
  w.Vector(h.m_vecCentreOfMass);
  for (float value :
       {h.m_fMass, h.m_fTractionMultiplier, h.m_fEngineAcceleration, h.m_fMaxVelocity, h.m_fBrakeDeceleration,
        h.m_fBrakeBias, h.m_fSteeringLock, h.m_fTractionLoss, h.m_fTractionBias, h.m_fSuspensionForceLevel,
        h.m_fSuspensionDampingLevel, h.m_fSuspensionUpperLimit, h.m_fSuspensionLowerLimit, h.m_fSuspensionBias,
        h.m_fCollisionDamageMultiplier, h.m_fSeatOffsetDistance})
    w.F32(value);
  // The casts give the braced list a single element type; with signed and unsigned members mixed,
  // it would not compile.
  for (uint8_t value :
       {(uint8_t)h.m_cEngineType, (uint8_t)h.m_cDriveType, h.m_ucNumberOfGears, h.m_ucFrontLights, h.m_ucRearLights})
    w.CompressedU8(value);
  w.CompactI32(h.m_iPercentSubmerged);
  w.CompactI32(h.m_iABS);
  w.CompactU32(h.m_uiFlags);
  w.CompactU32((uint32_t)h.m_iMonetaryValue);
  // The bit is inverted: 1 for a record whose m_ucDefault is 0, and 0 for a default record.
  w.Bit(h.m_ucDefault == 0);
}

}  // namespace

// Does not go through SendList: the count and the entries are written straight into the message,
// without a zlib block.
void Net_SendScriptDataList(CPlayerPool* player) {
  if (!Ready(player)) return;
  uint32_t count = Script_GetDataCount();
  CNetWriter message(MSG_SERVER, 5);
  message.CompactU32(count);
  uint32_t written = 0;
  // Ids may have gaps, so the loop counts the entries found and not the ids tried. With two
  // entries at ids 0 and 7 it skips 1 to 6 and stops after 7; the highest id tried is 65534.
  for (uint32_t id = 0; id < 65535 && written < count; id++) {
    const char* key = nullptr;
    const char* value = nullptr;
    if (!Script_GetDataEntry(id, &key, &value)) continue;
    message.CompressedU32(id);
    message.String(key, 128);
    message.String(value, 256);
    written++;
  }
  Net_SendToPlayer(message, player, HIGH_PRIORITY, RELIABLE_ORDERED, 0);
}

// The count comes first as 16 bits, then for each custom colour its id and four bytes, alpha last.
void Net_SendColourList(CPlayerPool* player) {
  if (!Ready(player)) return;
  CNetWriter list;
  list.CompactU16((uint16_t)g_CustomColours.Count());
  g_CustomColours.ForEach([&](const CCustomColour* c) {
    list.CompactU16(c->GetID());
    for (uint8_t value : {c->m_ucRed, c->m_ucGreen, c->m_ucBlue, c->m_ucAlpha}) list.CompressedU8(value);
  });
  SendList(player, 17, list);
}

void Net_SendSpawnClassList(CPlayerPool* player) {
  if (!Ready(player)) return;
  CNetWriter list;
  list.CompressedU8((uint8_t)g_SpawnClasses.Count());
  g_SpawnClasses.ForEach([&](const CSpawnClass* c) {
    list.CompressedU8(c->GetID());
    for (uint8_t value : {c->m_ucSkin, c->m_ucTeam, c->m_ucColour, c->m_ucSpawnScreen}) list.CompressedU8(value);
    list.Vector(c->m_vecPosition);
    list.F32(c->m_fAngle);
    for (uint8_t slot = 0; slot < MAX_SPAWNCLASS_WEAPONS; slot++) {
      bool held = c->m_ucWeapons[slot] != 0;
      // Each slot writes its bit, even an empty one, so the reader knows the slot from its
      // position. Weapon 0 means empty: the loop goes on only after the 0 bit is written, and no
      // weapon or ammo follows.
      list.Bit(held);
      if (!held) continue;
      list.CompressedU8(c->m_ucWeapons[slot]);
      list.CompactU32(c->m_uiAmmo[slot]);
    }
  });
  SendList(player, 18, list);
}

void Net_SendSpawnScreenList(CPlayerPool* player) {
  if (!Ready(player)) return;
  CNetWriter list;
  list.CompressedU8((uint8_t)g_SpawnScreens.Count());
  // Uses the same record writer as the single update 127/52, so the two formats cannot drift
  // apart.
  g_SpawnScreens.ForEach([&](const CSpawnScreen* s) { Net_WriteSpawnScreenRecord(list, *s); });
  SendList(player, 19, list);
}

void Net_SendPlayerList(CPlayerPool* player) {
  if (!Ready(player)) return;
  // The requester is not in his own list, so with three players the count is 2. The test for 0
  // keeps the unsigned subtraction from wrapping to 4294967295.
  uint32_t others = Pool_GetPlayerCount() > 0 ? Pool_GetPlayerCount() - 1 : 0;
  CNetWriter list;
  list.CompressedU8((uint8_t)others);
  uint32_t written = 0;
  for (uint32_t slot = 0; slot < MAX_PLAYERS && written < others; slot++) {
    const CPlayerPool* other = Pool_GetPlayer(slot);
    // The requester and empty slots are skipped before written is raised, so they do not use up a
    // place in the count.
    if (!other || other == player) continue;
    WritePlayer(list, *other);
    written++;
  }
  SendList(player, 20, list);
}

void Net_SendVehicleList(CPlayerPool* player) {
  if (!Ready(player)) return;
  uint8_t id = player->GetID();
  CNetWriter list;
  {
    // One lock covers the count, the records and the marks. Pool changes take the same lock, so no
    // vehicle can appear or vanish between the count and the last record. The block ends before
    // SendList, so compressing and sending do not hold up the streamer.
    CMutexLock lock(g_StreamerLock);
    list.CompactU16((uint16_t)Pool_GetVehicleCount());
    g_Vehicles.ForEach([&](CVehiclePool* v) {
      WriteVehicle(list, *v);
      // Both marks are per player: after the list he knows the vehicle, but it counts as not
      // streamed in for him.
      v->SetStreamedIn(id, false);
      v->SetKnownTo(id, true);
    });
  }
  SendList(player, 21, list);
}

void Net_SendObjectList(CPlayerPool* player) {
  if (!Ready(player)) return;
  CNetWriter list;
  list.CompactU16((uint16_t)g_Objects.Count());
  g_Objects.ForEach([&](const CObjectPool* o) {
    // The position goes through ScaledVector and the rotation through Vector; the two encodings
    // must be read with their own counterparts. No per-player marks are set for objects here.
    list.CompactU16(o->GetID());
    list.CompactI32((int32_t)o->m_uiModel);
    list.ScaledVector(o->m_vecPosition);
    list.Vector(o->m_vecRotation);
    list.CompressedU8(o->m_ucVirtualWorld);
  });
  SendList(player, 22, list);
}

void Net_SendPickupList(CPlayerPool* player) {
  if (!Ready(player)) return;
  uint8_t id = player->GetID();
  CNetWriter list;
  {
    // Held from the count to the last mark, as for the vehicles, and released before the list is
    // compressed.
    CMutexLock lock(g_StreamerLock);
    list.CompactU16((uint16_t)g_Pickups.Count());
    g_Pickups.ForEach([&](CPickupPool* p) {
      list.CompactU16(p->GetID());
      list.CompactI32((int32_t)p->m_uiModel);
      list.ScaledVector(p->m_vecPosition);
      // A taken pickup stays in the list and is flagged with this bit, so the count covers both
      // kinds.
      list.Bit((p->m_ucFlags & PICKUPFLAG_TAKEN) != 0);
      list.CompressedU8(p->m_ucVirtualWorld);
      p->SetKnownTo(id, true);
      p->SetStreamedIn(id, false);
    });
  }
  SendList(player, 23, list);
}

void Net_SendCheckpointList(CPlayerPool* player) {
  if (!Ready(player)) return;
  uint8_t id = player->GetID();
  CNetWriter list;
  {
    CMutexLock lock(g_StreamerLock);
    list.CompactU16((uint16_t)g_Checkpoints.Count());
    g_Checkpoints.ForEach([&](CCheckpointPool* c) {
      list.CompressedU16(c->GetID());
      list.Vector(c->m_vecPosition);
      list.F32(c->m_fRadius);
      list.CompressedU8(c->m_ucType);
      // Checkpoint colours go out as three 32-bit values where spheres send three bytes, so the
      // two records cannot share one reader although their fields are much alike.
      list.CompressedU32((uint32_t)c->m_Colour.r);
      list.CompressedU32((uint32_t)c->m_Colour.g);
      list.CompressedU32((uint32_t)c->m_Colour.b);
      list.CompressedU8(0);  // a byte of the record that nothing sets
      list.CompressedU8(c->m_ucVirtualWorld);
      // The tables are indexed directly by the requester's player id, and only his entries change.
      c->m_ucKnownTo[id] = 1;
      c->m_ucStreamedIn[id] = 0;
    });
  }
  SendList(player, 24, list);
}

void Net_SendSphereList(CPlayerPool* player) {
  if (!Ready(player)) return;
  uint8_t id = player->GetID();
  CNetWriter list;
  {
    CMutexLock lock(g_StreamerLock);
    list.CompactU16((uint16_t)g_Spheres.Count());
    g_Spheres.ForEach([&](CSpherePool* s) {
      // The id is written with CompressedU16, as for checkpoints, and not with the CompactU16 used
      // for vehicles, objects and pickups.
      list.CompressedU16(s->GetID());
      list.Vector(s->m_vecPosition);
      list.F32(s->m_fRadius);
      list.CompressedU8(s->m_ucType);
      list.CompressedU8((uint8_t)s->m_Colour.r);
      list.CompressedU8((uint8_t)s->m_Colour.g);
      list.CompressedU8((uint8_t)s->m_Colour.b);
      list.CompressedU8(s->m_ucVirtualWorld);
      s->m_ucKnownTo[id] = 1;
      s->m_ucStreamedIn[id] = 0;
    });
  }
  SendList(player, 25, list);
}

void Net_SendBlipList(CPlayerPool* player) {
  if (!Ready(player)) return;
  CNetWriter list;
  list.CompactU16((uint16_t)g_Blips.Count());
  g_Blips.ForEach([&](const CRadarPool* b) {
    list.CompressedU8(b->GetID());
    // The wider fields are cut to their low byte: a value of 256 would arrive as 0.
    list.CompressedU8((uint8_t)b->m_uiSpareValue);
    list.CompressedU8(b->m_ucSpareByte);
    list.CompressedU8(b->m_ucSize);
    list.CompressedU8((uint8_t)b->m_uiDisplayType);
    list.CompressedU8((uint8_t)b->m_uiIcon);
    list.CompactU16(b->m_usColour);
    list.Vector(b->m_vecPosition);
  });
  SendList(player, 26, list);
}

void Net_SendWeaponList(CPlayerPool* player) {
  if (!Ready(player)) return;
  CNetWriter list;
  list.CompressedU8(g_ucWeaponInfoCount);
  uint32_t written = 0;
  // Record numbers may have gaps, so empty ones are skipped without being counted. The loop ends
  // once the announced number of records is written or the table is exhausted.
  for (uint8_t number = 0; number < MAX_WEAPON_INFOS && written < g_ucWeaponInfoCount; number++) {
    const CWeaponInfo* weapon = Data_GetWeaponInfo(number);
    if (!weapon) continue;
    Net_WriteWeaponRecord(list, *weapon);
    written++;
  }
  SendList(player, 27, list);
}

// Each record is a message of its own, with no count or end mark. Ordered delivery keeps the
// custom records ahead of the default ones.
void Net_SendHandlingList(CPlayerPool* player) {
  if (!Ready(player)) return;
  auto send = [&](uint16_t id, const CHandlingData& record) {
    CNetWriter message(MSG_SERVER, 28);
    WriteHandling(message, id, record);
    Net_SendToPlayer(message, player, HIGH_PRIORITY, RELIABLE_ORDERED, 0);
  };
  uint32_t sent = 0;
  // The custom records, looked up by vehicle id; the walk stops as soon as all of them have been
  // found.
  for (uint32_t id = 0; id < MAX_VEHICLES && sent < g_usCustomHandlingCount; id++) {
    if (const CHandlingData* record = Data_GetHandling((uint16_t)id)) {
      send((uint16_t)id, *record);
      sent++;
    }
  }
  // The second loop has its own limit, so the counter starts again. Without this, five custom and
  // three default records would send no default record, since 5 is not below 3.
  sent = 0;
  for (uint16_t model = 0; model < kHandlingModels && sent < g_usDefaultHandlingCount; model++) {
    if (const CHandlingData* record = Data_GetModelHandling(model)) {
      send(model, *record);
      sent++;
    }
  }
}

// Three bytes per unit after the count; the id is narrowed to 8 bits like the other two.
void Net_SendTrainList(CPlayerPool* player) {
  if (!Ready(player)) return;
  CNetWriter list;
  list.CompressedU8((uint8_t)Pool_GetTrainCount());
  g_Trains.ForEach([&](const CTrainPool* t) {
    list.CompressedU8((uint8_t)t->GetID());
    list.CompressedU8(t->m_ucIndex);
    list.CompressedU8(t->m_ucLine);
  });
  SendList(player, 29, list);
}
