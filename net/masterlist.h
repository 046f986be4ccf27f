// The master-list announcer thread.
#ifndef NET_MASTERLIST_H
#define NET_MASTERLIST_H

void MasterList_Start();
void MasterList_Stop();

#endif
