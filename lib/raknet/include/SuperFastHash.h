// The library's variant of Paul Hsieh's SuperFastHash: the checksum the game
// keeps for every downloadable file. Buffers are hashed in blocks of 64 KiB,
// each seeded with the previous result and mixed again.
#ifndef RAKNET_SUPERFASTHASH_H
#define RAKNET_SUPERFASTHASH_H

#include <stdint.h>
#include <stdio.h>

// Seeded with the length; 0 for an empty buffer.
uint32_t SuperFastHash(const char* data, int length);
// One block step seeded with lastHash (0 for no data).
uint32_t SuperFastHashIncremental(const char* data, int length, uint32_t lastHash);
// The hash of a file's bytes; 0 when it cannot be opened or is empty.
uint32_t SuperFastHashFile(const char* filename);
uint32_t SuperFastHashFilePtr(FILE* fp);

#endif
