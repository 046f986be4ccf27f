// The peer's ban list: dotted-address texts with '*' wildcards and optional
// expiry, checked for every incoming datagram. Thread-safe.
#ifndef RAKNET_BANLIST_H
#define RAKNET_BANLIST_H

#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

class BanList {
 public:
  // Texts of 1 to 15 characters; ms 0 = permanent. A listed text only gets
  // its expiry replaced.
  void Add(const char *ip, uint64_t ms, uint64_t nowMs);
  void Remove(const char *ip);
  void Clear();
  // Expired entries are removed here.
  bool IsBanned(const char *ip, uint64_t nowMs);
  bool Empty();
  size_t Size();

 private:
  struct Entry {
    std::string ip;
    uint64_t expiry;  // 0 = never
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

// '*' in the pattern matches everything from its position on.
bool BanPatternMatches(const std::string &pattern, const char *ip);

#endif
