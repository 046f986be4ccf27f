// Placeholder until the handlers of these families exist: their messages are
// dropped.
#include "net/message_handlers.h"

void Net_HandlePlayerMessage(Packet*) {}
void Net_HandleVehicleMessage(Packet*) {}
void Net_HandlePickupMessage(Packet*) {}
void Net_HandleCheckpointMessage(Packet*) {}
void Net_HandleSphereMessage(Packet*) {}
void Net_HandleScriptMessage(Packet*) {}
void Net_HandleDownloadMessage(Packet*) {}
