// Secure-connection primitives on top of OpenSSL (see RakCrypto.h).
#include "RakCrypto.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <string.h>

namespace RakCrypto {

namespace {
// OpenSSL frees its state from an exit handler of its own, which can run
// while a program's threads (a peer being created or shut down by an exit
// path) still use it. Initialised here, before any other use, it keeps its
// state to the end of the process instead.
struct OpenSslAtStart {
  OpenSslAtStart() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }
} g_OpenSslAtStart;
}  // namespace

void RandomBytes(void *dest, size_t n) {
  if (RAND_bytes((unsigned char *)dest, (int)n) != 1) {
    // The generator failed (it should not): fall back to the clock-free
    // process-local source so that the caller still gets bytes.
    static uint64_t s = 0x9E3779B97F4A7C15ull;
    unsigned char *d = (unsigned char *)dest;
    for (size_t i = 0; i < n; i++) {
      s ^= s << 13;
      s ^= s >> 7;
      s ^= s << 17;
      d[i] = (unsigned char)s;
    }
  }
}

// --- RSA ---

struct RsaKey::Numbers {
  BIGNUM *n = BN_new();
  BIGNUM *d = nullptr;
  BN_CTX *ctx = BN_CTX_new();
  ~Numbers() {
    BN_free(n);
    BN_clear_free(d);
    BN_CTX_free(ctx);
  }
};

static BIGNUM *FromLittleEndian(const uint8_t *b, size_t n) { return BN_lebin2bn(b, (int)n, nullptr); }

RsaKey::RsaKey() : k_(new Numbers) {}
RsaKey::~RsaKey() { delete k_; }

bool RsaKey::Generate() {
  BIGNUM *p = BN_new(), *q = BN_new();
  bool ok = false;
  for (int attempt = 0; attempt < 8 && !ok; attempt++) {
    if (!BN_generate_prime_ex(p, 256, 0, nullptr, nullptr, nullptr) ||
        !BN_generate_prime_ex(q, 256, 0, nullptr, nullptr, nullptr))
      break;
    if (BN_cmp(p, q) == 0) continue;
    uint8_t pb[32], qb[32];
    BN_bn2lebinpad(p, pb, 32);
    BN_bn2lebinpad(q, qb, 32);
    ok = SetFactors(pb, qb);
    memset(pb, 0, sizeof pb);
    memset(qb, 0, sizeof qb);
  }
  BN_clear_free(p);
  BN_clear_free(q);
  return ok;
}

bool RsaKey::SetFactors(const uint8_t pb[32], const uint8_t qb[32]) {
  BIGNUM *p = FromLittleEndian(pb, 32), *q = FromLittleEndian(qb, 32);
  BIGNUM *p1 = BN_new(), *q1 = BN_new(), *phi = BN_new(), *e = BN_new(), *g = BN_new();
  bool ok = false;
  if (p && q && p1 && q1 && phi && e && g && !BN_is_zero(p) && !BN_is_zero(q)) {
    BN_mul(k_->n, p, q, k_->ctx);
    BN_sub(p1, p, BN_value_one());
    BN_sub(q1, q, BN_value_one());
    BN_mul(phi, p1, q1, k_->ctx);
    // e: 65537, or the next odd number coprime to p-1 and q-1.
    for (uint32_t ev = 65537; ev < 0x7FFFFFFF; ev += 2) {
      BN_set_word(e, ev);
      BN_gcd(g, e, phi, k_->ctx);
      if (BN_is_one(g)) {
        e_ = ev;
        break;
      }
    }
    BN_clear_free(k_->d);
    k_->d = BN_mod_inverse(nullptr, e, phi, k_->ctx);
    ok = k_->d != nullptr && BN_num_bytes(k_->n) <= 64;
  }
  BN_clear_free(p);
  BN_clear_free(q);
  BN_clear_free(p1);
  BN_clear_free(q1);
  BN_clear_free(phi);
  BN_free(e);
  BN_free(g);
  return ok;
}

bool RsaKey::SetPublic(uint32_t e, const uint8_t n[64]) {
  BIGNUM *v = FromLittleEndian(n, 64);
  if (!v) return false;
  BN_free(k_->n);
  k_->n = v;
  BN_clear_free(k_->d);
  k_->d = nullptr;
  e_ = e;
  return !BN_is_zero(k_->n);
}

void RsaKey::ModulusBytes(uint8_t out[64]) const { BN_bn2lebinpad(k_->n, out, 64); }

static bool ModExp(const uint8_t in[64], const BIGNUM *exponent, const BIGNUM *n, BN_CTX *ctx, uint8_t out[64]) {
  BIGNUM *x = FromLittleEndian(in, 64), *y = BN_new();
  bool ok = x && y && !BN_is_zero(n) && BN_cmp(x, n) < 0 && BN_mod_exp(y, x, exponent, n, ctx) == 1 &&
            BN_bn2lebinpad(y, out, 64) == 64;
  BN_clear_free(x);
  BN_clear_free(y);
  return ok;
}

bool RsaKey::Encrypt(const uint8_t m[64], uint8_t c[64]) const {
  BIGNUM *e = BN_new();
  BN_set_word(e, e_);
  bool ok = ModExp(m, e, k_->n, k_->ctx, c);
  BN_free(e);
  return ok;
}

