// Placeholder until the vehicle-family senders exist: without a peer a sender
// sends nothing.
#include "net/vehicle_messages.h"

void Net_SendVehicleWreckedToOthers(CPlayerPool*, CVehiclePool*) {}
void Net_SendVehicleRespawn(CVehiclePool*) {}
void Net_SendTrainCreate(const CTrainPool*) {}
void Net_SendTrainDelete(const CTrainPool*) {}
