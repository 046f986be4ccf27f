// The player record, the player pool and its lookups, the departure clean-up
// of a player's vehicles, and what a departing player leaves behind in every
// other entity. Links to vehicles are ids resolved through the pools.
#include "world/player.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "core/server.h"
#include "core/util_string.h"
#include "GetTime.h"
#include "net/vehicle_messages.h"
#include "script/events.h"
#include "script/timers.h"
#include "world/name_tables.h"
#include "world/player_traces.h"
#include "world/spawn_class.h"
#include "world/train.h"
#include "world/vehicle.h"
#include "world/world_utilities.h"

CPlayerTable g_Players;
static CList<CPlayerPool*> g_ConnectedPlayers;

static const char kDefaultName[] = "Player";

// The settings cap max_players at the core's slot count: it must be the pool's.
static_assert(SERVER_PLAYER_SLOTS == MAX_PLAYERS, "max_players' cap and the player pool differ");

// How many links of player records (in the pool or still held) name each
// vehicle and train slot. Every write of a link goes through SetLink, so a
// remove or respawn walks the players only for a slot some link names.
static uint32_t g_uiLinksToVehicle[MAX_VEHICLES];
static uint32_t g_uiLinksToTrain[MAX_TRAINS];

static uint32_t* LinkCount(const CVehicleLink& link) {
  if (link.ucType == VEHICLETYPE_VEHICLE && link.usId < MAX_VEHICLES) return &g_uiLinksToVehicle[link.usId];
  if (link.ucType == VEHICLETYPE_TRAIN && link.usId < MAX_TRAINS) return &g_uiLinksToTrain[link.usId];
  return nullptr;
}

void CPlayerPool::SetLink(CVehicleLink& field, const CVehicleLink& to) {
  if (uint32_t* count = LinkCount(field)) --*count;
  field = to;
  if (uint32_t* count = LinkCount(field)) ++*count;
}

void Pool_ForgetVehicleLinks(const CVehicleLink& link) {
  const CVehicleLink vehicle = link;  // the walk clears the links it may alias
  const uint32_t* count = LinkCount(vehicle);
  if (!count || *count == 0) return;
  g_Players.ForEach([&vehicle](CPlayerPool* player) {
    if (player->LinksTo(vehicle)) player->ForgetVehicle(vehicle);
  });
}

CPlayerPool::CPlayerPool(uint8_t id) : m_ucId(id) {
  Util_StrCopy(m_szAddress, "0.0.0.0", sizeof(m_szAddress));
  m_szName = static_cast<char*>(malloc(sizeof(kDefaultName)));
  if (m_szName) memcpy(m_szName, kDefaultName, sizeof(kDefaultName));
}

bool CPlayerPool::SetName(const char* szName) {
  if (!szName) return false;
  size_t length = strlen(szName);
  if (length > MAX_PLAYER_NAME) return false;
  char* copy = static_cast<char*>(realloc(m_szName, length + 1));
  if (!copy) return false;
  memcpy(copy, szName, length + 1);
  m_szName = copy;
  return true;
}

// Marks a vehicle or train that its last occupant left: the respawn check
// counts its idle time from now.
static void MarkEmptied(IVehiclePoolInterface* vehicle) {
  vehicle->SetOccupied(false);
  vehicle->SetLastUsedTime(RakNet::GetTime());
  vehicle->SetUsed(true);
}

// Frees every seat (the driver's included) that holds the player; the seat
// field is shared with a vehicle being entered, so the seats themselves are
// searched. Answers whether the player drove it.
static bool FreeSeatsOf(IVehiclePoolInterface* vehicle, uint8_t player) {
  bool drove = vehicle->GetDriver() == player;
  if (drove) vehicle->SetDriver(SEAT_EMPTY);
  for (uint8_t seat = 0; seat < MAX_VEHICLE_SEATS; ++seat)
    if (vehicle->GetSeatOccupant(seat) == player) vehicle->SetSeatOccupant(seat, SEAT_EMPTY);
  return drove;
}

