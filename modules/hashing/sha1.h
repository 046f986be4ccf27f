// SHA-1 (FIPS 180-1, RFC 3174) over a byte string, and its text form: 40
// lower-case hexadecimal characters.
#ifndef HASHING_SHA1_H
#define HASHING_SHA1_H

#include <stddef.h>
#include <stdint.h>

struct SHA1Context {
  uint32_t Message_Digest[5];
  uint32_t Length_Low;
  uint32_t Length_High;
  unsigned char Message_Block[64];
  int Message_Block_Index;
  int Computed;
  int Corrupted;
};

void SHA1Reset(SHA1Context* context);
void SHA1Input(SHA1Context* context, const unsigned char* data, size_t length);
// False when the context is corrupted (more than 2^64 bits, or input after
// the result).
bool SHA1Result(SHA1Context* context);
void SHA1PadMessage(SHA1Context* context);
void SHA1ProcessMessageBlock(SHA1Context* context);

// The digest of text up to its terminating zero byte, written to out (at
// least 41 bytes); the empty text when the context reports corruption.
void SHA1_Hash(const char* text, char* out);

#endif
