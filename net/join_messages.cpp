// The acceptance messages of a join: what the client needs to run the world
// and how many lists and records to expect. Each reflects the settings and
// pools at the moment it is built; counts wider than their field travel as
// their low bits.
#include "net/join_messages.h"

#include <time.h>

#include "core/settings.h"
#include "GetTime.h"
#include "net/framing.h"
#include "net/network.h"
#include "script/script_data.h"
#include "world/blip.h"
#include "world/bridge.h"
#include "world/car_colours.h"
#include "world/checkpoint.h"
#include "world/handling_data.h"
#include "world/object.h"
#include "world/pickup.h"
#include "world/player.h"
#include "world/resource_files.h"
#include "world/spawn_class.h"
#include "world/sphere.h"
#include "world/surface_data.h"
#include "world/train.h"
#include "world/vehicle.h"
#include "world/weapon_data.h"

// Builds five server-family messages, each addressed to one player, from the global settings,
// pools and tables. Each sender first returns if the network has no peer or there is no player,
// then fills a local CNetWriter and hands it to Net_SendToPlayer. The fields carry no tags, so the
// order and encoding of the writes are the wire format, and the receiver must read them in exactly
// that sequence. Net_SendSwitches reads the switch array below, which starts out all zero.
uint8_t g_ucWorldSwitches[8] = {};

namespace {

// The switches in the order of their player-message sub-ids 64..71.
const uint8_t kSwitchBySubId[8] = {0, 3, 5, 1, 2, 4, 6, 7};

// The surfaces whose traction the table carries, in order.
const uint8_t kTableSurfaces[15] = {0, 5, 6, 10, 11, 12, 15, 16, 17, 18, 20, 21, 22, 23, 24};

}  // namespace

void Net_SendServerInfo(const CPlayerPool* player) {
  if (!player || !Net_IsRunning()) return;
  const CServerSettings& s = g_ServerSettings;
  // The time stamp puts 9 bytes in front, so family 127 sits at byte 9 and sub-id 4 at byte 10.
  CNetWriter message(MSG_SERVER, 4, true);
  message.String(s.m_szServerName, 128);
  message.String(s.m_szOwner, 50);
  message.CompressedU8(s.m_ucMaxPlayers);
  message.CompressedU8(s.m_ucWeather);
  message.CompressedU8(s.m_ucHour);
  message.CompressedU8(s.m_ucMinute);
  message.F32(s.m_fGravity);
  message.F32(s.m_fGameSpeed);
  message.U8(s.m_ucIslands);
  message.CompactU16(s.m_usSyncRadius);
  message.CompactU16(s.m_usStreamRadius);
  message.CompactU16(s.m_usSyncMinInterval);
  message.CompactU16(s.m_usSyncFullInterval);
  message.Vector(s.m_vecBoundsUpper);
  message.Vector(s.m_vecBoundsLower);
  // This constant bit still has to be written, because without it the three flags after it would
  // each be read one position early.
  message.Bit(false);  // the clock keeps no seconds
  message.Bit(s.m_bTimeLock != 0);
  message.Bit(s.m_bFriendlyFire != 0);
  message.Bit(g_BridgeState.ucState == 2);
  Net_SendToPlayer(message, player, MEDIUM_PRIORITY, RELIABLE, 0);
}

void Net_SendSwitches(const CPlayerPool* player) {
  if (!player || !Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 6, true);
  // The bits go out in sub-id order, not storage order: the second bit written is
  // g_ucWorldSwitches[3] and the third is g_ucWorldSwitches[5].
  for (uint8_t index : kSwitchBySubId) message.Bit(g_ucWorldSwitches[index] != 0);
  Net_SendToPlayer(message, player, MEDIUM_PRIORITY, RELIABLE, 0);
}

void Net_SendJoinAccepted(const CPlayerPool* player) {
  if (!player || !Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 1);
  message.CompressedU8(player->GetID());
  message.U32((uint32_t)time(nullptr));
  // GetTime counts milliseconds, and only its low 32 bits travel, so the value wraps about every
  // 49.7 days.
  message.CompactU32((uint32_t)RakNet::GetTime());
  message.String(player->m_szColouredName, 128);
  Net_SendToPlayer(message, player, HIGH_PRIORITY, RELIABLE, 0);
}

void Net_SendWorldCounts(const CPlayerPool* player) {
  if (!player || !Net_IsRunning()) return;
  uint32_t players = Pool_GetPlayerCount();
  // Three separate counts share one field; the sum is formed in 32 bits and cut to 16 only when
  // written.
  uint32_t clientFiles = Pool_CountAvailableSounds() + g_ClientScripts.Count() + Pool_CountAvailableSprites();
  CNetWriter message(MSG_SERVER, 16);
  message.CompressedU8((uint8_t)g_SpawnClasses.Count());
  message.CompressedU8((uint8_t)g_SpawnScreens.Count());
  // One is taken off the player count. The guard keeps 0 at 0, since 0 - 1 would wrap and travel
  // as 255.
  message.CompressedU8((uint8_t)(players ? players - 1 : 0));
  message.CompactU16((uint16_t)Pool_GetVehicleCount());
  message.CompactU16((uint16_t)g_Objects.Count());
  message.CompactU16((uint16_t)g_Pickups.Count());
  message.CompactU16((uint16_t)g_Checkpoints.Count());
  message.CompactU16((uint16_t)g_Spheres.Count());
  message.CompressedU8((uint8_t)g_Blips.Count());
  message.CompactU16((uint16_t)(g_CustomColours.Count() + g_uiCarPaletteCount));
  message.CompactU32(Script_GetDataCount());
  message.CompressedU8(g_ucWeaponInfoCount);
  message.CompactU16((uint16_t)(g_usCustomHandlingCount + g_usDefaultHandlingCount));
  message.CompactU16((uint16_t)clientFiles);
  message.CompressedU8((uint8_t)Pool_GetTrainCount());
  // Sent ordered on channel 0, unlike the other four messages, which are only reliable and may
  // arrive in a different order than they were sent.
  Net_SendToPlayer(message, player, HIGH_PRIORITY, RELIABLE_ORDERED, 0);
}

void Net_SendSurfaceTractionTable(uint8_t playerId) {
  if (!Net_IsRunning()) return;
  CPlayerPool* player = Pool_GetPlayer(playerId);
  if (!player) return;
  CNetWriter message(MSG_SERVER, 53);
  // Only the values travel, so position identifies the surface: the third float belongs to surface
  // 6.
  for (uint8_t surface : kTableSurfaces) message.F32(Data_GetSurfaceTraction(surface));
  Net_SendToPlayer(message, player, HIGH_PRIORITY, RELIABLE, 0);
}
