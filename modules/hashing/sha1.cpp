// SHA-1 as RFC 3174 gives it: 64-byte blocks, eighty rounds over a schedule
// of big-endian words, the bit length as two 32-bit halves.
#include "sha1.h"

#include <stdio.h>
#include <string.h>

namespace {

// Valid for n from 1 to 31, since a shift by 32 is undefined; the callers use 1, 5 and 30.
uint32_t Rotate(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void SHA1Reset(SHA1Context* context) {
  context->Length_Low = context->Length_High = 0;
  context->Message_Block_Index = 0;
  context->Message_Digest[0] = 0x67452301;
  context->Message_Digest[1] = 0xEFCDAB89;
  context->Message_Digest[2] = 0x98BADCFE;
  context->Message_Digest[3] = 0x10325476;
  context->Message_Digest[4] = 0xC3D2E1F0;
  context->Computed = 0;
  context->Corrupted = 0;
}

void SHA1Input(SHA1Context* context, const unsigned char* data, size_t length) {
  // Input after the result would hash on top of the padding, so it spoils the context instead;
  // SHA1Result then fails until SHA1Reset.
  if (context->Computed || context->Corrupted) {
    context->Corrupted = 1;
    return;
  }
  while (length-- && !context->Corrupted) {
    context->Message_Block[context->Message_Block_Index++] = *data++;
    context->Length_Low += 8;
    // Length_Low grows in steps of 8 and so wraps exactly to 0. Only then is the high half
    // incremented, and if that wraps too, the 64-bit count has overflowed.
    if (context->Length_Low == 0 && ++context->Length_High == 0) context->Corrupted = 1;
    if (context->Message_Block_Index == 64) SHA1ProcessMessageBlock(context);
  }
}

bool SHA1Result(SHA1Context* context) {
  if (context->Corrupted) return false;
  // Padding changes the digest, so Computed makes it happen once; a second call returns true and
  // leaves the digest alone.
  if (!context->Computed) {
    SHA1PadMessage(context);
    context->Computed = 1;
  }
  return true;
}

void SHA1PadMessage(SHA1Context* context) {
  // SHA1Input processes a block as soon as it is full, so the index is at most 63 here and the
  // marker byte fits.
  context->Message_Block[context->Message_Block_Index++] = 0x80;
  // Past 56 the eight length bytes no longer fit. With 55 bytes pending the marker brings the
  // index to 56 and one block is enough; with 56 pending it is 57, so this block is filled with
  // zeros and processed, which resets the index, and the length goes into a second block.
  if (context->Message_Block_Index > 56) {
    while (context->Message_Block_Index < 64) context->Message_Block[context->Message_Block_Index++] = 0;
    SHA1ProcessMessageBlock(context);
  }
  while (context->Message_Block_Index < 56) context->Message_Block[context->Message_Block_Index++] = 0;
  for (int i = 0; i < 4; ++i) {
    // High half first, each with its top byte first. The padding was stored directly and not
    // through SHA1Input, so the counts still cover the message alone.
    context->Message_Block[56 + i] = (unsigned char)(context->Length_High >> (24 - 8 * i));
    context->Message_Block[60 + i] = (unsigned char)(context->Length_Low >> (24 - 8 * i));
  }
  SHA1ProcessMessageBlock(context);
}

void SHA1ProcessMessageBlock(SHA1Context* context) {
  static const uint32_t k[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) {
    const unsigned char* bytes = context->Message_Block + 4 * t;
    // The first byte is the most significant: 61 62 63 80 gives 0x61626380.
    w[t] = ((uint32_t)bytes[0] << 24) | ((uint32_t)bytes[1] << 16) | ((uint32_t)bytes[2] << 8) | bytes[3];
  }
  for (int t = 16; t < 80; ++t) w[t] = Rotate(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = context->Message_Digest[0], b = context->Message_Digest[1], c = context->Message_Digest[2],
           d = context->Message_Digest[3], e = context->Message_Digest[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f;
    if (t < 20)
      f = (b & c) | (~b & d);
    else if (t < 40 || t >= 60)
      f = b ^ c ^ d;
    else
      f = (b & c) | (b & d) | (c & d);
    // Must be computed before the five variables move along, because it uses the old a and e.
    uint32_t next = Rotate(a, 5) + f + e + w[t] + k[t / 20];
    e = d;
    d = c;
    c = Rotate(b, 30);
    b = a;
    a = next;
  }
  context->Message_Digest[0] += a;
  context->Message_Digest[1] += b;
  context->Message_Digest[2] += c;
  context->Message_Digest[3] += d;
  context->Message_Digest[4] += e;
  // The block is used up; both SHA1Input and SHA1PadMessage rely on filling the next one from 0.
  context->Message_Block_Index = 0;
}

void SHA1_Hash(const char* text, char* out) {
  // Set first, so that the early return below leaves an empty text.
  out[0] = '\0';
  SHA1Context context;
  SHA1Reset(&context);
  SHA1Input(&context, (const unsigned char*)text, strlen(text));
  if (!SHA1Result(&context)) return;
  // Five words of eight digits and the zero byte make 41; %08x keeps leading zeros, so the length
  // is constant.
  snprintf(out, 41, "%08x%08x%08x%08x%08x", context.Message_Digest[0], context.Message_Digest[1],
           context.Message_Digest[2], context.Message_Digest[3], context.Message_Digest[4]);
}
