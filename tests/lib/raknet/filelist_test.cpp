// FileList (adding from memory and disk, the compressed form, its bounds) and
// the byte forms of the file-list transfer's set header and file message.
#include "BitStream.h"
#include "FileList.h"
#include "FileListTransfer.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Pins down what goes on the wire and what a FileList accepts. The wire tests compare written
// messages with literal bytes, then read them back through a second BitStream, skipping the id
// byte first because the readers start after it. The list tests add entries from memory or from
// scratch files, and inflate stored data to compare it with its source. Each test builds its own
// lists, so the tests share just the script's path and the helpers.
const std::string kClientScript = std::string(SERVER_TEST_DATA) + "/lib/raknet/client.nut";

std::string Hex(const unsigned char* data, size_t length) {
  std::string out;
  char buffer[4];
  for (size_t i = 0; i < length; ++i) {
    // Four bytes hold the longest piece: a space, two digits and the terminating null.
    snprintf(buffer, sizeof(buffer), i ? " %02X" : "%02X", data[i]);
    out += buffer;
  }
  return out;
}

std::string Hex(RakNet::BitStream& stream, size_t maxBytes = 1000) {
  size_t length = stream.GetNumberOfBytesUsed();
  return Hex(stream.GetData(), length < maxBytes ? length : maxBytes);
}

std::string ReadText(const std::string& path) {
  std::vector<char> bytes;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function returning a string.
  EXPECT_TRUE(FileList_ReadWholeFile(path.c_str(), kFileListMaxFileBytes, &bytes)) << path;
  return std::string(bytes.begin(), bytes.end());
}

// A scratch file in the test's own directory.
struct ScratchFile {
  std::string path;
  ScratchFile(const char* name, const std::string& contents) : path(name) {
    FILE* f = fopen(name, "wb");
    fwrite(contents.data(), 1, contents.size(), f);
    fclose(f);
  }
  // Also runs when a failed ASSERT returns early, so no scratch file is left behind for the next
  // test.
  ~ScratchFile() { unlink(path.c_str()); }
};

TEST(FileListTransferWire, SetHeaders) {
  struct Case {
    unsigned short setId;
    unsigned int count, total;
    const char* bytes;
    // Exact bit count, which the padded bytes cannot show. For 5, 1, 100 there are 8 bits of
    // message id, 16 of set id, a flag bit, then the count in 8 bits (111 1 0001) and the total in
    // 12 (111 0 01100100), since BitStream's compressed integers replace each leading zero byte by
    // one bit: 24 + 1 + 8 + 12 = 45. A zero count stops after the flag, at 25.
    BitSize_t bits;
  } cases[] = {
      {5, 1, 100, "22 05 00 F8 F3 20", 45},
      {5, 0, 0, "22 05 00 00", 25},
  };
  for (const Case& c : cases) {
    RakNet::BitStream out;
    FileListTransfer_WriteSetHeader(&out, c.setId, c.count, c.total);
    EXPECT_EQ(c.bytes, Hex(out));
    EXPECT_EQ(c.bits, out.GetNumberOfBitsUsed());

    RakNet::BitStream in(out.GetData(), out.GetNumberOfBytesUsed(), false);
    in.IgnoreBytes(1);
    unsigned short setId = 0;
    // Start from 9 so that the empty set's zeros must have been written by the reader.
    unsigned int count = 9, total = 9;
    ASSERT_TRUE(FileListTransfer_ReadSetHeader(&in, &setId, &count, &total));
    EXPECT_EQ(c.setId, setId);
    EXPECT_EQ(c.count, count);
    EXPECT_EQ(c.total, total);
  }
}

