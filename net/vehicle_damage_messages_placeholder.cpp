// Placeholder until the vehicle-family senders exist: without a peer a sender
// sends nothing.
#include "net/vehicle_damage_messages.h"

void Net_SendVehicleWheelStatus(CVehiclePool*, uint8_t) {}
void Net_SendVehicleDoorState(CVehiclePool*, uint8_t) {}
void Net_SendVehiclePanelState(CVehiclePool*, uint8_t) {}
