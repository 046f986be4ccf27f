// The library's random numbers: a 32-bit Mersenne Twister (seeded by repeated
// multiplication with 69069; seed 4357 when never seeded). One generator for
// the process, safe to call from any thread.
#ifndef RAKNET_RAND_H
#define RAKNET_RAND_H

#include <stdint.h>

void seedMT(uint32_t seed);
uint32_t randomMT();
// Uniform in [0, 1].
float frandomMT();
void fillBufferMT(void* buffer, unsigned int bytes);

#endif
