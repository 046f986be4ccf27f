// Ban list matching (see BanList.h).
#include "BanList.h"

#include <string.h>

// Holds the banned address texts under one mutex and compares a caller's address with them
// character by character. Expiry is judged by the nowMs passed in, so Add and IsBanned need the
// same clock. Expired entries leave during IsBanned, and until then Empty and Size still count
// them.
bool BanPatternMatches(const std::string &pattern, const char *ip) {
  size_t i = 0;
  for (;; i++) {
    char p = i < pattern.size() ? pattern[i] : 0;
    char c = ip[i];
    if (p == 0 && c == 0) return true;
    if (p == c) continue;
    if (p == 0 || c == 0) return false;
    return p == '*';
  }
}

void BanList::Add(const char *ip, uint64_t ms, uint64_t nowMs) {
  if (!ip) return;
  size_t n = strlen(ip);
  if (n == 0 || n > 15) return;
  uint64_t expiry = ms == 0 ? 0 : nowMs + ms;
  std::lock_guard<std::mutex> lock(mutex_);
  for (Entry &e : entries_) {
    if (e.ip == ip) {
      e.expiry = expiry;
      return;
    }
  }
  entries_.push_back(Entry{ip, expiry});
}

void BanList::Remove(const char *ip) {
  if (!ip) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < entries_.size(); i++) {
    if (entries_[i].ip == ip) {
      entries_.erase(entries_.begin() + i);
      return;
    }
  }
}

void BanList::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

bool BanList::Empty() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.empty();
}

size_t BanList::Size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

bool BanList::IsBanned(const char *ip, uint64_t nowMs) {
  if (!ip) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < entries_.size();) {
    Entry &e = entries_[i];
    if (e.expiry != 0 && e.expiry <= nowMs) {
      // No step of i here: the next entry has moved into this slot.
      entries_.erase(entries_.begin() + i);
      continue;
    }
    if (BanPatternMatches(e.ip, ip)) return true;
    i++;
  }
  return false;
}
