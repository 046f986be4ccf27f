// The secure-connection primitives: the RSA key pair and its textbook
// operations, the SYN cookie, the datagram checksum and the AES-128 datagram
// cipher with its key-truncation quirk. OpenSSL does the arithmetic, the
// hashing and the block cipher.
#ifndef RAKNET_RAKCRYPTO_H
#define RAKNET_RAKCRYPTO_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace RakCrypto {

// Fills dest with cryptographically random bytes.
void RandomBytes(void *dest, size_t n);

// A 512-bit RSA key; numbers travel as 64 little-endian bytes.
class RsaKey {
 public:
  RsaKey();
  ~RsaKey();
  RsaKey(const RsaKey &) = delete;
  RsaKey &operator=(const RsaKey &) = delete;
  // A fresh key: two random 256-bit primes, e = 65537 (or the next odd
  // number coprime to p-1 and q-1).
  bool Generate();
  // A fixed key from its factors (32 little-endian bytes each).
  bool SetFactors(const uint8_t p[32], const uint8_t q[32]);
  // A public key only (e, n): enough to encrypt.
  bool SetPublic(uint32_t e, const uint8_t n[64]);
  uint32_t E() const { return e_; }
  void ModulusBytes(uint8_t out[64]) const;
  // c = m^e mod n; false when m is not below n.
  bool Encrypt(const uint8_t m[64], uint8_t c[64]) const;
  // m = c^d mod n; false without a private key or when c is not below n.
  bool Decrypt(const uint8_t c[64], uint8_t m[64]) const;

 private:
  bool Finish();
  struct Numbers;
  Numbers *k_;
  uint32_t e_ = 0;
};

// The SYN cookie: SHA-1 of the address bytes (network order), the port
// (little-endian) and a secret. Any keyed value works; only we check it.
void MakeCookie(uint32_t binaryAddress, uint16_t port, const uint8_t secret[20], uint8_t cookie[20]);

// The datagram checksum: a running 16-bit state over the bytes, summing
// each transformed byte into 32 bits.
uint32_t Checksum(const uint8_t *data, size_t n);

// AES-128 under the library's key rule (bytes after the first zero byte are
// zero), with the library's datagram framing and chaining.
class DatagramCipher {
 public:
  DatagramCipher();
  ~DatagramCipher();
  DatagramCipher(const DatagramCipher &) = delete;
  DatagramCipher &operator=(const DatagramCipher &) = delete;
  void SetKey(const uint8_t key[16]);
  bool HasKey() const { return hasKey_; }
  // Encrypts one datagram. `random` (17 bytes: byte 4, the high nibble of
  // byte 5, then the padding) fixes the random bytes for tests; null draws
  // them.
  void Encrypt(const uint8_t *data, size_t length, std::vector<uint8_t> &out, const uint8_t *random = nullptr) const;
  // Decrypts; false when the length is wrong or the checksum fails.
  bool Decrypt(const uint8_t *data, size_t length, std::vector<uint8_t> &out) const;
  // One raw AES block, for tests.
  void EncryptBlock(const uint8_t in[16], uint8_t out[16]) const;

 private:
  void DecryptBlock(const uint8_t in[16], uint8_t out[16]) const;
  struct Contexts;
  Contexts *c_;
  bool hasKey_ = false;
};

}  // namespace RakCrypto

#endif
