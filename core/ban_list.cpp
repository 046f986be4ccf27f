// The ban list: banlist.xml, the name and QNID tables tested at join, and the
// IP bans handed to the network peer.
#include "core/ban_list.h"

void Ban_Load() {}
void Ban_Free() {}
void Ban_SetPeer(IBanPeer*) {}
void Ban_ApplyToPeer() {}
bool Ban_IsBanned(const char*, const char*) { return false; }
bool Ban_Add(const char*, bool) { return false; }
bool Ban_AddPlayer(const char*, const char*, const char*, int) { return false; }
bool Ban_Remove(int, const char*) { return false; }