bool RsaKey::Decrypt(const uint8_t c[64], uint8_t m[64]) const { return k_->d && ModExp(c, k_->d, k_->n, k_->ctx, m); }

// --- Cookie and checksum ---

void MakeCookie(uint32_t binaryAddress, uint16_t port, const uint8_t secret[20], uint8_t cookie[20]) {
  uint8_t input[26];
  memcpy(input, &binaryAddress, 4);  // already in network order in memory
  input[4] = (uint8_t)port;
  input[5] = (uint8_t)(port >> 8);
  memcpy(input + 6, secret, 20);
  unsigned int len = 20;
  EVP_Digest(input, sizeof input, cookie, &len, EVP_sha1(), nullptr);
}

uint32_t Checksum(const uint8_t *data, size_t n) {
  uint16_t r = 55665;
  uint32_t s = 0;
  for (size_t i = 0; i < n; i++) {
    uint8_t x = (uint8_t)(data[i] ^ (r >> 8));
    r = (uint16_t)((x + r) * 52845u + 22719u);
    s += x;
  }
  return s;
}

// --- AES datagram cipher ---

struct DatagramCipher::Contexts {
  EVP_CIPHER_CTX *enc = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX *dec = EVP_CIPHER_CTX_new();
  ~Contexts() {
    EVP_CIPHER_CTX_free(enc);
    EVP_CIPHER_CTX_free(dec);
  }
};

DatagramCipher::DatagramCipher() : c_(new Contexts) {}
DatagramCipher::~DatagramCipher() { delete c_; }

void DatagramCipher::SetKey(const uint8_t key[16]) {
  // The library copies its key like a C string: everything after the first
  // zero byte becomes zero. Peers rely on it, so we do the same.
  uint8_t k[16] = {0};
  for (int i = 0; i < 16 && key[i] != 0; i++) k[i] = key[i];
  EVP_EncryptInit_ex(c_->enc, EVP_aes_128_ecb(), nullptr, k, nullptr);
  EVP_CIPHER_CTX_set_padding(c_->enc, 0);
  EVP_DecryptInit_ex(c_->dec, EVP_aes_128_ecb(), nullptr, k, nullptr);
  EVP_CIPHER_CTX_set_padding(c_->dec, 0);
  memset(k, 0, sizeof k);
  hasKey_ = true;
}

void DatagramCipher::EncryptBlock(const uint8_t in[16], uint8_t out[16]) const {
  int len = 16;
  EVP_EncryptUpdate(c_->enc, out, &len, in, 16);
}

void DatagramCipher::DecryptBlock(const uint8_t in[16], uint8_t out[16]) const {
  int len = 16;
  EVP_DecryptUpdate(c_->dec, out, &len, in, 16);
}

void DatagramCipher::Encrypt(const uint8_t *data, size_t length, std::vector<uint8_t> &out,
                             const uint8_t *random) const {
  size_t pad = 16 - ((length + 5) % 16 + 1);
  size_t total = length + 6 + pad;
  uint8_t drawn[17];
  if (!random) {
    RandomBytes(drawn, sizeof drawn);
    random = drawn;
  }
  std::vector<uint8_t> s(total);
  s[4] = random[0];
  s[5] = (uint8_t)((random[1] & 0xF0) | pad);
  memcpy(&s[6], random + 2, pad);
  memcpy(&s[6 + pad], data, length);
  uint32_t sum = Checksum(&s[4], total - 4);
  for (int i = 0; i < 4; i++) s[i] = (uint8_t)(sum >> (8 * i));

  size_t blocks = total / 16;
  out.resize(total);
  EncryptBlock(&s[0], &out[0]);
  // Chaining runs from the last block down to block 1, each XORed with the
  // ciphertext produced just before it (block 0's for the last one).
  const uint8_t *previous = &out[0];
  for (size_t k = blocks - 1; k >= 1; k--) {
    uint8_t x[16];
    for (int i = 0; i < 16; i++) x[i] = s[k * 16 + i] ^ previous[i];
    EncryptBlock(x, &out[k * 16]);
    previous = &out[k * 16];
  }
}

bool DatagramCipher::Decrypt(const uint8_t *data, size_t length, std::vector<uint8_t> &out) const {
  if (!hasKey_ || length < 16 || length % 16 != 0) return false;
  size_t blocks = length / 16;
  std::vector<uint8_t> s(length);
  for (size_t k = 1; k < blocks; k++) {
    const uint8_t *chain = (k == blocks - 1) ? data : data + (k + 1) * 16;
    DecryptBlock(data + k * 16, &s[k * 16]);
    for (int i = 0; i < 16; i++) s[k * 16 + i] ^= chain[i];
  }
  DecryptBlock(data, &s[0]);
  size_t pad = s[5] & 0x0F;
  if (length < 6 + pad) return false;
  uint32_t sum = s[0] | (uint32_t)s[1] << 8 | (uint32_t)s[2] << 16 | (uint32_t)s[3] << 24;
  if (Checksum(&s[4], length - 4) != sum) return false;
  out.assign(s.begin() + 6 + pad, s.end());
  return true;
}

}  // namespace RakCrypto
