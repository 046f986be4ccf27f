// Thread start-up: every worker thread of the server and of the library is
// started here, detached, with a 2 MiB stack.
#ifndef RAKNET_RAKTHREAD_H
#define RAKNET_RAKTHREAD_H

namespace RakNet {

class RakThread {
 public:
  // Starts start_address(arglist) on a new detached thread. Returns 0 on
  // success, else the error of pthread_create. The priority is accepted for
  // the library's signature; threads run at the default priority.
  static int Create(void* (*start_address)(void*), void* arglist, int priority = 0);
};

}  // namespace RakNet

#endif
