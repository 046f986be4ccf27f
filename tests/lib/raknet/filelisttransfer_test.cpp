// The file-list transfer plug-in between two recording peers: what the
// sender hands to the peer, and how the receiver rebuilds a set from those
// messages (and from split-progress notices), including hostile ones.
#include "BitStream.h"
#include "FileList.h"
#include "FileListTransfer.h"
#include "MessageIdentifiers.h"
#include "RakPeerInterface.h"
#include "recording_peer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Exercises both ends without a network: Send leaves its messages in the server peer's sent list,
// and Deliver hands bytes straight to the receiver's OnReceive, so a test can replay, cut or forge
// them. Collector logs the callbacks in call order, and its log can be checked as soon as Deliver
// returns. A set header has to be delivered before its files, which DeliverAll does by following
// the sending order. Completing a set ends its receive, so a test that needs a fresh one builds
// another Link.
const std::string kClientScript = std::string(SERVER_TEST_DATA) + "/lib/raknet/client.nut";

// Collects what the receiving side is told.
struct Collector : FileListTransferCBInterface {
  // Owns copies of the name and bytes, so a record can be checked after the callback has returned.
  struct File {
    std::string name;
    std::string data;
    unsigned int index, setId, filesInSet, setLength;
  };
  std::vector<File> files;
  std::vector<std::string> calls;  // "progress a/b", "file name", "complete n"
  std::vector<DownloadCompleteStruct> completions;
  bool dereferenced = false;

  bool OnFile(OnFileStruct* f) override {
    files.push_back({f->fileName, std::string(f->fileData, f->byteLengthOfThisFile), f->fileIndex, f->setID,
                     f->numberOfFilesInThisSet, f->byteLengthOfThisSet});
    calls.push_back(std::string("file ") + f->fileName);
    return true;
  }
  void OnFileProgress(FileProgressStruct* p) override {
    calls.push_back("progress " + std::to_string(p->partCount) + "/" + std::to_string(p->partTotal) + " " +
                    p->onFileStruct->fileName);
  }
  bool OnDownloadComplete(DownloadCompleteStruct* summary) override {
    completions.push_back(*summary);
    calls.push_back("complete " + std::to_string(summary->numberOfFilesInThisSet));
    // false lets the receiver drop this handler after the set, which shows up as OnDereference and
    // an inactive set id.
    return false;
  }
  // Set when the receiver lets go of the handler, after a completed set or a closed connection.
  void OnDereference() override { dereferenced = true; }
};

const SystemAddress kServer(htonl(0x0A000001), 5192);  // 10.0.0.1
const SystemAddress kClient(htonl(0x0A000002), 40000);

// A sender and a receiver plug-in, each on its own recording peer.
struct Link {
  // Declared before the plug-ins, so the peers are destroyed after the plug-ins attached to them.
  RecordingPeer serverPeer, clientPeer;
  Collector collector;  // outlives the receiver, which tells it when it goes
  FileListTransfer sender, receiver;
  unsigned short setId;

  // The order matters: SetupReceive returns 65535 unless the receiver is attached and its peer is
  // connected to the given sender. The first successful call gives set id 0.
  Link() {
    serverPeer.connectedTo = kClient;
    clientPeer.connectedTo = kServer;
    serverPeer.AttachPlugin(&sender);
    clientPeer.AttachPlugin(&receiver);
    setId = receiver.SetupReceive(&collector, false, kServer);
  }

  // Takes the bytes by value so that the packet points at a private buffer that lives until
  // OnReceive returns; deleteData is false because the vector owns that buffer. The result tells
  // whether the receiver consumed the message or left it to the application.
  PluginReceiveResult Deliver(std::vector<unsigned char> bytes, SystemAddress from = kServer) {
    Packet packet;
    packet.systemAddress = from;
    packet.guid = RakNetGUID(77);
    packet.length = (unsigned int)bytes.size();
    packet.bitSize = packet.length * 8;
    packet.data = bytes.data();
    packet.deleteData = false;
    return receiver.OnReceive(&packet);
  }
  // Does not empty the sent list, so a second call would deliver the same messages again.
  void DeliverAll() {
    for (const RecordingPeer::Sent& s : serverPeer.sent) Deliver(s.bytes);
  }
};

std::string ReadFile(const std::string& path) {
  std::vector<char> bytes;
  EXPECT_TRUE(FileList_ReadWholeFile(path.c_str(), kFileListMaxFileBytes, &bytes));
  return std::string(bytes.begin(), bytes.end());
}

