// A file list sent from one real peer to another over loopback: every file
// arrives whole and identical, and the large one, split by the peer, reports
// its progress at the receiver's interval.
#include "FileList.h"
#include "FileListTransfer.h"
#include "MessageIdentifiers.h"
#include "RakNetworkFactory.h"
#include "RakPeerInterface.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs a server and a client from one test thread, with Pump calling Receive on both until a
// condition holds. The steps depend on each other: connecting yields the two addresses,
// SetupReceive needs the server's and returns the set id, and Send needs the client's address and
// that id. Collector records the callbacks, and the checks compare its record with the source data
// once the set is complete.
const std::string kClientScript = std::string(SERVER_TEST_DATA) + "/lib/raknet/client.nut";

// Binds to port 0 so that the system picks a free port, reads the number back and closes the
// socket. Another process can take the port before it is used, so the caller must be ready to try
// again.
unsigned short UnusedUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  socklen_t length = sizeof(sa);
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
  close(fd);
  return ntohs(sa.sin_port);
}

std::string Noise(size_t length) {
  std::string out(length, '\0');
  // The xorshift state must not be zero, or it would stay zero; the fixed seed gives the same
  // bytes on each run.
  uint32_t x = 88172645u;
  for (size_t i = 0; i < length; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out[i] = (char)x;
  }
  return out;
}

struct Collector : FileListTransferCBInterface {
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> calls;
  unsigned int splitNotices = 0;
  bool complete = false;
  unsigned short completedSet = 0;

  bool OnFile(OnFileStruct* f) override {
    // The explicit length keeps zero bytes inside the data.
    files.emplace_back(f->fileName, std::string(f->fileData, f->byteLengthOfThisFile));
    calls.push_back(std::string("file ") + f->fileName);
    return true;
  }
  void OnFileProgress(FileProgressStruct* p) override {
    // More than one part means a notice about a message still being assembled, so some but not all
    // parts have arrived; a file that came unsplit reports a total of 1.
    if (p->partTotal > 1) {
      ++splitNotices;
      EXPECT_GT(p->partCount, 0u);
      EXPECT_LT(p->partCount, p->partTotal);
    }
    calls.push_back(std::string(p->partTotal > 1 ? "split " : "whole ") + p->onFileStruct->fileName);
  }
  bool OnDownloadComplete(DownloadCompleteStruct* summary) override {
    complete = true;
    completedSet = summary->setID;
    // false ends this receive after the one set.
    return false;
  }
};