TEST(FileListTransferWire, FileMessageCarriesBothLengthsThenTheData) {
  FileListNode node;
  node.filename = "0-7-client.nut";
  node.data.assign(80, '\x5A');
  node.dataLengthBytes = 80;
  node.fileLengthBytes = 100;
  RakNet::BitStream out;
  FileListTransfer_WriteFileMessage(&out, node, 5, 0);
  ASSERT_EQ(26u + 80u, out.GetNumberOfBytesUsed());
  EXPECT_EQ("23 00 00 00 00 00 05 00 E6 0A 89 5F 55 D6 AF D1 24 05 6F 12 ED 5F 0E 50 E6 40", Hex(out, 26));
  EXPECT_EQ(std::string(80, '\x5A'), std::string((char*)out.GetData() + 26, 80));

  RakNet::BitStream in(out.GetData(), out.GetNumberOfBytesUsed(), false);
  in.IgnoreBytes(1);
  FileListTransferFileHeader header;
  ASSERT_TRUE(FileListTransfer_ReadFileHeader(&in, &header));
  EXPECT_STREQ("0-7-client.nut", header.name);
  EXPECT_EQ(5, header.setId);
  EXPECT_EQ(80u, header.dataLength);
  EXPECT_EQ(100u, header.fileLength);
  // The reader must stop on the byte boundary where the data starts, so that dataLength bytes can
  // be taken from there.
  EXPECT_EQ(26u * 8u, in.GetReadOffset());

  // The context travels as op then file id, before the set id.
  node.context = FileListNodeContext(7, 0x11223344);
  node.data.clear();
  RakNet::BitStream withContext;
  FileListTransfer_WriteFileMessage(&withContext, node, 0x1234, 0);
  EXPECT_EQ("23 07 44 33 22 11 34 12", Hex(withContext, 8));

  // Every cut of the header fails to read.
  for (unsigned int cut = 1; cut < 26; ++cut) {
    RakNet::BitStream truncated(out.GetData(), cut, false);
    truncated.IgnoreBytes(1);
    FileListTransferFileHeader ignored;
    EXPECT_FALSE(FileListTransfer_ReadFileHeader(&truncated, &ignored)) << cut << " bytes";
  }
}

TEST(FileList, CompressedFileKeepsItsRealLength) {
  FileList list;
  ASSERT_TRUE(list.AddCompressedFile(kClientScript.c_str(), "0-7-client.nut"));
  ASSERT_EQ(1u, list.Count());
  const FileListNode& node = list.fileList[0];
  std::string original = ReadText(kClientScript);
  EXPECT_EQ(original.size(), node.fileLengthBytes);
  EXPECT_EQ(node.data.size(), node.dataLengthBytes);
  EXPECT_LE(node.dataLengthBytes, original.size() + original.size() / 10 + 12);
  std::vector<char> inflated;
  ASSERT_TRUE(FileList_Inflate(node.data.data(), node.data.size(), node.fileLengthBytes, &inflated));
  EXPECT_EQ(original, std::string(inflated.begin(), inflated.end()));
  EXPECT_EQ(original.size(), list.TotalFileLength());

  // 100 bytes that do not compress still fit 100 + 10 + 12.
  std::string noise;
  for (int i = 0; i < 100; ++i) noise += (char)((i * 7919 + 13) ^ (i >> 1) * 31);
  ScratchFile hundred("hundred.bin", noise);
  ASSERT_TRUE(list.AddCompressedFile(hundred.path.c_str(), "1-3-hundred.bin"));
  EXPECT_EQ(100u, list.fileList[1].fileLengthBytes);
  EXPECT_LE(list.fileList[1].dataLengthBytes, 122u);

  // An empty file travels as an empty zlib stream.
  ScratchFile empty("empty.bin", "");
  ASSERT_TRUE(list.AddCompressedFile(empty.path.c_str(), "2-0-empty.bin"));
  EXPECT_EQ(0u, list.fileList[2].fileLengthBytes);
  // inflated still holds the script, so an empty result also proves that old contents are dropped.
  ASSERT_TRUE(FileList_Inflate(list.fileList[2].data.data(), list.fileList[2].data.size(), 0, &inflated));
  EXPECT_TRUE(inflated.empty());
}

