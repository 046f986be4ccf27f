// What the peer's benchmarks share: process CPU time, connecting two peers
// on loopback, and a summary line (best, median and spread of several runs).
#ifndef RAKNET_BENCH_SUPPORT_H
#define RAKNET_BENCH_SUPPORT_H

#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "MessageIdentifiers.h"
#include "RakPeer.h"

namespace Bench {

using Clock = std::chrono::steady_clock;

inline double CpuSeconds(bool userOnly = false) {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  double user = u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6;
  return userOnly ? user : user + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Waits (polling both) until `client` is connected to `server`; the server's
// view of the client, or the unassigned address.
inline SystemAddress ConnectPair(RakPeer &server, RakPeer &client, int ms = 5000) {
  client.Connect("127.0.0.1", server.GetBoundPort(), nullptr, 0, 0, 12, 100);
  bool accepted = false;
  SystemAddress seen = UNASSIGNED_SYSTEM_ADDRESS;
  for (int waited = 0; waited < ms && (!accepted || seen == UNASSIGNED_SYSTEM_ADDRESS); waited += 2) {
    while (Packet *p = client.Receive()) {
      accepted |= p->data[0] == ID_CONNECTION_REQUEST_ACCEPTED;
      client.DeallocatePacket(p);
    }
    while (Packet *p = server.Receive()) {
      if (p->data[0] == ID_NEW_INCOMING_CONNECTION) seen = p->systemAddress;
      server.DeallocatePacket(p);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return accepted ? seen : UNASSIGNED_SYSTEM_ADDRESS;
}

// "label: best B, median M, spread L..H unit (n runs)"; best is the highest
// value when higherIsBetter, else the lowest.
inline void PrintSummary(const char *label, std::vector<double> v, const char *unit, bool higherIsBetter,
                         const char *format = "%.0f") {
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  double best = higherIsBetter ? v.back() : v.front();
  double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  char b[32], m[32], lo[32], hi[32];
  snprintf(b, sizeof b, format, best);
  snprintf(m, sizeof m, format, median);
  snprintf(lo, sizeof lo, format, v.front());
  snprintf(hi, sizeof hi, format, v.back());
  printf("%s: best %s, median %s, spread %s..%s %s (%zu runs)\n", label, b, m, lo, hi, unit, v.size());
}

}  // namespace Bench

#endif
