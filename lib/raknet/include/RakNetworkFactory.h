// Makes and destroys the network peer, as the RakNet 3.x factory does.
#ifndef RAKNET_RAKNETWORKFACTORY_H
#define RAKNET_RAKNETWORKFACTORY_H

class RakPeerInterface;

class RakNetworkFactory {
 public:
  static RakPeerInterface *GetRakPeerInterface();
  static void DestroyRakPeerInterface(RakPeerInterface *peer);
};

#endif
