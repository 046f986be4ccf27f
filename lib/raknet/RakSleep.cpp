/*
 * Waits the given number of milliseconds, through an installed substitute if there is one,
 * otherwise resuming nanosleep after each signal.
 */
#include "RakSleep.h"

#include "GetTime.h"

#include <errno.h>
#include <time.h>

void RakSleep(unsigned int ms) {
  if (RakNet::SleepFunction fake = RakNet::GetSleepFunction()) {
    fake(ms);
    return;
  }
  if (ms == 0) return;
  timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = (long)(ms % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {}
}