TEST(FileList, MissingUnreadableOrOversizedFilesAreRefused) {
  FileList list;
  EXPECT_FALSE(list.AddCompressedFile("no-such-file.nut", "0-1-x.nut"));
  EXPECT_FALSE(list.AddFile("no-such-file.nut", "0-1-x.nut", FileListNodeContext()));
  EXPECT_FALSE(list.AddCompressedFile(SERVER_TEST_DATA, "0-1-dir")) << "a directory";

  ScratchFile locked("locked.bin", "secret");
  chmod(locked.path.c_str(), 0);
  // Root reads files whatever their mode, so the refusal can be checked just for other users.
  if (geteuid() != 0) { EXPECT_FALSE(list.AddCompressedFile(locked.path.c_str(), "0-2-locked")); }

  // One byte above the largest file: refused before anything is read.
  ScratchFile huge("huge.bin", "");
  // truncate extends the file without writing data, so the test needs no large buffer.
  ASSERT_EQ(0, truncate(huge.path.c_str(), (off_t)kFileListMaxFileBytes + 1));
  EXPECT_FALSE(list.AddFile(huge.path.c_str(), "1-1-huge.bin", FileListNodeContext()));
  EXPECT_EQ(0u, list.Count());
}

TEST(FileList, NamesAndReplacement) {
  FileList list;
  struct Case {
    const char* name;
    bool added;
  } cases[] = {
      {nullptr, false},
      {"", false},
      {"ok.nut", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.added, list.AddFile(c.name, nullptr, "abc", 3, 3, FileListNodeContext()))
        << (c.name ? c.name : "(null)");
  }
  std::string longest(kFileListMaxNameLength, 'n');
  EXPECT_TRUE(list.AddFile(longest.c_str(), nullptr, "x", 1, 1, FileListNodeContext()));
  std::string tooLong(kFileListMaxNameLength + 1, 'n');
  EXPECT_FALSE(list.AddFile(tooLong.c_str(), nullptr, "x", 1, 1, FileListNodeContext()));
  EXPECT_FALSE(list.AddFile("null-data", nullptr, nullptr, 4, 4, FileListNodeContext()));
  EXPECT_EQ(2u, list.Count());

  // Same name and bytes: kept in place; other bytes: replaced at the end.
  EXPECT_TRUE(list.AddFile("ok.nut", nullptr, "abc", 3, 3, FileListNodeContext()));
  EXPECT_EQ("ok.nut", list.fileList[0].filename);
  // The old entry leaves slot 0, the long name moves down into it, and the new ok.nut lands in
  // slot 1.
  EXPECT_TRUE(list.AddFile("ok.nut", nullptr, "abcd", 4, 4, FileListNodeContext()));
  ASSERT_EQ(2u, list.Count());
  EXPECT_EQ("ok.nut", list.fileList[1].filename);
  EXPECT_EQ(std::string("abcd"), std::string(list.fileList[1].data.begin(), list.fileList[1].data.end()));

  // The set total is a u32 on the wire: a list never sums past it.
  FileList full;
  for (int i = 0; i < 9; ++i) {
    std::string name = "part" + std::to_string(i);
    // No data with a full declared length is accepted, so the sum can be tested without using the
    // memory; eight such lengths fit in 32 bits and the ninth would go past them.
    EXPECT_EQ(i < 8, full.AddFile(name.c_str(), nullptr, nullptr, 0, kFileListMaxFileBytes, FileListNodeContext()))
        << name;
  }
  list.Clear();
  EXPECT_EQ(0u, list.Count());
}

TEST(FileList, InflateRejectsBadData) {
  std::string text(5000, 'q');
  std::vector<char> compressed, inflated;
  ASSERT_TRUE(FileList_Compress(text.data(), text.size(), &compressed));
  EXPECT_TRUE(FileList_Inflate(compressed.data(), compressed.size(), 5000, &inflated));
  EXPECT_FALSE(FileList_Inflate(compressed.data(), compressed.size(), 4999, &inflated)) << "longer";
  EXPECT_FALSE(FileList_Inflate(compressed.data(), compressed.size(), 5001, &inflated)) << "shorter";
  // A zlib stream ends in a four-byte checksum, so dropping three bytes may leave the whole text
  // readable but the stream unfinished.
  EXPECT_FALSE(FileList_Inflate(compressed.data(), compressed.size() - 3, 5000, &inflated)) << "cut";
  // 'n' is 0x6E, whose low four bits are not 8, the deflate method a zlib header must name.
  EXPECT_FALSE(FileList_Inflate("not zlib at all", 15, 15, &inflated));
  EXPECT_FALSE(FileList_Inflate(compressed.data(), compressed.size(), kFileListMaxFileBytes, &inflated));
  EXPECT_TRUE(inflated.empty());
}

}  // namespace