void CPlayerPool::SetVehicle(const IVehiclePoolInterface* vehicle) {
  CVehicleLink link = CVehicleLink::To(vehicle);
  if (link == m_CurrentVehicle) return;
  // Switching (or leaving): the seat held in the old one is freed, so that no
  // seat keeps naming a player who sits elsewhere.
  if (IVehiclePoolInterface* old = GetVehicle()) {
    FreeSeatsOf(old, m_ucId);
    if (old->GetDriver() == SEAT_EMPTY && old->GetPassengerCount() == 0 && old->IsOccupied()) MarkEmptied(old);
  }
  SetLink(m_CurrentVehicle, link);
}

void CPlayerPool::SetEnteringVehicle(const IVehiclePoolInterface* vehicle) {
  SetLink(m_EnteringVehicle, CVehicleLink::To(vehicle));
}

void CPlayerPool::ForgetVehicle(const CVehicleLink& vehicle) {
  if (!vehicle.IsSet()) return;
  if (m_CurrentVehicle == vehicle) {
    SetLink(m_CurrentVehicle, CVehicleLink());
    m_ucPassenger = 0;
    // Seat and door are shared with a vehicle being entered: they stay while
    // the player still enters another one.
    if (!m_EnteringVehicle.IsSet() || m_EnteringVehicle == vehicle) {
      m_ucSeat = 0;
      m_ucDoor = DOOR_NONE;
    }
  }
  if (m_EnteringVehicle == vehicle) {
    SetLink(m_EnteringVehicle, CVehicleLink());
    m_ucDoor = DOOR_NONE;
  }
}

void CPlayerPool::ApplySpawnClass() {
  if (const CSpawnClass* spawnClass = Pool_GetSpawnClass(m_ucSpawnClass)) {
    m_vecPosition = spawnClass->m_vecPosition;
    m_fAngle = spawnClass->m_fAngle;
    m_usColour = spawnClass->m_ucColour;
    m_ucTeam = spawnClass->m_ucTeam;
    m_ucSkin = spawnClass->m_ucSkin;
  }
  m_ucIsland = Util_GetIslandFromPosition(m_vecPosition);
  m_ucFlags |= PLAYERFLAG_SPAWNED;
  m_ucHealth = 100;
  m_ucArmour = 0;
}

void CPlayerPool::AddTimer(CScriptTimer* timer) {
  if (timer) m_Timers.PushBack(timer);
}

void CPlayerPool::RemoveTimer(CScriptTimer* timer) { m_Timers.Remove(timer); }

// Wrecks a vehicle left behind at or below the wreck health. The vehicle is
// held across the event, whose handler may remove it.
static void WreckLeftVehicle(CPlayerPool* player, CVehiclePool* vehicle) {
  if (vehicle->GetHealth() > VEHICLE_WRECK_HEALTH || vehicle->IsWrecked()) return;
  vehicle->Grab();
  Script_BeginEvent("onVehicleWrecked");
  Script_PushVehicle(vehicle);
  Script_CallEvent();
  if (Pool_GetVehicle(vehicle->GetID()) == vehicle) {
    Net_SendVehicleWreckedToOthers(player, vehicle);
    vehicle->SetWreckTime(RakNet::GetTime());
    vehicle->SetWrecked(true);
  }
  vehicle->Drop();
}

