// CPlayerPool is one connected player (the name names a single player); the
// player pool is a slot table of 128 indexed by the connection's system index,
// plus the list of connected players in join order. Also here: the departure
// clean-up of a player's vehicle and what a player's destruction clears in
// every other entity.
#ifndef WORLD_PLAYER_H
#define WORLD_PLAYER_H

#include <stdint.h>

#include "core/list.h"
#include "core/vector.h"
#include "RakNetTypes.h"
#include "world/ref_counter.h"
#include "world/slot_table.h"
#include "world/vehicle_interface.h"

class CScriptTimer;

constexpr uint32_t MAX_PLAYERS = 128;
// A player name holds at most this many characters.
constexpr uint32_t MAX_PLAYER_NAME = 62;

// Player flag bits.
enum : uint8_t {
  PLAYERFLAG_FROZEN = 1 << 0,
  PLAYERFLAG_SPAWNED = 1 << 1,
  PLAYERFLAG_PINGLIST_MODE = 1 << 4,
};

// Door numbers of the enter messages.
constexpr uint8_t DOOR_DRIVER = 15;
constexpr uint8_t DOOR_NONE = 127;

// Health at or below which a vehicle left by its last occupant is wrecked.
constexpr float VEHICLE_WRECK_HEALTH = 250.0f;

class CPlayerPool : public IRefCounter {
 public:
  explicit CPlayerPool(uint8_t id);

  uint8_t GetID() const { return m_ucId; }
  const char* GetName() const { return m_szName ? m_szName : ""; }
  // False (name unchanged) for a null text, 63 characters or more, or no memory.
  bool SetName(const char* szName);

  // The vehicle or train the player sits in, and the one whose seat the
  // player has reserved while entering; null when none (links are resolved
  // through the pools, so they never dangle).
  IVehiclePoolInterface* GetVehicle() const { return Pool_ResolveLink(m_CurrentVehicle); }
  IVehiclePoolInterface* GetEnteringVehicle() const { return Pool_ResolveLink(m_EnteringVehicle); }
  // A new current vehicle (or none) frees the seat the player held in the
  // old one; the old one, left empty, becomes unoccupied and used.
  void SetVehicle(const IVehiclePoolInterface* vehicle);
  void SetEnteringVehicle(const IVehiclePoolInterface* vehicle);
  const CVehicleLink& GetVehicleLink() const { return m_CurrentVehicle; }
  const CVehicleLink& GetEnteringLink() const { return m_EnteringVehicle; }

  // The spawn class's position, angle, colour, team and skin (when the class
  // exists), then island from the position, spawned, health 100, armour 0.
  void ApplySpawnClass();
  // The departure clean-up of the player's vehicles, before removal.
  void ReleaseVehicle();

  void AddTimer(CScriptTimer* timer);
  void RemoveTimer(CScriptTimer* timer);
  const CList<CScriptTimer*>& GetTimers() const { return m_Timers; }

  // Drops every link to this vehicle or train (current and entering),
  // leaving the player outside it. Used when it is removed or respawned.
  void ForgetVehicle(const CVehicleLink& vehicle);
  bool LinksTo(const CVehicleLink& vehicle) const {
    return m_CurrentVehicle == vehicle || m_EnteringVehicle == vehicle;
  }

  // Clears what the player leaves in other entities: ignored entries, stream
  // marks, its seat (a reservation included) and its client checkpoints,
  // spheres and blips. Run when it leaves the pool, so that a record a script
  // still holds cannot touch a newcomer in the same slot later; the
  // destructor runs it too (once only).
  void Detach();

