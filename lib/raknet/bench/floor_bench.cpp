// Benchmark (a program, not a test): what one datagram costs the sender on
// this machine, without any of the library. One thread sends 100-byte
// datagrams with sendmmsg in batches of 64, round robin to 128 loopback
// sockets whose reader threads wait in poll as a client's network thread
// does, at a given rate; prints the sending thread's CPU time per datagram
// and its share of a core. The relay benchmark's datagrams a second times
// this figure is the floor of its CPU figure.
//   raknet_floor_bench [datagrams a second] [seconds] [runs]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bench_support.h"

namespace {

double ThreadCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Microseconds of the sender's CPU per datagram.
double OneRun(int rate, int seconds) {
  const int kReceivers = 128, kBatch = 64;
  std::vector<int> fds;
  std::vector<sockaddr_in> addresses;
  for (int i = 0; i < kReceivers; i++) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, (sockaddr *)&a, sizeof a) != 0) return -1;
    socklen_t n = sizeof a;
    getsockname(fd, (sockaddr *)&a, &n);
    fds.push_back(fd);
    addresses.push_back(a);
  }
  std::atomic<bool> running{true};
  std::vector<std::thread> readers;
  for (int fd : fds)
    readers.emplace_back([fd, &running] {
      char buffer[1500];
      while (running) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 10) > 0)
          while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {}
      }
    });
  int out = socket(AF_INET, SOCK_DGRAM, 0);
  char payload[100];
  memset(payload, 0x42, sizeof payload);
  mmsghdr msgs[kBatch];
  iovec iov[kBatch];
  long sent = 0;
  int next = 0;
  double cpu0 = ThreadCpuSeconds();
  auto t0 = Bench::Clock::now();
  // Batches go out every 10 ms, as the library's updates do.
  const long perTick = rate / 100;
  for (int tick = 0; tick < seconds * 100; tick++) {
    for (long k = 0; k < perTick;) {
      int n = (int)std::min<long>(kBatch, perTick - k);
      for (int i = 0; i < n; i++) {
        iov[i].iov_base = payload;
        iov[i].iov_len = sizeof payload;
        memset(&msgs[i], 0, sizeof msgs[i]);
        msgs[i].msg_hdr.msg_name = &addresses[next];
        msgs[i].msg_hdr.msg_namelen = sizeof addresses[next];
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
        next = (next + 1) % kReceivers;
      }
      int done = sendmmsg(out, msgs, n, 0);
      if (done <= 0) break;
      k += done;
      sent += done;
    }
    std::this_thread::sleep_until(t0 + std::chrono::milliseconds(10 * (tick + 1)));
  }
  double cpu = ThreadCpuSeconds() - cpu0;
  running = false;
  for (auto &t : readers) t.join();
  for (int fd : fds) close(fd);
  close(out);
  return sent ? cpu / sent * 1e6 : -1;
}

}  // namespace

int main(int argc, char **argv) {
  int rate = argc > 1 ? atoi(argv[1]) : 13000;
  int seconds = argc > 2 ? atoi(argv[2]) : 3;
  int runs = argc > 3 ? atoi(argv[3]) : 3;
  if (rate < 100) rate = 13000;
  if (seconds <= 0) seconds = 3;
  if (runs <= 0) runs = 3;
  setvbuf(stdout, nullptr, _IONBF, 0);
  std::vector<double> perDatagram, share;
  for (int i = 0; i < runs; i++) {
    double us = OneRun(rate, seconds);
    printf("run %d: %.2f us of the sender's CPU per datagram, %.1f%% of one core at %d datagrams/s\n", i + 1, us,
           us * rate / 1e4, rate);
    perDatagram.push_back(us);
    share.push_back(us * rate / 1e4);
  }
  Bench::PrintSummary("sender CPU per datagram", perDatagram, "us", false, "%.2f");
  Bench::PrintSummary("sender share of one core", share, "%", false, "%.1f");
  return 0;
}
