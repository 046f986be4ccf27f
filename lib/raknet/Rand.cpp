// Mersenne Twister MT19937 in the compact form the library uses, behind one
// lock so that the peer's thread and the main loop can both draw numbers.
#include "Rand.h"

#include <string.h>

#include <mutex>

namespace {

// Keeps one 624-word generator state for the process and hands out tempered words from it. The
// public functions hold g_lock around the Locked helpers, frandomMT by way of randomMT. NextLocked
// counts g_left down and, once the block is used up, has ReloadLocked rebuild it.
const int kN = 624;
const int kM = 397;
const uint32_t kMatrix = 0x9908B0DFu;

inline uint32_t HighBit(uint32_t u) { return u & 0x80000000u; }
inline uint32_t LowBit(uint32_t u) { return u & 0x00000001u; }
inline uint32_t LowBits(uint32_t u) { return u & 0x7FFFFFFFu; }
inline uint32_t MixBits(uint32_t u, uint32_t v) { return HighBit(u) | LowBits(v); }

std::mutex g_lock;
uint32_t g_state[kN + 1];
uint32_t* g_next = nullptr;
int g_left = -1;

void SeedLocked(uint32_t seed) {
  // The seed is made odd, so 4 and 5 give the same sequence.
  uint32_t x = seed | 1u;
  uint32_t* s = g_state;
  g_left = 0;
  *s++ = x;
  for (int j = kN; --j;) *s++ = (x *= 69069u);
}

inline uint32_t Temper(uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  return y ^ (y >> 18);
}

uint32_t ReloadLocked() {
  // An unseeded first draw arrives with -2, since g_left starts at -1; after SeedLocked sets 0 it
  // arrives with -1 and keeps the seed.
  if (g_left < -1) SeedLocked(4357u);
  uint32_t* p0 = g_state;
  uint32_t* p2 = g_state + 2;
  uint32_t* pM = g_state + kM;
  uint32_t s0 = g_state[0];
  uint32_t s1 = g_state[1];
  g_left = kN - 1;
  g_next = g_state + 1;
  int j;
  for (j = kN - kM + 1; --j; s0 = s1, s1 = *p2++) *p0++ = *pM++ ^ (MixBits(s0, s1) >> 1) ^ (LowBit(s1) ? kMatrix : 0u);
  for (pM = g_state, j = kM; --j; s0 = s1, s1 = *p2++)
    *p0++ = *pM++ ^ (MixBits(s0, s1) >> 1) ^ (LowBit(s1) ? kMatrix : 0u);
  // The last word pairs with the already rebuilt word 0, which is also the first output; hence
  // g_next starts at word 1.
  s1 = g_state[0];
  *p0 = *pM ^ (MixBits(s0, s1) >> 1) ^ (LowBit(s1) ? kMatrix : 0u);
  return Temper(s1);
}

uint32_t NextLocked() {
  if (--g_left < 0) return ReloadLocked();
  return Temper(*g_next++);
}

}  // namespace

void seedMT(uint32_t seed) {
  std::lock_guard<std::mutex> hold(g_lock);
  SeedLocked(seed);
}

uint32_t randomMT() {
  std::lock_guard<std::mutex> hold(g_lock);
  return NextLocked();
}

float frandomMT() { return (float)((double)randomMT() / 4294967295.0); }

void fillBufferMT(void* buffer, unsigned int bytes) {
  unsigned char* out = static_cast<unsigned char*>(buffer);
  // Held for the whole buffer, so NextLocked is called directly; randomMT would lock the mutex
  // again.
  std::lock_guard<std::mutex> hold(g_lock);
  while (bytes > 0) {
    uint32_t value = NextLocked();
    unsigned int n = bytes < 4 ? bytes : 4;
    memcpy(out, &value, n);
    out += n;
    bytes -= n;
  }
}
