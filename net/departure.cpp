// The steps every departure shares: the others are told, a joined player
// raises onPlayerPart, his vehicles are released and he is taken out of his
// seat, then he leaves the pool. Vehicle links are resolved through the
// pools, so a vehicle removed meanwhile is simply not there.
#include "GetTime.h"
#include "net/network.h"
#include "net/server_handlers.h"
#include "net/server_messages.h"
#include "net/vehicle_messages.h"
#include "script/events.h"
#include "world/player.h"
#include "world/vehicle.h"

void Net_RemovePlayer(CPlayerPool* player, uint8_t reason) {
  if (!player) return;
  Net_SendPlayerLeft(player, reason);
  if (player->m_bJoined) {
    Script_BeginEvent("onPlayerPart");
    Script_PushPlayer(player);
    Script_PushInteger(reason);
    Script_CallEvent();
  }
  player->ReleaseVehicle();
  Net_EjectPlayerFromVehicle(player);
  Pool_DeletePlayer(player);
}

void Net_EjectPlayerFromVehicle(CPlayerPool* player) {
  if (!player) return;
  IVehiclePoolInterface* vehicle = player->GetVehicle();
  if (!vehicle) vehicle = player->GetEnteringVehicle();
  if (!vehicle) return;
  // A script event below may remove the vehicle from its pool; our reference
  // keeps it alive until we are done with it.
  CVehiclePool* car = Pool_AsVehicle(vehicle);
  if (car) car->Grab();
  bool emptied = false;
  if (player->m_ucPassenger) {
    vehicle->SetSeatOccupant(player->m_ucSeat, SEAT_EMPTY);
    player->m_ucSeat = 0;
    player->m_ucPassenger = 0;
    emptied = vehicle->GetPassengerCount() == 0 && vehicle->GetDriver() == SEAT_EMPTY;
  } else if (vehicle->GetDriver() == player->GetID()) {
    vehicle->SetDriver(SEAT_EMPTY);
    if (vehicle->GetPassengerCount() == 0) {
      if (car && vehicle->GetHealth() <= VEHICLE_WRECK_HEALTH && !vehicle->IsWrecked()) {
        Script_BeginEvent("onVehicleWrecked");
        Script_PushVehicle(car);
        Script_CallEvent();
        Net_SendVehicleWreckedToOthers(player, car);
        vehicle->SetWreckTime(RakNet::GetTime());
        vehicle->SetWrecked(true);
      }
      emptied = true;
    }
  }
  if (emptied) {
    vehicle->SetOccupied(false);
    vehicle->SetLastUsedTime(RakNet::GetTime());
    vehicle->SetUsed(true);
  }
  vehicle->SetEntryPending(false);
  // The links go after the seats: clearing the current vehicle first would
  // free the driver's seat before the wreck rule could see who drove.
  player->SetVehicle(nullptr);
  player->SetEnteringVehicle(nullptr);
  if (car) {
    Script_BeginEvent("onPlayerExitedVehicle");
    Script_PushPlayer(player);
    Script_PushVehicle(car);
    Script_CallEvent();
    car->Drop();
  }
}
