// Build-wide switches of the network library. The one that matters on the
// wire is the byte order of multi-byte values written by BitStream.
#ifndef RAKNET_RAKNETDEFINES_H
#define RAKNET_RAKNETDEFINES_H

// 1: every multi-byte integer, float and double written through BitStream
// travels least significant byte first (the library's "native" build, which
// the game's clients use). 0: most significant byte first (the library's
// default build; peers built that way cannot talk to ours). Raw byte arrays,
// single bytes, bits and the 24-bit values are the same in both.
#ifndef RAKNET_BITSTREAM_LITTLE_ENDIAN_WIRE
#define RAKNET_BITSTREAM_LITTLE_ENDIAN_WIRE 1
#endif

// Bytes a BitStream holds before it allocates.
#define BITSTREAM_STACK_ALLOCATION_SIZE 256

#endif