// Bytes that zlib cannot shrink, so a compressed file stays large.
std::string Noise(size_t length) {
  std::string out(length, '\0');
  uint32_t x = 2463534242u;
  for (size_t i = 0; i < length; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out[i] = (char)x;
  }
  return out;
}

TEST(FileListTransfer, SenderHandsHeaderThenEachFileToThePeer) {
  Link link;
  FileList list;
  ASSERT_TRUE(list.AddCompressedFile(kClientScript.c_str(), "0-7-client.nut", FileListNodeContext()));
  std::string sprite = Noise(3000);
  ASSERT_TRUE(list.AddFile("2-4-logo.png", nullptr, sprite.data(), (unsigned)sprite.size(), (unsigned)sprite.size(),
                           FileListNodeContext()));
  ASSERT_TRUE(link.sender.Send(&list, nullptr, kClient, 9, HIGH_PRIORITY, 0, false));

  ASSERT_EQ(3u, link.serverPeer.sent.size());
  for (const RecordingPeer::Sent& s : link.serverPeer.sent) {
    EXPECT_EQ(HIGH_PRIORITY, s.priority);
    // Ordered delivery on one channel is what brings the header in before the files that depend on
    // it.
    EXPECT_EQ(RELIABLE_ORDERED, s.reliability);
    EXPECT_EQ(0, s.channel);
    EXPECT_EQ(kClient, s.target.systemAddress);
    EXPECT_FALSE(s.broadcast);
  }
  // The header's total is the sum of the uncompressed lengths.
  RakNet::BitStream header;
  // The script counts with its size on disk, although the list holds it compressed.
  FileListTransfer_WriteSetHeader(&header, 9, 2, (unsigned)(ReadFile(kClientScript).size() + 3000));
  EXPECT_EQ(std::vector<unsigned char>(header.GetData(), header.GetData() + header.GetNumberOfBytesUsed()),
            link.serverPeer.sent[0].bytes);
  EXPECT_EQ(ID_FILE_LIST_TRANSFER_FILE, link.serverPeer.sent[1].bytes[0]);

  // An empty list still sends its header.
  FileList empty;
  link.serverPeer.sent.clear();
  ASSERT_TRUE(link.sender.Send(&empty, nullptr, kClient, 10, HIGH_PRIORITY, 0, false));
  ASSERT_EQ(1u, link.serverPeer.sent.size());
  // 0x22 is the header id, 0A 00 is set 10 with the low byte first, and the last byte is the zero
  // flag bit with padding. The extra parentheses keep the commas in the braces from splitting the
  // macro's arguments.
  EXPECT_EQ((std::vector<unsigned char>{0x22, 0x0A, 0x00, 0x00}), link.serverPeer.sent[0].bytes);

  FileListTransfer detached;
  EXPECT_FALSE(detached.Send(&list, nullptr, kClient, 1, HIGH_PRIORITY, 0, false)) << "no peer";
}

TEST(FileListTransfer, ReceiverRebuildsTheSetWholeAndIdentical) {
  Link link;
  EXPECT_EQ(0, link.setId);
  FileList list;
  ASSERT_TRUE(list.AddCompressedFile(kClientScript.c_str(), "0-7-client.nut"));
  std::string sound = Noise(200000);  // far beyond one datagram
  std::vector<char> packed;
  ASSERT_TRUE(FileList_Compress(sound.data(), sound.size(), &packed));
  // Two lengths: the packed size is what travels, the sound's size is what the receiver must get
  // after inflating.
  ASSERT_TRUE(list.AddFile("1-2-horn.wav", nullptr, packed.data(), (unsigned)packed.size(), (unsigned)sound.size(),
                           FileListNodeContext()));
  link.sender.Send(&list, nullptr, kClient, link.setId, HIGH_PRIORITY, 0, false);
  link.DeliverAll();

  ASSERT_EQ(2u, link.collector.files.size());
  EXPECT_EQ("0-7-client.nut", link.collector.files[0].name);
  EXPECT_EQ(ReadFile(kClientScript), link.collector.files[0].data);
  EXPECT_EQ("1-2-horn.wav", link.collector.files[1].name);
  EXPECT_TRUE(sound == link.collector.files[1].data) << "file corrupted";
  EXPECT_EQ(1u, link.collector.files[1].index);
  EXPECT_EQ(2u, link.collector.files[1].filesInSet);
  EXPECT_EQ(link.setId, link.collector.files[1].setId);
  // A file that arrives in one message still gets one progress call, with 0 of 1, before its
  // OnFile.
  EXPECT_EQ((std::vector<std::string>{"progress 0/1 0-7-client.nut", "file 0-7-client.nut", "progress 0/1 1-2-horn.wav",
                                      "file 1-2-horn.wav", "complete 2"}),
            link.collector.calls);
  ASSERT_EQ(1u, link.collector.completions.size());
  EXPECT_EQ(link.setId, link.collector.completions[0].setID) << "summary names another set";
  EXPECT_EQ(kServer, link.collector.completions[0].senderSystemAddress);
  EXPECT_TRUE(link.collector.dereferenced);
  EXPECT_FALSE(link.receiver.IsHandlerActive(link.setId));
}

