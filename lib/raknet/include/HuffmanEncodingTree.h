// The Huffman tree behind StringCompressor: built from a 256-entry frequency
// table by the library's exact rules (so that every code matches the game's
// clients), with the encoder and the bit-by-bit decoder.
#ifndef RAKNET_HUFFMANENCODINGTREE_H
#define RAKNET_HUFFMANENCODINGTREE_H

#include <stddef.h>

#include <vector>

#include "RakNetTypes.h"

namespace RakNet {
class BitStream;
}

// A byte's code, left-aligned: the first bit is bit 7 of bits[0].
struct HuffmanCode {
  unsigned short length;
  unsigned char bits[32];
};

class HuffmanEncodingTree {
 public:
  // Leaves weigh their table entry (a 0 entry counts as 1). Nodes are kept in
  // ascending weight, a new node going before the first of equal weight;
  // the two lightest become the left (0) and right (1) children of a new node.
  explicit HuffmanEncodingTree(const unsigned int frequencyTable[256]);

  // The codes of the bytes, then padding to a whole byte: the first bits of
  // the lowest byte value whose code is longer than the gap (never a complete
  // code, so the decoder emits nothing for it).
  void EncodeArray(const unsigned char* input, size_t sizeInBytes, RakNet::BitStream* output) const;
  // Bits EncodeArray writes for these bytes, padding included.
  BitSize_t EncodedBitCount(const unsigned char* input, size_t sizeInBytes) const;
  // Walks sizeInBits bits of input (the caller has checked they are there),
  // storing at most maxCharsToWrite decoded bytes; returns how many bytes the
  // bits held, stored or not.
  size_t DecodeArray(RakNet::BitStream* input, BitSize_t sizeInBits, size_t maxCharsToWrite,
                     unsigned char* output) const;

  const HuffmanCode& GetCode(unsigned char value) const { return codes_[value]; }

 private:
  struct Node {
    int left, right;  // -1 for a leaf
    int value;
  };
  std::vector<Node> nodes_;
  int root_;
  HuffmanCode codes_[256];
};

#endif