// Runs both peers' receive loops until done() holds or five seconds pass;
// `seen` gets every packet id the application is handed.
bool Pump(RakPeerInterface* a, RakPeerInterface* b, const std::function<bool()>& done,
          const std::function<void(RakPeerInterface*, Packet*)>& seen = nullptr) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    for (RakPeerInterface* peer : {a, b}) {
      // The packet is freed right after seen returns, so seen must copy what it wants to keep.
      while (Packet* packet = peer->Receive()) {
        if (seen) seen(peer, packet);
        peer->DeallocatePacket(packet);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(FileListTransferLoopback, ListArrivesWholeWithSplitProgress) {
  RakPeerInterface* server = RakNetworkFactory::GetRakPeerInterface();
  RakPeerInterface* client = RakNetworkFactory::GetRakPeerInterface();
  Collector collector;
  FileListTransfer sender, receiver;
  server->AttachPlugin(&sender);
  client->AttachPlugin(&receiver);

  unsigned short port = 0;
  for (int attempt = 0; attempt < 10 && port == 0; ++attempt) {
    SocketDescriptor descriptor(UnusedUdpPort(), "127.0.0.1");
    // port stays 0 until a startup succeeds, which drives the retry.
    if (server->Startup(4, 0, &descriptor, 1)) port = descriptor.port;
  }
  ASSERT_NE(0, port);
  server->SetMaximumIncomingConnections(4);
  SocketDescriptor clientDescriptor(0, "127.0.0.1");
  ASSERT_TRUE(client->Startup(1, 0, &clientDescriptor, 1));
  // Asks for a notice for each arriving part; without an interval the peer gives none and
  // splitNotices would stay 0.
  client->SetSplitMessageProgressInterval(1);
  ASSERT_TRUE(client->Connect("127.0.0.1", port, nullptr, 0));

  SystemAddress serverAddress, clientAddress;
  ASSERT_TRUE(Pump(
      server, client,
      [&] { return serverAddress != UNASSIGNED_SYSTEM_ADDRESS && clientAddress != UNASSIGNED_SYSTEM_ADDRESS; },
      [&](RakPeerInterface* peer, Packet* packet) {
        if (peer == client && packet->data[0] == ID_CONNECTION_REQUEST_ACCEPTED) serverAddress = packet->systemAddress;
        if (peer == server && packet->data[0] == ID_NEW_INCOMING_CONNECTION) clientAddress = packet->systemAddress;
      }))
      << "no connection";

  unsigned short setId = receiver.SetupReceive(&collector, false, serverAddress);
  ASSERT_NE(65535, setId);

  std::string sound = Noise(120000);  // does not compress: about 90 datagrams
  FILE* f = fopen("horn.wav", "wb");
  fwrite(sound.data(), 1, sound.size(), f);
  fclose(f);
  FileList list;
  ASSERT_TRUE(list.AddCompressedFile(kClientScript.c_str(), "0-7-client.nut"));
  ASSERT_TRUE(list.AddCompressedFile("horn.wav", "1-2-horn.wav"));
  // The list already holds the compressed bytes, so the file is not needed for sending.
  unlink("horn.wav");
  ASSERT_TRUE(sender.Send(&list, nullptr, clientAddress, setId, HIGH_PRIORITY, 0, false));
  list.Clear();  // the peer holds its own copy

  std::vector<unsigned char> leaked;  // transfer ids that reached the application
  ASSERT_TRUE(Pump(
      server, client, [&] { return collector.complete; },
      [&](RakPeerInterface*, Packet* packet) {
        unsigned char id = packet->data[0];
        // Relies on the transfer's ids being consecutive, from 33 for a progress notice through 34
        // and 35 for the set header and the file message.
        if (id >= ID_DOWNLOAD_PROGRESS && id <= ID_FILE_LIST_REFERENCE_PUSH_ACK) leaked.push_back(id);
      }))
      << "transfer did not complete";
  EXPECT_TRUE(leaked.empty()) << "the plug-in let transfer messages through";
  EXPECT_EQ(setId, collector.completedSet);

  ASSERT_EQ(2u, collector.files.size());
  std::vector<char> script;
  ASSERT_TRUE(FileList_ReadWholeFile(kClientScript.c_str(), kFileListMaxFileBytes, &script));
  EXPECT_EQ("0-7-client.nut", collector.files[0].first);
  EXPECT_EQ(std::string(script.begin(), script.end()), collector.files[0].second);
  EXPECT_EQ("1-2-horn.wav", collector.files[1].first);
  // EXPECT_TRUE keeps a failure from printing both 120000-byte strings.
  EXPECT_TRUE(sound == collector.files[1].second) << "the split file arrived corrupted";
  EXPECT_GT(collector.splitNotices, 10u) << "no progress while the split file arrived";
  // Entries 0 and 1 are the script's progress and file calls, which holds while the script fits in
  // one datagram.
  EXPECT_EQ("split 1-2-horn.wav", collector.calls[2]) << "progress after the small file";
  EXPECT_EQ("file 1-2-horn.wav", collector.calls.back());

  client->Shutdown(0);
  server->Shutdown(0);
  RakNetworkFactory::DestroyRakPeerInterface(client);
  RakNetworkFactory::DestroyRakPeerInterface(server);
}

}  // namespace
