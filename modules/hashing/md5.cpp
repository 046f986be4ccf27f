// MD5 as RFC 1321 gives it: 64-byte blocks, four rounds of sixteen steps,
// little-endian words and length.
#include "md5.h"

#include <stdio.h>
#include <string.h>

namespace {

// The word is put together byte by byte, so the result depends neither on the byte order nor on
// the alignment of the host: 01 02 03 04 gives 0x04030201.
uint32_t ReadLittle(const unsigned char* bytes) {
  return (uint32_t)bytes[0] | ((uint32_t)bytes[1] << 8) | ((uint32_t)bytes[2] << 16) | ((uint32_t)bytes[3] << 24);
}

void WriteLittle(uint32_t word, unsigned char* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = (unsigned char)(word >> (8 * i));
}

uint32_t Rotate(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void TransformBlock(uint32_t buf[4], const unsigned char block[64]) {
  uint32_t words[16];
  for (int i = 0; i < 16; ++i) words[i] = ReadLittle(block + 4 * i);
  cvs_MD5Transform(buf, words);
}

}  // namespace

void cvs_MD5Init(cvs_MD5Context* context) {
  context->buf[0] = 0x67452301;
  context->buf[1] = 0xefcdab89;
  context->buf[2] = 0x98badcfe;
  context->buf[3] = 0x10325476;
  context->bits[0] = context->bits[1] = 0;
}

void cvs_MD5Update(cvs_MD5Context* context, const unsigned char* data, size_t length) {
  // bits counts message bits, so shifting by 3 gives bytes and the mask gives the fill of the
  // current block: after 70 bytes, 560 >> 3 is 70 and 70 & 0x3f is 6.
  uint32_t used = (context->bits[0] >> 3) & 0x3f;
  uint32_t low = context->bits[0] + (uint32_t)(length << 3);
  // An unsigned sum smaller than one of its terms has wrapped, which is the carry into the high
  // half. The bits that length << 3 loses above bit 31 are added separately below: 0x20000000
  // bytes add 0 to the low half and 1 to the high one.
  if (low < context->bits[0]) ++context->bits[1];
  context->bits[0] = low;
  context->bits[1] += (uint32_t)((uint64_t)length >> 29);
  while (length > 0) {
    size_t take = 64 - used < length ? 64 - used : length;
    memcpy(context->in + used, data, take);
    used += (uint32_t)take;
    data += take;
    length -= take;
    // A full block is transformed at once, so between calls in holds at most 63 pending bytes and
    // their number always agrees with bits.
    if (used == 64) {
      TransformBlock(context->buf, context->in);
      used = 0;
    }
  }
}

void cvs_MD5Final(unsigned char digest[16], cvs_MD5Context* context) {
  unsigned char length[8];
  // The length has to be saved before padding, because cvs_MD5Update counts the padding bytes in
  // bits as well.
  WriteLittle(context->bits[0], length);
  WriteLittle(context->bits[1], length + 4);
  uint32_t used = (context->bits[0] >> 3) & 0x3f;
  static const unsigned char padding[64] = {0x80};
  // Pads to 56 bytes modulo 64, which leaves room for the eight length bytes. With 3 bytes used it
  // adds 53; with 60 used it adds 60 and runs into a second block. The largest case, 56 used,
  // takes all 64 bytes of the table.
  cvs_MD5Update(context, padding, used < 56 ? 56 - used : 120 - used);
  cvs_MD5Update(context, length, 8);
  for (int i = 0; i < 4; ++i) WriteLittle(context->buf[i], digest + 4 * i);
  // This clears the chaining state too, so the context needs cvs_MD5Init before it can hash again.
  memset(context, 0, sizeof *context);
}

void cvs_MD5Transform(uint32_t buf[4], const uint32_t in[16]) {
  static const uint32_t k[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
      0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
      0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
      0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
      0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
      0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
      0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
  static const int shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
  uint32_t a = buf[0], b = buf[1], c = buf[2], d = buf[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    switch (i / 16) {
      case 0:
        f = (b & c) | (~b & d);
        g = i;
        break;
      case 1:
        f = (d & b) | (~d & c);
        // Each round visits all sixteen words in its own order: here step 16 takes word 1 (81 %
        // 16) and step 17 takes word 6 (86 % 16).
        g = (5 * i + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
        break;
    }
    // Computed before the variables move along, since it needs the old a and b. The shifts lie
    // between 4 and 23, so Rotate never shifts by a full 32 bits, which would be undefined.
    uint32_t next = b + Rotate(a + f + k[i] + in[g], shifts[i / 16][i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // Adding to the old state instead of replacing it chains this block to those before it.
  buf[0] += a;
  buf[1] += b;
  buf[2] += c;
  buf[3] += d;
}

void MD5_Hash(const char* text, char* out) {
  cvs_MD5Context context;
  cvs_MD5Init(&context);
  cvs_MD5Update(&context, (const unsigned char*)text, strlen(text));
  unsigned char digest[16];
  cvs_MD5Final(digest, &context);
  // The size of 3 covers two digits and a zero byte; the next pair overwrites that zero, and the
  // last one lands in out[32].
  for (int i = 0; i < 16; ++i) snprintf(out + 2 * i, 3, "%02x", digest[i]);
}
