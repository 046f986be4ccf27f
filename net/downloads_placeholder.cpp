// Placeholder until client downloads exist: no manifest is sent.
#include "net/downloads.h"

void Net_SendDownloadListToAll() {}
