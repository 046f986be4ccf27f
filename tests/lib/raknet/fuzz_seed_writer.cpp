// Writes the seed corpora of the bit-stream and file-list transfer fuzzers
// with our own library, in each fuzzer's input form: streams whose reads
// follow the fuzzer's read program, and the messages a real sender hands its
// peer (plus the progress notice a peer makes of a split file message).
// Usage: raknet_fuzz_seed_writer <source dir>/tests/data/lib/raknet
#include <arpa/inet.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BitStream.h"
#include "FileList.h"
#include "FileListTransfer.h"
#include "MessageIdentifiers.h"
#include "StringCompressor.h"
#include "recording_peer.h"

using RakNet::BitStream;

namespace {

bool WriteSeed(const std::string& path, const std::vector<unsigned char>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

std::vector<unsigned char> Bytes(const BitStream& bs) {
  return std::vector<unsigned char>(bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed());
}

// Writes what read form `form` of the stream fuzzer takes at the current
// offset (the fuzzer's read offset equals our write offset while the two
// stay in step). `program` is the fuzzer's first byte; `hostileCount` puts
// the largest count into the counted read.
void WriteStep(BitStream* bs, unsigned form, unsigned program, unsigned step, bool hostileCount) {
  const BitSize_t offset = bs->GetNumberOfBitsUsed();
  static const unsigned char kPattern[16] = {0xA5, 0x3C, 0xFF, 0x00, 0x81, 0x7E, 0x55, 0xAA,
                                             0x01, 0x80, 0x10, 0x08, 0xF0, 0x0F, 0xC3, 0x99};
  switch (form) {
    case 0: {
      int max = 1 + (int)(offset % 64);
      std::string text = std::string("Los Santos player ") + std::to_string(step);
      if ((int)text.size() >= max) text.resize(max - 1);
      StringCompressor::Instance()->EncodeString(text.c_str(), max, bs);
      break;
    }
    case 1: bs->WriteCompressed((uint32_t)(step % 2 ? 0xFFFFFF80u : 2301u)); break;
    case 2: bs->WriteCompressed((uint16_t)(step % 2 ? 0x00FFu : 0xFF00u)); break;
    case 3: bs->WriteCompressed((uint8_t)(step % 2 ? 0x0Fu : 0xF0u)); break;
    case 4:
      bs->WriteVector(1250.5f, -830.25f, 14.0f);
      bs->WriteNormVector(0.0f, 0.6f, -0.8f);
      bs->WriteNormQuat(0.7071f, 0.0f, 0.7071f, 0.0f);
      break;
    case 5: bs->WriteBits(kPattern, 1 + offset % 40, (program & 1) != 0); break;
    case 6:
      bs->Write(SystemAddress(htonl(0x7F000001), 2301));
      bs->Write(uint24_t(0x123456));
      break;
    case 7: {
      char bytes[32];
      for (int i = 0; i < 32; ++i) bytes[i] = (char)kPattern[i % 16];
      bs->Write(bytes, (unsigned)(offset % 33));
      break;
    }
    case 8:
    case 9: {
      // Bits copied out or skipped: any content, the right amount.
      BitSize_t bits = form == 8 ? offset % 100 : offset % 13;
      while (bits > 0) {
        BitSize_t n = bits > 128 ? 128 : bits;
        bs->WriteBits(kPattern, n, false);
        bits -= n;
      }
      break;
    }
    case 10: {
      const unsigned sub = (program >> 4) & 3;
      uint32_t count = hostileCount ? 0xFFFFFFFFu : (sub == 0 || sub == 2 ? 24u : 3u);
      bs->Write(count);
      if (!hostileCount) {
        if (sub == 0 || sub == 2)
          bs->WriteBits(kPattern, count, false);
        else
          bs->Write(reinterpret_cast<const char*>(kPattern), count);
      }
      break;
    }
    default:
      bs->Write((uint64_t)0x0123456789ABCDEFull);
      bs->Write(true);
      bs->Write0();
      break;
  }
}

bool WriteStreamCorpus(const std::string& dir) {
  // Programs: every read form first, the four counted forms (bits, bytes,
  // copy, skip), then those with a hostile count.
  struct Seed {
    unsigned program;
    unsigned steps;
    bool hostile;
  };
  std::vector<Seed> seeds;
  for (unsigned p = 0; p < 12; ++p) seeds.push_back({p, 8, false});
  for (unsigned p : {22u, 34u, 58u}) seeds.push_back({p, 4, false});
  for (unsigned p : {10u, 22u, 34u, 58u}) seeds.push_back({p, 1, true});
  bool ok = true;
  for (const Seed& s : seeds) {
    BitStream bs;
    bs.Write((uint8_t)s.program);
    BitStream body;
    for (unsigned step = 0; step < s.steps; ++step)
      WriteStep(&body, (s.program + step * 7u) % 12u, s.program, step, s.hostile);
    std::vector<unsigned char> bytes = Bytes(bs);
    std::vector<unsigned char> rest = Bytes(body);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    char name[64];
    snprintf(name, sizeof(name), "/program-%u%s", s.program, s.hostile ? "-hostile-count" : "");
    ok = WriteSeed(dir + name, bytes) && ok;
  }
  // A whole input that is one encoded string, for the closing re-encode check.
  BitStream text;
  StringCompressor::Instance()->EncodeString("Welcome to the server, [QN]Driver!", 256, &text);
  ok = WriteSeed(dir + "/whole-string", Bytes(text)) && ok;
  return ok;
}

const SystemAddress kServer(htonl(0x7F000001), 5192);  // the fuzzer's sender
const SystemAddress kClient(htonl(0x7F000001), 40000);

// What a sender hands its peer for one set.
std::vector<std::vector<unsigned char>> SendSet(FileList* list, unsigned short setId) {
  RecordingPeer peer;
  peer.connectedTo = kClient;
  FileListTransfer sender;
  peer.AttachPlugin(&sender);
  sender.Send(list, nullptr, kClient, setId, HIGH_PRIORITY, 0, false);
  std::vector<std::vector<unsigned char>> out;
  for (const RecordingPeer::Sent& s : peer.sent) out.push_back(s.bytes);
  peer.DetachPlugin(&sender);
  return out;
}

// The fuzzer's input: a mode byte, then the message (mode 0) or the message
// after the fixed prefix the mode supplies (1: a file message's id, op, file
// id and set 0; 2: a set header's id and set 0; 3: a progress notice around
// such a file message).
std::vector<unsigned char> Seed(unsigned char mode, const std::vector<unsigned char>& message) {
  size_t skip = mode == 2 ? 3 : (mode == 1 || mode == 3) ? 8 : 0;
  std::vector<unsigned char> out{mode};
  if (message.size() > skip) out.insert(out.end(), message.begin() + skip, message.end());
  return out;
}

// A peer's notice on the first part of a split message: [33][u32 parts held]
// [u32 total parts][u32 part length] then the part, numbers little-endian.
std::vector<unsigned char> ProgressNotice(const std::vector<unsigned char>& message, uint32_t partLength, uint32_t held,
                                          uint32_t total) {
  std::vector<unsigned char> out{ID_DOWNLOAD_PROGRESS};
  for (uint32_t v : {held, total, partLength})
    for (int i = 0; i < 4; ++i) out.push_back((unsigned char)(v >> (8 * i)));
  out.insert(out.end(), message.begin(), message.begin() + std::min<size_t>(partLength, message.size()));
  return out;
}

bool WriteFileListCorpus(const std::string& dir, const std::string& dataDir) {
  bool ok = true;
  int n = 0;
  auto put = [&](const char* what, const std::vector<unsigned char>& bytes) {
    char name[96];
    snprintf(name, sizeof(name), "/%02d-%s", n++, what);
    ok = WriteSeed(dir + name, bytes) && ok;
  };

  // A package as the server sends it: a compressed client script, a plain
  // script, an empty file and a sprite (compressed noise-like bytes).
  FileList package;
  ok = package.AddCompressedFile((dataDir + "/client.nut").c_str(), "0-7-client.nut") && ok;
  ok = package.AddFile("0-1-plain.nut", nullptr, "print(1);", 9, 9, FileListNodeContext()) && ok;
  ok = package.AddFile("0-2-empty.nut", nullptr, "", 0, 0, FileListNodeContext()) && ok;
  std::string sprite(3000, '\0');
  uint32_t x = 2463534242u;
  for (char& c : sprite) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = (char)(x & 0x3F);
  }
  std::vector<char> packed;
  ok = FileList_Compress(sprite.data(), sprite.size(), &packed) && ok;
  ok = package.AddFile("2-4-logo.png", nullptr, packed.data(), (unsigned)packed.size(), (unsigned)sprite.size(),
                       FileListNodeContext()) &&
       ok;
  std::vector<std::vector<unsigned char>> set0 = SendSet(&package, 0);
  if (set0.size() != 5) return false;
  for (size_t i = 0; i < set0.size(); ++i) put(i == 0 ? "header" : "file", Seed(0, set0[i]));
  put("header-mode", Seed(2, set0[0]));
  for (size_t i = 1; i < set0.size(); ++i) put("file-mode", Seed(1, set0[i]));
  put("notice", Seed(0, ProgressNotice(set0[4], 200, 1, 4)));
  put("notice-mode", Seed(3, set0[1]));

  // An empty set, a file with an op and file id, and a set nobody registered.
  FileList empty;
  put("empty-set", Seed(0, SendSet(&empty, 0)[0]));
  FileList tagged;
  ok = tagged.AddFile("1-9-horn.wav", nullptr, "RIFF", 4, 4, FileListNodeContext(3, 77)) && ok;
  std::vector<std::vector<unsigned char>> set0b = SendSet(&tagged, 0);
  for (const auto& m : set0b) put("tagged", Seed(0, m));
  for (const auto& m : SendSet(&tagged, 9)) put("unregistered-set", Seed(0, m));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <tests/data/lib/raknet>\n", argv[0]);
    return 2;
  }
  std::string data = argv[1];
  bool ok = WriteStreamCorpus(data + "/stream_corpus") && WriteFileListCorpus(data + "/filelisttransfer_corpus", data);
  if (!ok) fprintf(stderr, "could not write the corpora (do the folders exist?)\n");
  return ok ? 0 : 1;
}
