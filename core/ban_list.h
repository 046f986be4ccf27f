// The ban list: bans by player name, IP address and QNID, kept in banlist.xml
// (rewritten after every change). Name and QNID bans are tested at join; IP
// bans are handed to the network peer's own address ban list.
#ifndef CORE_BAN_LIST_H
#define CORE_BAN_LIST_H

#define BANTYPE_NAME 1
#define BANTYPE_IP 2
#define BANTYPE_QNID 3

class RakPeerInterface;

// Reads banlist.xml (a missing or broken file gives an empty list); the name
// and QNID tables start empty until Ban_ApplyToPeer.
void Ban_Load();
// Frees the document and both tables.
void Ban_Free();
// The network start sets the peer (and clears it, with null, when the peer
// goes away). Additions and removals do nothing while there is no peer.
void Ban_SetPeer(RakPeerInterface* pPeer);
// Puts every stored ban in force: IP bans on the peer, names and QNIDs in
// the tables tested at join.
void Ban_ApplyToPeer();
// True when the name or the QNID is banned (exact, case-sensitive).
bool Ban_IsBanned(const char* szName, const char* szQNID);
// Adds an IP ban (bIP true) or a QNID ban and saves the file.
bool Ban_Add(const char* szValue, bool bIP);
// Stores a ban of a player with his IP, QNID and name; puts in force the
// field the type names.
bool Ban_AddPlayer(const char* szIP, const char* szQNID, const char* szName, int iType);
// Removes the ban whose field of the given type equals the value.
bool Ban_Remove(int iType, const char* szValue);

#endif
