// Writes the seed corpus of the packet-loop fuzzer: framed messages of every
// client family, built by the framing layer, in the fuzzer's input form
// [length][sender][family][payload after the family byte]. Run it with the
// seed folder as its argument after changing a message's layout.
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "net/framing.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// Index of each family in the fuzzer's table; senders 0-3 are the connected,
// accepted, joined and unknown slots.
enum {
  F_SERVER,
  F_PLAYER,
  F_VEHICLE,
  F_PICKUP,
  F_CHECKPOINT,
  F_SPHERE,
  F_SCRIPT,
  F_DOWNLOAD,
  F_TIMESTAMP,
  F_NEW,
  F_CLOSED,
  F_LOST
};
enum { S_CONNECTED, S_ACCEPTED, S_JOINED, S_UNKNOWN };

// One message of the input form, the family byte left out of its payload.
Bytes Of(const CNetWriter& w) {
  const unsigned char* data = w.Stream().GetData();
  return Bytes(data, data + w.Stream().GetNumberOfBytesUsed());
}
Bytes Entry(uint8_t sender, uint8_t family, const Bytes& message) {
  Bytes out = {(unsigned char)(message.size() - 1), sender, family};
  out.insert(out.end(), message.begin() + 1, message.end());
  return out;
}
Bytes Bare(uint8_t subId) { return Of(CNetWriter(MSG_SERVER, subId)); }
Bytes Notice(uint8_t sender, uint8_t family) { return {0, sender, family}; }

Bytes JoinRequest(const char* name) {
  CNetWriter w(MSG_SERVER, 0);
  w.String(name, 64);
  for (uint8_t b : {1, 1, 0, 16}) w.CompressedU8(b);
  w.CompactU32(49);
  w.Bit(true);
  w.String("QN-SEED", 42);
  return Of(w);
}
Bytes Text(uint8_t subId, const char* text) {
  CNetWriter w(MSG_SERVER, subId);
  w.String(text, 128);
  return Of(w);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  std::vector<std::pair<std::string, Bytes>> seeds;
  auto add = [&](const std::string& name, std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    seeds.emplace_back(name, all);
  };
  // The server family, each message from an accepted player and from one
  // that has not joined yet.
  std::vector<std::pair<std::string, Bytes>> server;
  server.emplace_back("join", JoinRequest("Seed"));
  for (uint8_t sub : {5, 13, 15, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29})
    server.emplace_back("server-" + std::to_string(sub), Bare(sub));
  CNetWriter ping(MSG_SERVER, 7);
  ping.Bit(true);
  server.emplace_back("pinglist", Of(ping));
  server.emplace_back("chat", Text(30, "hello there"));
  server.emplace_back("action", Text(32, "me waves"));
  server.emplace_back("command", Text(32, "kick  5"));
  for (const auto& s : server) {
    add(s.first + "-accepted", {Entry(S_ACCEPTED, F_SERVER, s.second)});
    add(s.first + "-connected", {Entry(S_CONNECTED, F_SERVER, s.second)});
  }
  // The other client families, with a few bytes behind the sub-id.
  const struct {
    const char* name;
    uint8_t family, index;
  } families[] = {{"player", MSG_PLAYER, F_PLAYER},      {"vehicle", MSG_VEHICLE, F_VEHICLE},
                  {"pickup", MSG_PICKUP, F_PICKUP},      {"checkpoint", MSG_CHECKPOINT, F_CHECKPOINT},
                  {"sphere", MSG_SPHERE, F_SPHERE},      {"script", MSG_SCRIPT, F_SCRIPT},
                  {"download", MSG_DOWNLOAD, F_DOWNLOAD}};
  for (const auto& f : families) {
    for (uint8_t sub : {0, 1, 10}) {
      CNetWriter w(f.family, sub);
      w.CompactU16(300);
      w.ScaledVector(Vector3(1.5f, -2.25f, 3000.0f));
      w.String("seed", 64);
      add(std::string(f.name) + "-" + std::to_string(sub), {Entry(S_JOINED, f.index, Of(w))});
    }
  }
  // Time-stamped player and vehicle messages, and a stamp on the server family.
  for (uint8_t family : {MSG_PLAYER, MSG_VEHICLE, MSG_SERVER}) {
    CNetWriter w(family, 10, true);
    w.ScaledVector(Vector3(10, 20, 30));
    Bytes e = Entry(S_JOINED, F_TIMESTAMP, Of(w));
    add("timestamp-" + std::to_string(family), {e});
  }
  // Connection life: a new connection joins, chats and leaves; a lost one;
  // messages from a slot that never connected.
  add("life",
      {Notice(S_UNKNOWN, F_NEW), Entry(S_UNKNOWN, F_SERVER, JoinRequest("Late")), Entry(S_UNKNOWN, F_SERVER, Bare(13)),
       Entry(S_UNKNOWN, F_SERVER, Text(30, "hi")), Notice(S_UNKNOWN, F_CLOSED)});
  add("lost", {Notice(S_JOINED, F_LOST), Entry(S_JOINED, F_SERVER, Text(30, "after"))});
  add("second-join", {Entry(S_ACCEPTED, F_SERVER, JoinRequest("Again"))});
  add("crash-then-chat", {Entry(S_JOINED, F_SERVER, Bare(15)), Entry(S_JOINED, F_SERVER, Text(30, "ghost"))});

  for (const auto& seed : seeds) {
    std::string path = std::string(argv[1]) + "/" + seed.first;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file || fwrite(seed.second.data(), 1, seed.second.size(), file) != seed.second.size()) {
      fprintf(stderr, "could not write %s\n", path.c_str());
      if (file) fclose(file);
      return 1;
    }
    fclose(file);
  }
  printf("%zu seeds written to %s\n", seeds.size(), argv[1]);
  return 0;
}
