// SuperFastHash with the library's 64 KiB chaining and its sign-extended tail
// bytes (the clients' char is signed; the extension is explicit here).
#include "SuperFastHash.h"

#include <vector>

namespace {

// A multiple of 4, so only the last block can have tail bytes. Changing it changes the hash of any
// input longer than the smaller size.
const int kBlockSize = 65536;

// Built byte by byte, low byte first, so host byte order and alignment don't matter.
inline uint32_t Get16(const unsigned char* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
// 0x7F stays 0x7F, but 0x80 becomes 0xFFFFFF80.
inline uint32_t SignExtended(unsigned char byte) { return (uint32_t)(int32_t)(signed char)byte; }

}  // namespace

// The hash passed in is the seed or the previous block's result. Empty input returns 0 and drops
// it, so callers must not pass an empty block in mid-chain.
uint32_t SuperFastHashIncremental(const char* data, int length, uint32_t hash) {
  if (data == nullptr || length <= 0) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
  int remainder = length & 3;
  for (int groups = length >> 2; groups > 0; --groups, p += 4) {
    hash += Get16(p);
    uint32_t tmp = (Get16(p + 2) << 11) ^ hash;
    hash = (hash << 16) ^ tmp;
    hash += hash >> 11;
  }
  switch (remainder) {
    case 3:
      hash += Get16(p);
      hash ^= hash << 16;
      // For 0x80 this mixes in 0xFE000000, where an unsigned byte would give 0x02000000.
      hash ^= SignExtended(p[2]) << 18;
      hash += hash >> 11;
      break;
    case 2:
      hash += Get16(p);
      hash ^= hash << 11;
      hash += hash >> 17;
      break;
    case 1:
      hash += SignExtended(p[0]);
      hash ^= hash << 10;
      hash += hash >> 1;
      break;
  }
  // This final mixing runs at the end of each block, so chained blocks differ from one pass over
  // the whole input.
  hash ^= hash << 3;
  hash += hash >> 5;
  hash ^= hash << 4;
  hash += hash >> 17;
  hash ^= hash << 25;
  hash += hash >> 6;
  return hash;
}

uint32_t SuperFastHash(const char* data, int length) {
  if (data == nullptr || length <= 0) return 0;
  uint32_t hash = (uint32_t)length;
  int offset = 0;
  for (; length - offset >= kBlockSize; offset += kBlockSize)
    hash = SuperFastHashIncremental(data + offset, kBlockSize, hash);
  // Skipped when the length is an exact multiple of the block size, since an empty call would
  // reset the hash to 0.
  if (length > offset) hash = SuperFastHashIncremental(data + offset, length - offset, hash);
  return hash;
}

uint32_t SuperFastHashFilePtr(FILE* fp) {
  if (fp == nullptr) return 0;
  if (fseek(fp, 0, SEEK_END) != 0) return 0;
  long length = ftell(fp);
  if (length <= 0 || fseek(fp, 0, SEEK_SET) != 0) return 0;
  std::vector<char> block(kBlockSize);
  // Same seed and block split as SuperFastHash, so a file hashes like its bytes in memory.
  uint32_t hash = (uint32_t)length;
  long left = length;
  while (left > 0) {
    int chunk = left >= kBlockSize ? kBlockSize : (int)left;
    // A short read gives 0, not a partial hash.
    if (fread(block.data(), 1, (size_t)chunk, fp) != (size_t)chunk) return 0;
    hash = SuperFastHashIncremental(block.data(), chunk, hash);
    left -= chunk;
  }
  return hash;
}

uint32_t SuperFastHashFile(const char* filename) {
  if (filename == nullptr) return 0;
  FILE* fp = fopen(filename, "rb");
  if (fp == nullptr) return 0;
  uint32_t hash = SuperFastHashFilePtr(fp);
  fclose(fp);
  return hash;
}
