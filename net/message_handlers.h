// The handlers of the client-to-server families beyond the server family,
// each given the packet by the packet loop once the join gate passed it.
#ifndef NET_MESSAGE_HANDLERS_H
#define NET_MESSAGE_HANDLERS_H

struct Packet;

void Net_HandlePlayerMessage(Packet* packet);
void Net_HandleVehicleMessage(Packet* packet);
void Net_HandlePickupMessage(Packet* packet);
void Net_HandleCheckpointMessage(Packet* packet);
void Net_HandleSphereMessage(Packet* packet);
void Net_HandleScriptMessage(Packet* packet);
void Net_HandleDownloadMessage(Packet* packet);

#endif