void CPlayerPool::ReleaseVehicle() {
  // A script handler below may remove this player; hold it to the end.
  Grab();

  IVehiclePoolInterface* current = GetVehicle();
  CVehiclePool* currentVehicle = Pool_AsVehicle(current);
  if (currentVehicle && (current->GetDriver() == m_ucId || current->GetPassengerCount() == 1))
    WreckLeftVehicle(this, currentVehicle);

  IVehiclePoolInterface* entering = GetEnteringVehicle();
  if (entering) {
    const uint8_t door = m_ucDoor;
    bool emptied = false;
    if (door == DOOR_DRIVER) {
      // Only our own reservation (or our own driving) is released.
      uint8_t driver = entering->GetDriver();
      if (driver == SEAT_RESERVED || driver == m_ucId) entering->SetDriver(SEAT_EMPTY);
      if (entering->GetPassengerCount() == 0) {
        if (CVehiclePool* vehicle = Pool_AsVehicle(entering)) {
          WreckLeftVehicle(this, vehicle);
          entering = GetEnteringVehicle();
        }
        emptied = true;
      }
    } else {
      uint8_t occupant = entering->GetSeatOccupant(m_ucSeat);
      if (occupant == SEAT_RESERVED || occupant == m_ucId) entering->SetSeatOccupant(m_ucSeat, SEAT_EMPTY);
      m_ucSeat = 0;
      m_ucPassenger = 0;
      emptied = entering->GetPassengerCount() == 0 && entering->GetDriver() == SEAT_EMPTY;
    }
    if (entering) {
      if (emptied) MarkEmptied(entering);
      entering->SetEntryPending(false);
      if (CVehiclePool* vehicle = Pool_AsVehicle(entering)) {
        vehicle->Grab();
        Script_BeginEvent("onPlayerFailedVehicleEntry");
        Script_PushPlayer(this);
        Script_PushVehicle(vehicle);
        Script_PushInteger(Util_GetSeatFromDoor(door));
        Script_CallEvent();
        vehicle->Drop();
      }
    }
    SetLink(m_EnteringVehicle, CVehicleLink());
    m_ucDoor = 0;
  }

  Drop();
}

// Takes the player out of the vehicle or train it sits in, and releases a
// seat it still holds reserved. Only seats that hold this player (or its
// reservation) are touched.
void CPlayerPool::LeaveVehicles() {
  IVehiclePoolInterface* current = GetVehicle();
  if (current) {
    // A passenger leaves a vehicle that still has a driver as it is.
    bool drove = FreeSeatsOf(current, m_ucId);
    bool driverStays = !drove && current->GetDriver() != SEAT_EMPTY;
    if (!driverStays && current->GetPassengerCount() == 0) MarkEmptied(current);
  }
  SetLink(m_CurrentVehicle, CVehicleLink());

  IVehiclePoolInterface* entering = GetEnteringVehicle();
  if (entering) {
    if (m_ucDoor == DOOR_DRIVER) {
      if (entering->GetDriver() == SEAT_RESERVED) entering->SetDriver(SEAT_EMPTY);
    } else if (entering->GetSeatOccupant(m_ucSeat) == SEAT_RESERVED) {
      entering->SetSeatOccupant(m_ucSeat, SEAT_EMPTY);
    }
    entering->SetEntryPending(false);
  }
  SetLink(m_EnteringVehicle, CVehicleLink());
  m_ucPassenger = 0;
  m_ucSeat = 0;
  m_ucDoor = DOOR_NONE;
}

void CPlayerPool::Detach() {
  if (m_bDetached) return;
  m_bDetached = true;
  CMutexLock lock(g_StreamerLock);
  for (CList<CPlayerPool*>::Node* node = g_ConnectedPlayers.Head(); node; node = node->next)
    node->value->m_ucIgnored[m_ucId] = 0;
  g_Vehicles.ForEach([this](CVehiclePool* vehicle) { vehicle->ForgetPlayer(m_ucId); });
  Pool_ForgetPlayerInPickups(m_ucId);
  Pool_ForgetPlayerInCheckpoints(m_ucId);
  Pool_ForgetPlayerInSpheres(m_ucId);
  LeaveVehicles();
  Pool_DeleteClientCheckpointsOf(m_ucId);
  Pool_DeleteClientSpheresOf(m_ucId);
  Pool_DeleteClientBlipsOf(m_ucId);
}

