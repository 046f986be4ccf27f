// StringCompressor: texts on the wire as a compressed u32 bit count (a
// multiple of 8) followed by the Huffman codes of their bytes (language 0,
// the library's English frequency table). The terminator never travels.
#ifndef RAKNET_STRINGCOMPRESSOR_H
#define RAKNET_STRINGCOMPRESSOR_H

#include <string>

#include "HuffmanEncodingTree.h"

namespace RakNet {
class BitStream;
}

class StringCompressor {
 public:
  // The one instance; its tree is built on first use and never changes, so
  // it may be used from any thread.
  static StringCompressor* Instance();

  // Writes at most maxCharsToWrite - 1 characters of input (all of it when
  // maxCharsToWrite <= 0 or it is shorter). Null and "" both give 8 bits.
  // An unknown language writes nothing.
  void EncodeString(const char* input, int maxCharsToWrite, RakNet::BitStream* output, int languageID = 0);
  void EncodeString(const std::string& input, int maxCharsToWrite, RakNet::BitStream* output, int languageID = 0);

  // Reads a string into output (room for maxCharsToWrite bytes, terminator
  // included), keeping at most maxCharsToWrite - 1 characters but consuming
  // every bit the sender announced. False, with output "", when
  // maxCharsToWrite <= 0, the language is unknown, or the stream holds fewer
  // bits than announced.
  bool DecodeString(char* output, int maxCharsToWrite, RakNet::BitStream* input, int languageID = 0);
  bool DecodeString(std::string* output, int maxCharsToWrite, RakNet::BitStream* input, int languageID = 0);

  // The tree of a language; null when there is none.
  const HuffmanEncodingTree* GetTree(int languageID) const;

 private:
  StringCompressor();
  HuffmanEncodingTree english_;
};

#endif