TEST(FileListTransfer, VanishedFileIsReportedAndTheRestArrives) {
  Link link;
  FileList list;
  const char* path = "vanishing.nut";
  FILE* f = fopen(path, "wb");
  fputs("print(1);", f);
  fclose(f);
  unlink(path);  // gone before the request is served
  // The false result is the report: the file never joins the list, so the header announces one
  // file and the set can still complete.
  EXPECT_FALSE(list.AddCompressedFile(path, "0-1-vanishing.nut"));
  ASSERT_TRUE(list.AddCompressedFile(kClientScript.c_str(), "0-2-client.nut"));
  link.sender.Send(&list, nullptr, kClient, link.setId, HIGH_PRIORITY, 0, false);
  link.DeliverAll();
  ASSERT_EQ(1u, link.collector.files.size());
  EXPECT_EQ("0-2-client.nut", link.collector.files[0].name);
  ASSERT_EQ(1u, link.collector.completions.size());
  EXPECT_EQ(1u, link.collector.completions[0].numberOfFilesInThisSet);
}

TEST(FileListTransfer, EmptySetCompletesAtOnce) {
  Link link;
  FileList empty;
  link.sender.Send(&empty, nullptr, kClient, link.setId, HIGH_PRIORITY, 0, false);
  link.DeliverAll();
  // The header alone has to finish the set, since no file message follows to do so.
  ASSERT_EQ(1u, link.collector.completions.size());
  EXPECT_EQ(link.setId, link.collector.completions[0].setID);
  EXPECT_EQ(0u, link.collector.completions[0].numberOfFilesInThisSet);
  EXPECT_EQ(0u, link.collector.completions[0].byteLengthOfThisSet);
}

TEST(FileListTransfer, SetIdsAndReceiverLifetime) {
  RecordingPeer peer;
  peer.connectedTo = kServer;
  Collector a, b;
  FileListTransfer receiver;
  EXPECT_EQ(65535, receiver.SetupReceive(&a, false, kServer)) << "not attached";
  peer.AttachPlugin(&receiver);
  // The peer is connected to kServer, so this address is refused. Neither refusal uses up an id:
  // the next call still gets 0.
  EXPECT_EQ(65535, receiver.SetupReceive(&a, false, kClient)) << "not connected to that sender";
  EXPECT_EQ(0, receiver.SetupReceive(&a, false, kServer));
  EXPECT_EQ(1, receiver.SetupReceive(&b, false, kServer));
  receiver.OnClosedConnection(kServer, UNASSIGNED_RAKNET_GUID, LCR_CONNECTION_LOST);
  EXPECT_TRUE(a.dereferenced && b.dereferenced);
  EXPECT_FALSE(receiver.IsHandlerActive(0));

  // A handler asked to be deleted is deleted with its receive.
  receiver.SetupReceive(new Collector, true, kServer);
  receiver.OnShutdown();  // ASan reports a leak otherwise
}

