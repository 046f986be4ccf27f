// MD5 (RFC 1321) over a byte string, and its text form: 32 lower-case
// hexadecimal characters.
#ifndef HASHING_MD5_H
#define HASHING_MD5_H

#include <stddef.h>
#include <stdint.h>

struct cvs_MD5Context {
  uint32_t buf[4];
  uint32_t bits[2];
  unsigned char in[64];
};

void cvs_MD5Init(cvs_MD5Context* context);
void cvs_MD5Update(cvs_MD5Context* context, const unsigned char* data, size_t length);
void cvs_MD5Final(unsigned char digest[16], cvs_MD5Context* context);
void cvs_MD5Transform(uint32_t buf[4], const uint32_t in[16]);

// The digest of text up to its terminating zero byte, written to out (at
// least 33 bytes) as hexadecimal text.
void MD5_Hash(const char* text, char* out);

#endif
