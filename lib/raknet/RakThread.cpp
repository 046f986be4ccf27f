// POSIX thread start-up for RakThread.
#include "RakThread.h"

#include <pthread.h>

namespace RakNet {

// Starts a detached thread with a requested 2 MiB stack, returning 0 on success, -1 for a null
// start routine, or the pthread error code; a detached thread cannot be joined.
int RakThread::Create(void* (*start_address)(void*), void* arglist, int priority) {
  (void)priority;
  if (start_address == nullptr) return -1;
  pthread_attr_t attributes;
  int result = pthread_attr_init(&attributes);
  if (result != 0) return result;
  pthread_attr_setstacksize(&attributes, 2097152);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  result = pthread_create(&thread, &attributes, start_address, arglist);
  pthread_attr_destroy(&attributes);
  return result;
}

}  // namespace RakNet
