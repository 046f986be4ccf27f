// The UDP socket layer: one non-blocking IPv4 socket, a self-pipe to wake the
// network thread, poll for the wait.
#include "RakSocket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

UdpSocketLayer::UdpSocketLayer() {}

UdpSocketLayer::~UdpSocketLayer() {
  if (fd_ >= 0) close(fd_);
  if (wakeRead_ >= 0) close(wakeRead_);
  if (wakeWrite_ >= 0) close(wakeWrite_);
}

bool UdpSocketLayer::Bind(const char *hostAddress, unsigned short port) {
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = INADDR_ANY;
  if (hostAddress && hostAddress[0]) {
    if (inet_pton(AF_INET, hostAddress, &a.sin_addr) != 1) return false;
  }
  fd_ = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd_ < 0) return false;
  int size = 256 * 1024;
  setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  size = 256 * 1024;
  setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  if (bind(fd_, (sockaddr *)&a, sizeof a) != 0) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  socklen_t len = sizeof a;
  getsockname(fd_, (sockaddr *)&a, &len);
  port_ = ntohs(a.sin_port);
  address_ = a.sin_addr.s_addr;
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  int pipefd[2];
  if (pipe(pipefd) == 0) {
    wakeRead_ = pipefd[0];
    wakeWrite_ = pipefd[1];
    fcntl(wakeRead_, F_SETFL, O_NONBLOCK);
    fcntl(wakeWrite_, F_SETFL, O_NONBLOCK);
  }
  return true;
}

bool UdpSocketLayer::SendTo(const char *data, unsigned length, const SystemAddress &target) {
  if (fd_ < 0) return false;
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(target.port);
  a.sin_addr.s_addr = target.binaryAddress;
  for (int tries = 0; tries < 3; tries++) {
    ssize_t n = sendto(fd_, data, length, 0, (sockaddr *)&a, sizeof a);
    if (n >= 0) return true;
    if (errno != EINTR && errno != EAGAIN && errno != ENOBUFS) return false;
    if (errno != EINTR) {
      pollfd p = {fd_, POLLOUT, 0};
      poll(&p, 1, 5);
    }
  }
  return false;
}

int UdpSocketLayer::ReceiveFrom(char *buffer, unsigned size, SystemAddress *sender, unsigned waitMs) {
  if (fd_ < 0) return -1;
  for (int round = 0; round < 2; round++) {
    sockaddr_in a;
    socklen_t len = sizeof a;
    ssize_t n = recvfrom(fd_, buffer, size, 0, (sockaddr *)&a, &len);
    if (n >= 0) {
      if (a.sin_family != AF_INET) return 0;
      sender->binaryAddress = a.sin_addr.s_addr;
      sender->port = ntohs(a.sin_port);
      sender->systemIndex = 0xFFFF;
      return n == 0 ? 0 : (int)n;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNREFUSED) return -1;
    if (round == 1 || waitMs == 0) return 0;
    pollfd p[2] = {{fd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    poll(p, wakeRead_ >= 0 ? 2 : 1, (int)waitMs);
    if (wakeRead_ >= 0 && (p[1].revents & POLLIN)) {
      char drain[64];
      while (read(wakeRead_, drain, sizeof drain) > 0) {
      }
    }
  }
  return 0;
}

void UdpSocketLayer::Wake() {
  if (wakeWrite_ >= 0) {
    char c = 0;
    ssize_t r = write(wakeWrite_, &c, 1);
    (void)r;
  }
}