TEST(FileListTransfer, ForeignOrHostileMessagesChangeNothing) {
  Link link;
  FileList list;
  ASSERT_TRUE(list.AddCompressedFile(kClientScript.c_str(), "0-7-client.nut"));
  link.sender.Send(&list, nullptr, kClient, link.setId, HIGH_PRIORITY, 0, false);
  std::vector<unsigned char> header = link.serverPeer.sent[0].bytes;
  std::vector<unsigned char> file = link.serverPeer.sent[1].bytes;

  // From another address, or for a set nobody set up: consumed, ignored.
  EXPECT_EQ(RR_STOP_PROCESSING_AND_DEALLOCATE, link.Deliver(header, kClient));
  EXPECT_EQ(RR_STOP_PROCESSING_AND_DEALLOCATE, link.Deliver(file, kClient));
  link.serverPeer.sent.clear();
  // This receiver has set up just set 0, so 33 is unknown to it.
  link.sender.Send(&list, nullptr, kClient, 33, HIGH_PRIORITY, 0, false);
  link.DeliverAll();
  // Every cut of the file message, and a message claiming more data than it
  // holds: nothing delivered, nothing read past the end.
  for (size_t cut = 0; cut < file.size(); ++cut) {
    link.Deliver(std::vector<unsigned char>(file.begin(), file.begin() + (ptrdiff_t)cut));
  }
  for (size_t cut = 0; cut < header.size(); ++cut) {
    link.Deliver(std::vector<unsigned char>(header.begin(), header.begin() + (ptrdiff_t)cut));
  }
  EXPECT_TRUE(link.collector.files.empty());

  // Unrelated ids pass on to the application; chunk pushes are swallowed.
  EXPECT_EQ(RR_CONTINUE_PROCESSING, link.Deliver({ID_USER_PACKET_ENUM, 1, 2}));
  EXPECT_EQ(RR_STOP_PROCESSING_AND_DEALLOCATE, link.Deliver({ID_FILE_LIST_REFERENCE_PUSH}));

  // The real messages still work afterwards.
  link.Deliver(header);
  link.Deliver(file);
  ASSERT_EQ(1u, link.collector.files.size());

  // Data that does not inflate to its declared length is not delivered, but
  // the set still completes.
  Link raw;
  FileList plain;
  // AddFile stores the bytes as given, so nine bytes of plain text travel where a zlib stream is
  // expected, and inflating fails.
  ASSERT_TRUE(plain.AddFile("0-1-plain.nut", nullptr, "print(1);", 9, 9, FileListNodeContext()));
  raw.sender.Send(&plain, nullptr, kClient, raw.setId, HIGH_PRIORITY, 0, false);
  raw.DeliverAll();
  EXPECT_TRUE(raw.collector.files.empty());
  EXPECT_EQ(1u, raw.collector.completions.size());
}

// [u8 33][u32 held][u32 total][u32 length of part 0][part 0]
std::vector<unsigned char> Notice(uint32_t held, uint32_t total, const std::vector<unsigned char>& part0) {
  // Braces make a one-element vector; parentheses would make one of 33 zeros.
  std::vector<unsigned char> notice{ID_DOWNLOAD_PROGRESS};
  for (uint32_t v : {held, total, (uint32_t)part0.size()}) {
    // Low byte first: 1400 is 0x578 and goes out as 78 05 00 00.
    for (int i = 0; i < 4; ++i) notice.push_back((unsigned char)(v >> (8 * i)));
  }
  notice.insert(notice.end(), part0.begin(), part0.end());
  return notice;
}

TEST(FileListTransfer, SplitProgressNoticesBecomeProgressCalls) {
  Link link;
  FileList list;
  std::string big = Noise(5000);
  ASSERT_TRUE(list.AddFile("1-9-big.wav", nullptr, big.data(), 5000, 5000, FileListNodeContext()));
  link.sender.Send(&list, nullptr, kClient, link.setId, HIGH_PRIORITY, 0, false);
  const std::vector<unsigned char>& file = link.serverPeer.sent[1].bytes;
  // The message is 5000 data bytes plus its header, so parts of 1400 make the four that the
  // notices claim. Part 0 holds the header, from which the receiver takes the file name.
  std::vector<unsigned char> part0(file.begin(), file.begin() + 1400);

  link.Deliver(link.serverPeer.sent[0].bytes);
  EXPECT_EQ(RR_STOP_PROCESSING_AND_DEALLOCATE, link.Deliver(Notice(1, 4, part0)));
  EXPECT_EQ(RR_STOP_PROCESSING_AND_DEALLOCATE, link.Deliver(Notice(2, 4, part0)));
  // A notice whose declared part is longer than the packet is read within it.
  std::vector<unsigned char> lying = Notice(3, 4, part0);
  // Bytes 9 to 12 hold the part length; these two lines raise it from 1400 to 65535, while the
  // packet ends after 13 + 1400 bytes.
  lying[9] = 0xFF;
  lying[10] = 0xFF;
  EXPECT_EQ(RR_STOP_PROCESSING_AND_DEALLOCATE, link.Deliver(lying));
  // Notices about other messages are the application's.
  EXPECT_EQ(RR_CONTINUE_PROCESSING, link.Deliver(Notice(1, 4, {ID_USER_PACKET_ENUM, 0, 0})));
  // Too short to hold its fields, so the receiver leaves it alone.
  EXPECT_EQ(RR_CONTINUE_PROCESSING, link.Deliver({ID_DOWNLOAD_PROGRESS, 1, 0, 0}));
  // The last two notices add no call, and no file is reported because the file message itself was
  // never delivered.
  EXPECT_EQ(
      (std::vector<std::string>{"progress 1/4 1-9-big.wav", "progress 2/4 1-9-big.wav", "progress 3/4 1-9-big.wav"}),
      link.collector.calls);
}

}  // namespace