  RakNetGUID m_Guid;
  SystemAddress m_Address;
  char m_szAddress[16];
  char m_szColouredName[129] = {};
  char m_szQNID[64] = {};
  uint8_t m_bJoined = 0;
  int16_t m_sPing = -1;
  uint16_t m_usDownloadSet = 0;
  Vector3 m_vecPosition;
  Vector3 m_vecVelocity;
  Vector3 m_vecBoundaryMax{2500.0f, 2500.0f, 2500.0f};
  Vector3 m_vecBoundaryMin{-2500.0f, -2500.0f, -2500.0f};
  float m_fAngle = 0.0f;
  uint8_t m_ucVirtualWorld = 0;
  uint8_t m_ucHealth = 100;
  uint8_t m_ucArmour = 0;
  uint8_t m_ucIsland = 255;
  uint8_t m_ucTeam = 255;
  uint32_t m_uiClientValue = 0;
  int32_t m_iScore = 0;
  int32_t m_iCash = 0;
  uint32_t m_uiKills = 0;
  uint32_t m_uiDeaths = 0;
  uint8_t m_ucSkin = 0;
  uint8_t m_ucSpawnClass = 0;
  uint8_t m_ucWeapon = 0;
  uint8_t m_ucWeaponState = 0;
  uint32_t m_uiWeaponAmmo = 0;
  uint8_t m_ucFlags = 0;
  uint64_t m_ullLastPingListTime = 0;
  uint8_t m_ucPassenger = 0;
  uint8_t m_ucSeat = 0;
  uint8_t m_ucDoor = DOOR_NONE;
  uint8_t m_ucMarker = 2;
  uint8_t m_ucMarkerScale = 2;
  uint8_t m_ucMarkerSprite = 0;
  uint16_t m_usColour = 0;
  uint8_t m_ucNametag = 1;
  Colour m_NametagColour{255, 255, 255, 255};
  uint16_t m_usKeys = 0;
  // Valid only while one of the player's aim messages is being relayed.
  const void* m_pAimData = nullptr;
  uint8_t m_ucOnFootState = 0;
  uint8_t m_bMuted = 0;
  // Entry p not 0: this player does not receive the chat of player p.
  uint8_t m_ucIgnored[MAX_PLAYERS] = {};
  uint8_t m_ucDrunk = 0;
  uint8_t m_ucWantedLevel = 0;
  uint8_t m_bImmune = 0;
  uint8_t m_ucAlpha = 255;
  uint8_t m_ucSwitchBits = 0;
  uint32_t m_uiStreamedVehicles = 0;
  uint32_t m_uiStreamedPickups = 0;
  uint32_t m_uiStreamedCheckpoints = 0;
  uint32_t m_uiStreamedSpheres = 0;
  // Per receiver: when this player's sync was last relayed to it.
  uint64_t m_ullLastSyncSent[MAX_PLAYERS] = {};
  uint64_t m_ullJoinTime = 0;

 protected:
  ~CPlayerPool() override;

 private:
  void LeaveVehicles();
  // The one writer of the two links: keeps the per-slot link counts.
  void SetLink(CVehicleLink& field, const CVehicleLink& to);

  uint8_t m_ucId;
  bool m_bDetached = false;
  char* m_szName = nullptr;
  CVehicleLink m_CurrentVehicle;
  CVehicleLink m_EnteringVehicle;
  CList<CScriptTimer*> m_Timers;
};

typedef CSlotTable<CPlayerPool, MAX_PLAYERS, false> CPlayerTable;
extern CPlayerTable g_Players;

// Drops every pool player's links (current and entering) to this vehicle or
// train; walks the pool only when some player record links to that slot.
void Pool_ForgetVehicleLinks(const CVehicleLink& vehicle);

// Creates the player in an empty slot and appends it to the connected list;
// null for a slot of 128 or more, a live slot, or no memory.
CPlayerPool* Pool_NewPlayerAt(uint8_t slot);
// The player in the slot, or null (any slot past 127 included).
CPlayerPool* Pool_GetPlayer(uint32_t slot);
// The player whose slot is the GUID's system index; null for an index past
// 127 (compared in full, so index 256 + k never aliases slot k).
CPlayerPool* Pool_GetPlayerFromGUID(const RakNetGUID& guid);
// First connected player whose name equals the text (case-sensitive).
CPlayerPool* Pool_FindPlayerByName(const char* szName);
// First connected player whose name contains the text, ignoring case; an
// empty text matches the first connected player.
CPlayerPool* Pool_FindPlayerByPartialName(const char* szPart);
// Removes the player from its slot and the connected list, asks the scripts
// to drop the player's client entities, then drops the pool's reference.
// False for null or a player that is not the one in its slot.
bool Pool_DeletePlayer(CPlayerPool* player);
bool Pool_DeletePlayerById(uint32_t slot);
bool Pool_DeletePlayerByGUID(const RakNetGUID& guid);
bool Pool_DeletePlayerByPartialName(const char* szPart);
uint32_t Pool_GetPlayerCount();
// Every live player in the order of creation.
const CList<CPlayerPool*>& Pool_GetConnectedPlayers();

#endif
