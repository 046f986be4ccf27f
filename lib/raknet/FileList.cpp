// FileList: adding files from memory and from disk (plain or compressed with
// the server's per-file zlib form), with the list's bounds enforced on add.
#include "FileList.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

// Fills a list of files from memory or from disk and refuses entries that break the limits on name
// length, file size, file count or total size. Both disk functions read the whole file with
// FileList_ReadWholeFile and end in the in-memory AddFile, so the limits and the replacing of a
// same-named entry are handled in one place. A compressed entry keeps the zlib bytes as its data
// and the original size as fileLengthBytes, which is what the totals count. FileList_Inflate
// undoes FileList_Compress and needs that original size to accept the result.
bool FileList::AddFile(const char* filename, const char* fullPathToFile, const char* data, unsigned int dataLength,
                       unsigned int fileLength, FileListNodeContext context) {
  if (filename == nullptr) return false;
  size_t nameLength = strlen(filename);
  if (nameLength == 0 || nameLength > kFileListMaxNameLength) return false;
  if (dataLength > 0 && data == nullptr) return false;
  if (fileLength > kFileListMaxFileBytes || dataLength > kFileListMaxFileBytes) return false;

  uint64_t total = TotalFileLength();
  for (size_t i = 0; i < fileList.size(); ++i) {
    FileListNode& node = fileList[i];
    if (node.filename != filename) continue;
    // An entry with the same name, lengths and bytes counts as success and is left as it was,
    // including its context and path.
    if (node.dataLengthBytes == dataLength && node.fileLengthBytes == fileLength &&
        (dataLength == 0 || memcmp(node.data.data(), data, dataLength) == 0)) {
      return true;  // already there
    }
    // The old entry's length leaves the total before the limit check. Replacing a 10-byte file by
    // a 12-byte one in a list of 100 bytes is checked as 90 + 12 = 102.
    total -= node.fileLengthBytes;
    fileList.erase(fileList.begin() + (ptrdiff_t)i);
    // The erase leaves node dangling, so the loop must end here.
    break;
  }
  // The total is 64 bits wide, so adding a 32-bit length cannot wrap past the limit.
  if (fileList.size() >= kFileListMaxFiles || total + fileLength > kFileListMaxTotalBytes) { return false; }

  FileListNode node;
  node.filename = filename;
  if (fullPathToFile) node.fullPathToFile = fullPathToFile;
  if (dataLength > 0) node.data.assign(data, data + dataLength);
  node.dataLengthBytes = dataLength;
  node.fileLengthBytes = fileLength;
  node.context = context;
  fileList.push_back(std::move(node));
  return true;
}

bool FileList::AddFile(const char* filepath, const char* filename, FileListNodeContext context) {
  if (filepath == nullptr || filename == nullptr) return false;
  std::vector<char> bytes;
  if (!FileList_ReadWholeFile(filepath, kFileListMaxFileBytes, &bytes)) return false;
  unsigned int length = (unsigned int)bytes.size();
  return AddFile(filename, filepath, bytes.data(), length, length, context);
}

bool FileList::AddCompressedFile(const char* filepath, const char* filename, FileListNodeContext context) {
  if (filepath == nullptr || filename == nullptr) return false;
  std::vector<char> bytes, compressed;
  if (!FileList_ReadWholeFile(filepath, kFileListMaxFileBytes, &bytes)) return false;
  if (!FileList_Compress(bytes.data(), bytes.size(), &compressed)) return false;
  // Data that does not compress comes out slightly larger than it went in, so the size limit is
  // checked again on the result.
  if (compressed.size() > kFileListMaxFileBytes) return false;
  return AddFile(filename, filepath, compressed.data(), (unsigned int)compressed.size(), (unsigned int)bytes.size(),
                 context);
}

void FileList::Clear() { fileList.clear(); }

uint64_t FileList::TotalFileLength() const {
  uint64_t total = 0;
  for (const FileListNode& node : fileList) total += node.fileLengthBytes;
  return total;
}

bool FileList_ReadWholeFile(const char* path, uint32_t maxBytes, std::vector<char>* bytes) {
  bytes->clear();
  if (path == nullptr) return false;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  // The check uses the open descriptor, not the path, so it describes the very file that is read
  // below. Directories and devices are refused.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 || (uint64_t)info.st_size > maxBytes) {
    close(fd);
    return false;
  }
  size_t size = (size_t)info.st_size;
  bytes->resize(size);
  size_t done = 0;
  bool ok = true;
  while (done < size) {
    ssize_t n = read(fd, bytes->data() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // an error, or the file shrank
      ok = false;
      break;
    }
    done += (size_t)n;
  }
  // A file that grew while being read would travel cut: refuse it too.
  char extra;
  // All the bytes fstat promised are in, so one more read must return 0. A 1 means the file grew
  // and -1 is an error.
  if (ok && read(fd, &extra, 1) != 0) ok = false;
  close(fd);
  if (!ok) bytes->clear();
  return ok;
}

bool FileList_Compress(const char* data, size_t length, std::vector<char>* compressed) {
  compressed->clear();
  // compressBound gives the worst case, so the buffer cannot be too small. compress then replaces
  // capacity with the length it wrote, and the last resize trims to that.
  uLongf capacity = compressBound((uLong)length);
  compressed->resize(capacity);
  // An empty vector may give a null data pointer, so empty input gets a real address to point at.
  static const Bytef kEmpty = 0;
  const Bytef* source = length ? reinterpret_cast<const Bytef*>(data) : &kEmpty;
  if (compress(reinterpret_cast<Bytef*>(compressed->data()), &capacity, source, (uLong)length) != Z_OK) {
    compressed->clear();
    return false;
  }
  compressed->resize(capacity);
  return true;
}

bool FileList_Inflate(const char* data, size_t length, uint32_t expectedLength, std::vector<char>* inflated) {
  inflated->clear();
  z_stream stream;
  memset(&stream, 0, sizeof(stream));
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  stream.avail_in = (uInt)length;
  // Grows with what actually inflates, so a hostile declared length costs
  // nothing until the data backs it.
  int result = Z_OK;
  while (result == Z_OK) {
    size_t done = inflated->size();
    // This cannot wrap, because the loop ends as soon as the output passes expectedLength. For an
    // expected 100000 bytes the room is at most 65536, then 34464, then 1.
    size_t room = expectedLength - done;
    if (room == 0) room = 1;  // room for one byte to detect overlong data
    if (room > 65536) room = 65536;
    inflated->resize(done + room);
    stream.next_out = reinterpret_cast<Bytef*>(inflated->data() + done);
    stream.avail_out = (uInt)room;
    result = inflate(&stream, Z_NO_FLUSH);
    inflated->resize(done + room - stream.avail_out);
    if (inflated->size() > expectedLength) break;
    if (result == Z_BUF_ERROR && stream.avail_in == 0) break;  // truncated
  }
  inflateEnd(&stream);
  // Both tests are needed: the stream must reach its end, where zlib has verified its checksum,
  // and the size must be exactly the declared one.
  bool ok = result == Z_STREAM_END && inflated->size() == expectedLength;
  if (!ok) inflated->clear();
  return ok;
}
