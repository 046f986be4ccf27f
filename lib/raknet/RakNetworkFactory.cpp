// The factory of the network peer.
#include "RakNetworkFactory.h"

#include "RakPeer.h"

RakPeerInterface *RakNetworkFactory::GetRakPeerInterface() { return new RakPeer; }

void RakNetworkFactory::DestroyRakPeerInterface(RakPeerInterface *peer) { delete peer; }
