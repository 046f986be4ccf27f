// Senders of the vehicle-family messages that the world itself sends: the
// wreck of a vehicle left by its last occupant, the respawn, and the creation
// and removal of train units. Each sends nothing without a peer.
#ifndef NET_VEHICLE_MESSAGES_H
#define NET_VEHICLE_MESSAGES_H

class CPlayerPool;
class CVehiclePool;
class CTrainPool;

// To every player but that one.
void Net_SendVehicleWreckedToOthers(CPlayerPool* player, CVehiclePool* vehicle);
// To all: the spawn values of the vehicle.
void Net_SendVehicleRespawn(CVehiclePool* vehicle);
// To all: id, index and line of the unit.
void Net_SendTrainCreate(const CTrainPool* train);
// To all: the unit's id.
void Net_SendTrainDelete(const CTrainPool* train);

#endif
