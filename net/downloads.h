// Client downloads of scripts and sprites.
#ifndef NET_DOWNLOADS_H
#define NET_DOWNLOADS_H

void Net_SendDownloadListToAll();

#endif
