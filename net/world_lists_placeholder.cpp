// Placeholder until the world lists are built on the pools they describe:
// every list request is answered with nothing.
#include "net/world_lists.h"

void Net_SendScriptDataList(CPlayerPool*) {}
void Net_SendColourList(CPlayerPool*) {}
void Net_SendSpawnClassList(CPlayerPool*) {}
void Net_SendSpawnScreenList(CPlayerPool*) {}
void Net_SendPlayerList(CPlayerPool*) {}
void Net_SendVehicleList(CPlayerPool*) {}
void Net_SendObjectList(CPlayerPool*) {}
void Net_SendPickupList(CPlayerPool*) {}
void Net_SendCheckpointList(CPlayerPool*) {}
void Net_SendSphereList(CPlayerPool*) {}
void Net_SendBlipList(CPlayerPool*) {}
void Net_SendWeaponList(CPlayerPool*) {}
void Net_SendHandlingList(CPlayerPool*) {}
void Net_SendTrainList(CPlayerPool*) {}
