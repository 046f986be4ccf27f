// Placeholder until script sockets exist: there are no sockets to serve.
#include "script/sockets.h"

void Socket_PulseAll() {}
