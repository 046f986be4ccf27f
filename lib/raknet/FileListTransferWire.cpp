// The file-list transfer's two messages, written and read field by field:
// the set header (id 34) and the file message (id 35) in the form the game
// clients expect, with the data length followed by the real file length.
#include "FileListTransfer.h"

#include "BitStream.h"
#include "MessageIdentifiers.h"
#include "StringCompressor.h"

namespace {
// Turns the transfer's two messages into bits and back, with each reader taking the fields in the
// order its writer put them. The fields carry no tags and some are not whole bytes, so a change of
// order or type on one side garbles all that follows. The readers expect the caller to have
// skipped the message id, and return false when a field cannot be read.
const int kMaxNameChars = 512;  // at most 511 characters travel
}

void FileListTransfer_WriteSetHeader(RakNet::BitStream* out, unsigned short setId, unsigned int fileCount,
                                     unsigned int totalLength) {
  out->Write((MessageID)ID_FILE_LIST_TRANSFER_HEADER);
  out->Write(setId);
  // One bit tells whether files follow. An empty set stops here, and its reader reports 0 files
  // and 0 bytes.
  out->Write(fileCount != 0);
  if (fileCount == 0) return;
  out->WriteCompressed(fileCount);
  out->WriteCompressed(totalLength);
}

void FileListTransfer_WriteFileMessage(RakNet::BitStream* out, const FileListNode& node, unsigned short setId,
                                       unsigned int fileIndex) {
  unsigned int dataLength = (unsigned int)node.data.size();
  out->Write((MessageID)ID_FILE_LIST_TRANSFER_FILE);
  out->Write(node.context.op);
  out->Write(node.context.fileId);
  out->Write(setId);
  StringCompressor::Instance()->EncodeString(node.filename.c_str(), kMaxNameChars, out);
  out->WriteCompressed(fileIndex);
  out->WriteCompressed(dataLength);
  out->WriteCompressed(node.fileLengthBytes);
  // The padding puts the data on a whole byte, which lets the receiver find it by byte offset.
  out->AlignWriteToByteBoundary();
  if (dataLength > 0) out->Write(node.data.data(), dataLength);
}

bool FileListTransfer_ReadSetHeader(RakNet::BitStream* in, unsigned short* setId, unsigned int* fileCount,
                                    unsigned int* totalLength) {
  bool any = false;
  *fileCount = *totalLength = 0;
  if (!in->Read(*setId) || !in->Read(any)) return false;
  if (!any) return true;
  // Locals keep the outputs at 0 if the second read fails after the first succeeded.
  unsigned int count = 0, total = 0;
  if (!in->ReadCompressed(count) || !in->ReadCompressed(total)) return false;
  *fileCount = count;
  *totalLength = total;
  return true;
}

bool FileListTransfer_ReadFileHeader(RakNet::BitStream* in, FileListTransferFileHeader* header) {
  unsigned char op = 0;
  unsigned int fileId = 0;
  if (!in->Read(op) || !in->Read(fileId) || !in->Read(header->setId)) return false;
  header->context = FileListNodeContext(op, fileId);
  if (!StringCompressor::Instance()->DecodeString(header->name, kMaxNameChars, in)) return false;
  // The lengths are returned as read. The caller must check them against the packet before using
  // them.
  if (!in->ReadCompressed(header->fileIndex) || !in->ReadCompressed(header->dataLength) ||
      !in->ReadCompressed(header->fileLength)) {
    return false;
  }
  in->AlignReadToByteBoundary();
  return true;
}
