// The string form of the wire and the frequency table of language 0 that the
// game's clients build their tree from.
#include "StringCompressor.h"

#include <string.h>

#include <vector>

#include "BitStream.h"

namespace {

// Language 0: byte value = index. 90 entries are non-zero; zero entries
// weigh 1 in the tree.
const unsigned int kEnglishFrequencies[256] = {
    0,     0,    0,    0,    0,    0,    0,   0,    0,    0,    722, 0,   0,    2,    0,    0,  // 0x00
    0,     0,    0,    0,    0,    0,    0,   0,    0,    0,    0,   0,   0,    0,    0,    0,  // 0x10
    11084, 58,   63,   1,    0,    31,   0,   317,  64,   64,   44,  0,   695,  62,   980,  266,  // 0x20
    69,    67,   56,   7,    73,   3,    14,  2,    69,   1,    167, 9,   1,    2,    25,   94,  // 0x30
    0,     195,  139,  34,   96,   48,   103, 56,   125,  653,  21,  5,   23,   64,   85,   44,  // 0x40
    34,    7,    92,   76,   147,  12,   14,  57,   15,   39,   15,  1,   1,    1,    2,    3,  // 0x50
    0,     3611, 845,  1077, 1884, 5870, 841, 1057, 2501, 3212, 164, 531, 2019, 1330, 3056, 4037,  // 0x60
    848,   47,   2586, 2919, 4771, 1707, 535, 1106, 152,  1243, 100, 0,   2,    0,    10,   0,  // 0x70
};

}  // namespace

StringCompressor::StringCompressor() : english_(kEnglishFrequencies) {}

// The instance is built on the first call and lives until the program exits; callers share the
// pointer and must not delete it.
StringCompressor* StringCompressor::Instance() {
  static StringCompressor instance;
  return &instance;
}

// Null for every language but 0, so callers must check: encoding then writes no bits at all,
// decoding returns false.
const HuffmanEncodingTree* StringCompressor::GetTree(int languageID) const {
  return languageID == 0 ? &english_ : nullptr;
}

// maxCharsToWrite counts the terminator, which is not sent: with 5, "abcdef" is cut to 4 bytes.
// Zero or a negative value means no limit.
void StringCompressor::EncodeString(const char* input, int maxCharsToWrite, RakNet::BitStream* output, int languageID) {
  const HuffmanEncodingTree* tree = GetTree(languageID);
  if (tree == nullptr || output == nullptr) return;
  // A null input is sent like an empty string, as a bit count of 0 with no codes after it.
  size_t length = input ? strlen(input) : 0;
  if (maxCharsToWrite > 0 && length >= (size_t)maxCharsToWrite) length = (size_t)maxCharsToWrite - 1;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(input);
  uint32_t bits = length ? tree->EncodedBitCount(bytes, length) : 0;
  // The prefix counts bits, not characters, because the decoder needs to know where the codes end.
  output->WriteCompressed(bits);
  if (length) tree->EncodeArray(bytes, length, output);
}

void StringCompressor::EncodeString(const std::string& input, int maxCharsToWrite, RakNet::BitStream* output,
                                    int languageID) {
  EncodeString(input.c_str(), maxCharsToWrite, output, languageID);
}

bool StringCompressor::DecodeString(char* output, int maxCharsToWrite, RakNet::BitStream* input, int languageID) {
  const HuffmanEncodingTree* tree = GetTree(languageID);
  if (maxCharsToWrite <= 0 || output == nullptr) return false;
  // Terminated before the remaining checks, so a failed decode leaves an empty string; the
  // std::string overload relies on this.
  output[0] = 0;
  if (tree == nullptr || input == nullptr) return false;
  uint32_t bits = 0;
  if (!input->ReadCompressed(bits)) return false;
  // Refuses a prefix that claims more bits than the stream still holds, before the tree reads any.
  if (bits > input->GetNumberOfUnreadBits()) return false;
  size_t count = tree->DecodeArray(input, bits, (size_t)maxCharsToWrite, reinterpret_cast<unsigned char*>(output));
  // Keeps the terminator inside the buffer: with maxCharsToWrite 8, a count of 3 puts it at index
  // 3, a count of 8 or more at index 7. A cut string still returns true.
  output[count < (size_t)maxCharsToWrite ? count : (size_t)maxCharsToWrite - 1] = 0;
  return true;
}

bool StringCompressor::DecodeString(std::string* output, int maxCharsToWrite, RakNet::BitStream* input,
                                    int languageID) {
  if (output == nullptr || maxCharsToWrite <= 0) return false;
  std::vector<char> buffer((size_t)maxCharsToWrite);
  bool ok = DecodeString(buffer.data(), maxCharsToWrite, input, languageID);
  // Copies up to the first zero byte, so a decoded zero ends the string early.
  output->assign(buffer.data());
  return ok;
}
