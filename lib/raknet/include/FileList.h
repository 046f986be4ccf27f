// A list of named files held in memory, ready for FileListTransfer. A file is
// read from disk whole when it is added, so a missing, unreadable or changing
// file is refused at that point and never travels half. The compressed form
// holds the zlib bytes as data and the original length as file length.
#ifndef RAKNET_FILELIST_H
#define RAKNET_FILELIST_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct FileListNodeContext {
  FileListNodeContext() : op(0), fileId(0) {}
  FileListNodeContext(unsigned char o, unsigned int f) : op(o), fileId(f) {}
  unsigned char op;
  unsigned int fileId;
};

struct FileListNode {
  std::string filename;  // the name the receiver sees
  std::string fullPathToFile;  // informational
  std::vector<char> data;  // the bytes sent
  unsigned int dataLengthBytes = 0;  // == data.size()
  unsigned int fileLengthBytes = 0;  // the real (uncompressed) length
  FileListNodeContext context;
};

// Bounds of one list: the longest name that travels whole, the largest file,
// the most files and the most bytes (sum of file lengths, a u32 on the wire).
const size_t kFileListMaxNameLength = 511;
const uint32_t kFileListMaxFileBytes = 536870911u;
const size_t kFileListMaxFiles = 65535;
const uint64_t kFileListMaxTotalBytes = 0xFFFFFFFFull;

class FileList {
 public:
  // Adds a file from memory under filename (copying data). A node of the
  // same name is replaced unless it holds the same lengths and bytes. False,
  // and nothing added, for a null or overlong name, a length above the
  // bounds, or a full list.
  bool AddFile(const char* filename, const char* fullPathToFile, const char* data, unsigned int dataLength,
               unsigned int fileLength, FileListNodeContext context);
  // Reads the file at filepath whole and adds it under filename. False, and
  // nothing added, when it cannot be opened or read in full, or is too large.
  bool AddFile(const char* filepath, const char* filename, FileListNodeContext context);
  // Reads the file whole, zlib-compresses it and adds the compressed bytes
  // with the original length as file length. Same failures as above.
  bool AddCompressedFile(const char* filepath, const char* filename,
                         FileListNodeContext context = FileListNodeContext());

  void Clear();
  size_t Count() const { return fileList.size(); }
  // Sum of the file lengths, as the set header carries it.
  uint64_t TotalFileLength() const;

  std::vector<FileListNode> fileList;
};

// Reads a whole file into bytes; false when it is missing, unreadable, larger
// than maxBytes or changes length while being read.
bool FileList_ReadWholeFile(const char* path, uint32_t maxBytes, std::vector<char>* bytes);

// The server's per-file compression: zlib compress at the default level.
bool FileList_Compress(const char* data, size_t length, std::vector<char>* compressed);
// Inflates data into exactly expectedLength bytes; false when the data is not
// a zlib stream of that length.
bool FileList_Inflate(const char* data, size_t length, uint32_t expectedLength, std::vector<char>* inflated);

#endif
