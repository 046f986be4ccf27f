// The join-time world lists (127/17-29) and the script data list (127/5).
// Each list goes to the requesting player alone.
#ifndef NET_WORLD_LISTS_H
#define NET_WORLD_LISTS_H

#include <stdint.h>

class CPlayerPool;

void Net_SendScriptDataList(CPlayerPool* player);
void Net_SendColourList(CPlayerPool* player);
void Net_SendSpawnClassList(CPlayerPool* player);
void Net_SendSpawnScreenList(CPlayerPool* player);
void Net_SendPlayerList(CPlayerPool* player);
void Net_SendVehicleList(CPlayerPool* player);
void Net_SendObjectList(CPlayerPool* player);
void Net_SendPickupList(CPlayerPool* player);
void Net_SendCheckpointList(CPlayerPool* player);
void Net_SendSphereList(CPlayerPool* player);
void Net_SendBlipList(CPlayerPool* player);
void Net_SendWeaponList(CPlayerPool* player);
void Net_SendHandlingList(CPlayerPool* player);
void Net_SendTrainList(CPlayerPool* player);

#endif