CPlayerPool::~CPlayerPool() {
  Detach();
  SetLink(m_CurrentVehicle, CVehicleLink());
  SetLink(m_EnteringVehicle, CVehicleLink());
  // Each timer once, however often it names the player; the list is emptied
  // first, so a timer that removes itself from it finds nothing.
  CList<CScriptTimer*> timers;
  for (CList<CScriptTimer*>::Node* node = m_Timers.Head(); node; node = node->next) {
    bool seen = false;
    for (CList<CScriptTimer*>::Node* other = timers.Head(); other && !seen; other = other->next)
      seen = other->value == node->value;
    if (!seen) timers.PushBack(node->value);
  }
  m_Timers.Clear();
  for (CList<CScriptTimer*>::Node* node = timers.Head(); node; node = node->next) Timer_ForgetPlayer(node->value, this);
  free(m_szName);
  m_szName = nullptr;
}

CPlayerPool* Pool_NewPlayerAt(uint8_t slot) {
  if (slot >= MAX_PLAYERS) return nullptr;
  CMutexLock lock(g_StreamerLock);
  if (g_Players.Get(slot)) return nullptr;
  CPlayerPool* player = new (std::nothrow) CPlayerPool(slot);
  if (!player) return nullptr;
  if (!g_ConnectedPlayers.PushBack(player) || !g_Players.Insert(slot, player)) {
    g_ConnectedPlayers.Remove(player);
    player->Drop();
    return nullptr;
  }
  return player;
}

CPlayerPool* Pool_GetPlayer(uint32_t slot) { return g_Players.Get(slot); }

CPlayerPool* Pool_GetPlayerFromGUID(const RakNetGUID& guid) { return g_Players.Get(guid.systemIndex); }

CPlayerPool* Pool_FindPlayerByName(const char* szName) {
  if (!szName) return nullptr;
  for (CList<CPlayerPool*>::Node* node = g_ConnectedPlayers.Head(); node; node = node->next)
    if (Util_StrEqual(node->value->GetName(), szName)) return node->value;
  return nullptr;
}

CPlayerPool* Pool_FindPlayerByPartialName(const char* szPart) {
  if (!szPart) return nullptr;
  for (CList<CPlayerPool*>::Node* node = g_ConnectedPlayers.Head(); node; node = node->next)
    if (Util_ContainsNoCase(node->value->GetName(), szPart)) return node->value;
  return nullptr;
}

bool Pool_DeletePlayer(CPlayerPool* player) {
  if (!player) return false;
  // The pool's reference moves to this call until the scripts have been told.
  player->Grab();
  {
    CMutexLock lock(g_StreamerLock);
    if (!g_Players.Remove(player->GetID(), player)) {
      player->Drop();
      return false;
    }
    g_ConnectedPlayers.Remove(player);
  }
  // Outside the streamer lock: the notice takes the script lock.
  Script_DropPlayerEntities(player);
  player->Detach();
  player->Drop();
  return true;
}

bool Pool_DeletePlayerById(uint32_t slot) { return Pool_DeletePlayer(Pool_GetPlayer(slot)); }
bool Pool_DeletePlayerByGUID(const RakNetGUID& guid) { return Pool_DeletePlayer(Pool_GetPlayerFromGUID(guid)); }
bool Pool_DeletePlayerByPartialName(const char* szPart) {
  return Pool_DeletePlayer(Pool_FindPlayerByPartialName(szPart));
}

void Pool_DeleteAllPlayers() {
  CMutexLock lock(g_StreamerLock);
  while (CList<CPlayerPool*>::Node* node = g_ConnectedPlayers.Head()) {
    CPlayerPool* player = node->value;
    g_ConnectedPlayers.RemoveNode(node);
    g_Players.Remove(player->GetID(), player);
  }
  g_Players.Clear();
}

uint32_t Pool_GetPlayerCount() { return g_Players.Count(); }
const CList<CPlayerPool*>& Pool_GetConnectedPlayers() { return g_ConnectedPlayers; }
