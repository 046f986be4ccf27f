// Senders of the vehicle damage messages: the new state of one wheel, door
// or panel, to every connected player.
#ifndef NET_VEHICLE_DAMAGE_MESSAGES_H
#define NET_VEHICLE_DAMAGE_MESSAGES_H

#include <stdint.h>

class CVehiclePool;

void Net_SendVehicleWheelStatus(CVehiclePool* vehicle, uint8_t wheel);
void Net_SendVehicleDoorState(CVehiclePool* vehicle, uint8_t door);
void Net_SendVehiclePanelState(CVehiclePool* vehicle, uint8_t panel);

#endif
