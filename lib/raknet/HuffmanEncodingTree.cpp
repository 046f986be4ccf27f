// Builds the Huffman tree with the library's tie-breaking and turns bytes into
// codes and codes back into bytes.
#include "HuffmanEncodingTree.h"

#include <string.h>

#include "BitStream.h"

// Builds a Huffman tree from 256 byte frequencies, then walks it from the root to record each
// byte's code. Encoding looks codes up in codes_ while decoding follows nodes_ bit by bit, so both
// ends need the same table and the same tie order. Nodes 0 to 255 are the leaves, each at the
// index of its byte value.
HuffmanEncodingTree::HuffmanEncodingTree(const unsigned int frequencyTable[256]) : root_(-1) {
  struct Weighted {
    unsigned long long weight;
    int node;
  };
  std::vector<Weighted> list;  // ascending weight
  // A new entry goes in front of others of equal weight. Changing < to <= would alter the codes
  // and break decoding by peers that use this order.
  auto insert = [&list](Weighted w) {
    size_t at = 0;
    while (at < list.size() && list[at].weight < w.weight) ++at;
    list.insert(list.begin() + (long)at, w);
  };
  // 256 leaves need 255 parents, which makes 511 nodes.
  nodes_.reserve(511);
  for (int value = 0; value < 256; ++value) {
    nodes_.push_back(Node{-1, -1, value});
    insert(Weighted{frequencyTable[value] ? frequencyTable[value] : 1u, value});
  }
  for (;;) {
    Weighted lesser = list.front();
    list.erase(list.begin());
    Weighted greater = list.front();
    list.erase(list.begin());
    nodes_.push_back(Node{lesser.node, greater.node, -1});
    Weighted parent{lesser.weight + greater.weight, (int)nodes_.size() - 1};
    // Each round takes two entries and returns one, so the list is empty only after the last pair,
    // whose parent is the root.
    if (list.empty()) {
      root_ = parent.node;
      break;
    }
    insert(parent);
  }

  // Codes: the path from the root, 0 for left, 1 for right.
  memset(codes_, 0, sizeof(codes_));
  struct Step {
    int node;
    HuffmanCode path;
  };
  std::vector<Step> stack;
  stack.push_back(Step{root_, HuffmanCode{}});
  while (!stack.empty()) {
    Step step = stack.back();
    stack.pop_back();
    const Node& node = nodes_[step.node];
    if (node.left < 0) {
      codes_[node.value] = step.path;
      continue;
    }
    for (int side = 0; side < 2; ++side) {
      Step child{side ? node.right : node.left, step.path};
      // Bits are packed from the high end: at length 10 a right turn sets 0x20 in byte 1.
      if (side) child.path.bits[child.path.length >> 3] |= (unsigned char)(0x80 >> (child.path.length & 7));
      ++child.path.length;
      stack.push_back(child);
    }
  }
}

BitSize_t HuffmanEncodingTree::EncodedBitCount(const unsigned char* input, size_t sizeInBytes) const {
  unsigned long long bits = 0;
  for (size_t i = 0; i < sizeInBytes; ++i) bits += codes_[input[i]].length;
  bits = (bits + 7) & ~7ull;
  return bits > 0xFFFFFFF0ull ? 0xFFFFFFF0u : (BitSize_t)bits;
}

void HuffmanEncodingTree::EncodeArray(const unsigned char* input, size_t sizeInBytes, RakNet::BitStream* output) const {
  unsigned long long written = 0;
  for (size_t i = 0; i < sizeInBytes; ++i) {
    const HuffmanCode& code = codes_[input[i]];
    output->WriteBits(code.bits, code.length, false);
    written += code.length;
  }
  // After 13 bits the gap is 3, and after 16 it is 0.
  unsigned int gap = (unsigned int)((8 - (written & 7)) & 7);
  if (gap == 0) return;
  for (int value = 0; value < 256; ++value) {
    // The start of a longer code fills the gap, so the decoder stops inside the tree and yields no
    // extra byte. One always exists: 256 leaves need a code of at least 8 bits, and the gap is at
    // most 7.
    if (codes_[value].length > gap) {
      output->WriteBits(codes_[value].bits, gap, false);
      return;
    }
  }
}

size_t HuffmanEncodingTree::DecodeArray(RakNet::BitStream* input, BitSize_t sizeInBits, size_t maxCharsToWrite,
                                        unsigned char* output) const {
  size_t count = 0;
  int node = root_;
  for (BitSize_t i = 0; i < sizeInBits; ++i) {
    node = input->ReadBit() ? nodes_[node].right : nodes_[node].left;
    if (nodes_[node].left < 0) {
      if (count < maxCharsToWrite) output[count] = (unsigned char)nodes_[node].value;
      // Counting goes on past the limit, so the result can exceed maxCharsToWrite and is then not
      // the number of bytes stored.
      ++count;
      node = root_;
    }
  }
  return count;
}
