// FileListTransfer: the sender that hands a list's messages to the peer, and
// the receiver that checks every field of a message against its length and
// its registered set before using it.
#include "FileListTransfer.h"

#include "BitStream.h"
#include "MessageIdentifiers.h"
#include "RakPeerInterface.h"

#include <string.h>

#include <vector>

namespace {

// Sends a file list as one set header followed by one message per file, and on the other side
// matches such messages to registered handlers. SetupReceive gives out a set id and stores a
// Receiver under it. OnReceive routes packets by their first byte, and the header and file paths
// update that Receiver's counts until Complete reports the set. Handlers may cancel receives from
// inside a call, so a Receiver is looked up again before it is used after one. Receivers are
// removed only through Drop, which also releases the handler.
const unsigned short kNoSet = 65535;
// A progress notice: [u8 33][u32 parts held][u32 total parts][u32 length of
// part 0][part 0, which starts with the split message's own id].
const unsigned int kNoticeHeaderBytes = 13;

// Shifting byte by byte makes the result independent of the host's byte order and of alignment: 01
// 02 00 00 gives 513.
uint32_t ReadLittleEndian32(const unsigned char* bytes) {
  return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
}

// The struct is reset first, so fields the caller does not set keep their defaults. The copy takes
// the size of file->fileName, so header.name must be at least that large.
void FillOnFile(OnFileStruct* file, const FileListTransferFileHeader& header, const Packet* packet) {
  *file = OnFileStruct();
  file->fileIndex = header.fileIndex;
  memcpy(file->fileName, header.name, sizeof(file->fileName));
  file->byteLengthOfThisFile = header.fileLength;
  file->setID = header.setId;
  file->context = header.context;
  file->senderSystemAddress = packet->systemAddress;
  file->senderGuid = packet->guid;
}

}  // namespace

FileListTransfer::FileListTransfer() {}

// Handlers still registered get their OnDereference here, and the owned ones are deleted.
FileListTransfer::~FileListTransfer() { DropAll(); }

// ---- sending --------------------------------------------------------------

bool FileListTransfer::Send(FileList* fileList, RakPeerInterface* rakPeer, SystemAddress recipient,
                            unsigned short setID, PacketPriority priority, char orderingChannel, bool compressData) {
  (void)compressData;
  // A peer passed in wins over the attached one, so sending also works on an object that is not
  // attached.
  RakPeerInterface* peer = rakPeer ? rakPeer : rakPeerInterface;
  if (peer == nullptr) return false;

  // A null list is sent as an empty set: a header with count 0 and no file messages.
  size_t count = fileList ? fileList->fileList.size() : 0;
  uint64_t total = fileList ? fileList->TotalFileLength() : 0;
  if (count > kFileListMaxFiles || total > kFileListMaxTotalBytes) return false;
  // The whole list is checked before anything is sent, so a bad entry cannot leave the recipient
  // with a header that promises files which never come.
  for (size_t i = 0; i < count; ++i) {
    const FileListNode& node = fileList->fileList[i];
    if (node.data.size() > kFileListMaxFileBytes || node.filename.empty()) return false;
  }

  RakNet::BitStream header;
  FileListTransfer_WriteSetHeader(&header, setID, (unsigned int)count, (unsigned int)total);
  // Reliable ordered sending on a single channel keeps the header ahead of the files and the files
  // in list order.
  bool sent = peer->Send(&header, priority, RELIABLE_ORDERED, orderingChannel, recipient, false) != 0;
  // The first failed send ends the loop. Messages already handed to the peer are not taken back.
  for (size_t i = 0; i < count && sent; ++i) {
    const FileListNode& node = fileList->fileList[i];
    RakNet::BitStream message((unsigned int)node.data.size() + 64u + (unsigned int)node.filename.size());
    FileListTransfer_WriteFileMessage(&message, node, setID, (unsigned int)i);
    sent = peer->Send(&message, priority, RELIABLE_ORDERED, orderingChannel, recipient, false) != 0;
  }
  return sent;
}

// ---- receiving ------------------------------------------------------------

unsigned short FileListTransfer::SetupReceive(FileListTransferCBInterface* handler, bool deleteHandler,
                                              SystemAddress allowedSender) {
  // The sender must already be connected. A refusal returns 65535, which is never given out as a
  // real id.
  if (handler == nullptr || rakPeerInterface == nullptr || !rakPeerInterface->IsConnected(allowedSender)) {
    return kNoSet;
  }
  unsigned short setId = nextSetId_;
  // Ids run from 0 to 65534 and then start again at 0, which keeps 65535 free as the failure
  // value.
  nextSetId_ = nextSetId_ == kNoSet - 1 ? 0 : (unsigned short)(nextSetId_ + 1);
  // After the ids wrap, an old receive may still hold this one. Dropping it releases its handler,
  // which plain overwriting would not do.
  if (receivers_.count(setId)) Drop(setId);
  Receiver& receiver = receivers_[setId];
  receiver.handler = handler;
  receiver.deleteHandler = deleteHandler;
  receiver.allowedSender = allowedSender;
  return setId;
}

void FileListTransfer::CancelReceive(unsigned short setId) { Drop(setId); }

void FileListTransfer::RemoveReceiver(SystemAddress systemAddress) {
  // The ids are collected first because Drop erases from the map and calls the handler, either of
  // which could invalidate the iterator.
  std::vector<unsigned short> ids;
  for (const auto& entry : receivers_) {
    if (entry.second.allowedSender == systemAddress) ids.push_back(entry.first);
  }
  for (unsigned short id : ids) Drop(id);
}

bool FileListTransfer::IsHandlerActive(unsigned short setId) const { return receivers_.count(setId) != 0; }

void FileListTransfer::Update() {
  // Handlers may cancel or set up receives from inside the call.
  std::vector<unsigned short> ids;
  for (const auto& entry : receivers_) ids.push_back(entry.first);
  for (unsigned short id : ids) {
    auto it = receivers_.find(id);
    // Each id is looked up again because an earlier handler may have dropped it. A handler ends
    // its own receive by returning false.
    if (it != receivers_.end() && !it->second.handler->Update()) Drop(id);
  }
}

PluginReceiveResult FileListTransfer::OnReceive(Packet* packet) {
  if (packet == nullptr || packet->length == 0) return RR_CONTINUE_PROCESSING;
  switch (packet->data[0]) {
    case ID_FILE_LIST_TRANSFER_HEADER: return OnSetHeader(packet);
    case ID_FILE_LIST_TRANSFER_FILE: return OnFileMessage(packet);
    case ID_DOWNLOAD_PROGRESS: return OnProgressNotice(packet);
    case ID_FILE_LIST_REFERENCE_PUSH:
    case ID_FILE_LIST_REFERENCE_PUSH_ACK:
      // Chunked pushes are never sent by this library: nothing to answer.
      return RR_STOP_PROCESSING_AND_DEALLOCATE;
    default: return RR_CONTINUE_PROCESSING;
  }
}

PluginReceiveResult FileListTransfer::OnSetHeader(Packet* packet) {
  RakNet::BitStream in(packet->data, packet->length, false);
  in.IgnoreBytes(1);
  unsigned short setId = 0;
  unsigned int count = 0, total = 0;
  if (!FileListTransfer_ReadSetHeader(&in, &setId, &count, &total)) { return RR_STOP_PROCESSING_AND_DEALLOCATE; }
  Receiver* receiver = FindReceiver(setId, packet->systemAddress);
  // Only the first header counts, so a repeated one cannot change the file count or total of a
  // running set.
  if (receiver == nullptr || receiver->gotHeader) return RR_STOP_PROCESSING_AND_DEALLOCATE;
  receiver->gotHeader = true;
  receiver->fileCount = count;
  receiver->totalLength = total;
  // This completes an empty set at once, as 0 >= 0, and also a set whose files were all counted
  // before the header came.
  if (receiver->filesReceived >= receiver->fileCount) { Complete(setId, packet->systemAddress, packet->guid); }
  return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

PluginReceiveResult FileListTransfer::OnFileMessage(Packet* packet) {
  RakNet::BitStream in(packet->data, packet->length, false);
  in.IgnoreBytes(1);
  FileListTransferFileHeader header;
  if (!FileListTransfer_ReadFileHeader(&in, &header)) return RR_STOP_PROCESSING_AND_DEALLOCATE;
  Receiver* receiver = FindReceiver(header.setId, packet->systemAddress);
  if (receiver == nullptr) return RR_STOP_PROCESSING_AND_DEALLOCATE;
  // The header reader ends on a byte boundary, so the division is exact and offset is where the
  // file data begins.
  unsigned int offset = in.GetReadOffset() / 8;
  // Comparing with the bytes left avoids the wrap that offset + dataLength could suffer. A
  // 100-byte packet with offset 40 may claim at most 60.
  if (header.dataLength > packet->length - offset) {
    return RR_STOP_PROCESSING_AND_DEALLOCATE;  // claims more data than it holds
  }
  const char* data = reinterpret_cast<const char*>(packet->data) + offset;

  // Counted even when it fails to inflate, so the set still completes; a
  // file that does not inflate to its declared length is not delivered.
  receiver->filesReceived++;
  std::vector<char> inflated;
  // The size limit is tested first, so a file declared too large is never inflated.
  bool good = header.fileLength <= kFileListMaxFileBytes &&
              FileList_Inflate(data, header.dataLength, header.fileLength, &inflated);
  if (good) {
    receiver->bytesReceived += header.fileLength;
    OnFileStruct file;
    FillOnFile(&file, header, packet);
    // The pointer leads into the local vector, so a handler that wants the bytes after its
    // callback returns must copy them.
    file.fileData = inflated.data();
    file.bytesDownloadedForThisFile = header.fileLength;
    file.numberOfFilesInThisSet = receiver->fileCount;
    file.byteLengthOfThisSet = receiver->totalLength;
    file.bytesDownloadedForThisSet = receiver->bytesReceived;
    FileProgressStruct progress;
    progress.onFileStruct = &file;
    // The finished file is reported as one chunk holding all its bytes, just before OnFile
    // receives it.
    progress.partCount = 0;
    progress.partTotal = 1;
    progress.dataChunkLength = header.fileLength;
    progress.firstDataChunk = inflated.data();
    // The handler pointer is copied out because the callback below may remove the receiver that
    // holds it.
    FileListTransferCBInterface* handler = receiver->handler;
    handler->OnFileProgress(&progress);
    if (FindReceiver(header.setId, packet->systemAddress) == nullptr) {
      return RR_STOP_PROCESSING_AND_DEALLOCATE;  // cancelled from the callback
    }
    handler->OnFile(&file);
    // OnFile may have cancelled the receive. A null result then skips the completion step.
    receiver = FindReceiver(header.setId, packet->systemAddress);
  }
  // Until the header has come the file count is unknown, so the number of files received says
  // nothing about the end of the set.
  if (receiver != nullptr && receiver->gotHeader && receiver->filesReceived >= receiver->fileCount) {
    Complete(header.setId, packet->systemAddress, packet->guid);
  }
  return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

PluginReceiveResult FileListTransfer::OnProgressNotice(Packet* packet) {
  // At least one byte of part 0 is needed to read the wrapped id, so the shortest usable notice is
  // 14 bytes. Notices about other messages are passed on.
  if (packet->length <= kNoticeHeaderBytes) return RR_CONTINUE_PROCESSING;
  unsigned char wrapped = packet->data[kNoticeHeaderBytes];
  if (wrapped == ID_FILE_LIST_REFERENCE_PUSH) return RR_STOP_PROCESSING_AND_DEALLOCATE;
  if (wrapped != ID_FILE_LIST_TRANSFER_FILE) return RR_CONTINUE_PROCESSING;

  unsigned int partsHeld = ReadLittleEndian32(packet->data + 1);
  unsigned int partTotal = ReadLittleEndian32(packet->data + 5);
  unsigned int partLength = ReadLittleEndian32(packet->data + 9);
  unsigned int available = packet->length - kNoticeHeaderBytes;
  // The claimed length is cut to what the packet holds: a claim of 1000 in a 113-byte packet
  // becomes 100.
  if (partLength > available) partLength = available;

  unsigned char* part = packet->data + kNoticeHeaderBytes;
  RakNet::BitStream in(part, partLength, false);
  in.IgnoreBytes(1);
  FileListTransferFileHeader header;
  // Part 0 carries the file message's header, so the file can be named before the rest arrives. If
  // the part is too short for the header, the notice is dropped.
  if (!FileListTransfer_ReadFileHeader(&in, &header)) return RR_STOP_PROCESSING_AND_DEALLOCATE;
  Receiver* receiver = FindReceiver(header.setId, packet->systemAddress);
  if (receiver == nullptr) return RR_STOP_PROCESSING_AND_DEALLOCATE;
  unsigned int offset = in.GetReadOffset() / 8;
  // This keeps the subtraction for dataChunkLength from wrapping.
  if (offset > partLength) offset = partLength;

  OnFileStruct file;
  FillOnFile(&file, header, packet);
  file.numberOfFilesInThisSet = receiver->fileCount;
  file.byteLengthOfThisSet = receiver->totalLength;
  file.bytesDownloadedForThisSet = receiver->bytesReceived;
  FileProgressStruct progress;
  progress.onFileStruct = &file;
  progress.partCount = partsHeld;
  progress.partTotal = partTotal;
  progress.dataChunkLength = partLength - offset;
  // The chunk is the data as it travelled, not inflated, and points into the packet, which is
  // released after this call.
  progress.firstDataChunk = reinterpret_cast<char*>(part) + offset;
  receiver->handler->OnFileProgress(&progress);
  return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

// A known id from the wrong sender is treated like an unknown one, so one peer cannot feed
// another's set. The pointer is good only until the entry is dropped.
FileListTransfer::Receiver* FileListTransfer::FindReceiver(unsigned short setId, const SystemAddress& sender) {
  auto it = receivers_.find(setId);
  if (it == receivers_.end() || it->second.allowedSender != sender) return nullptr;
  return &it->second;
}

void FileListTransfer::Complete(unsigned short setId, const SystemAddress& sender, const RakNetGUID& guid) {
  Receiver* receiver = FindReceiver(setId, sender);
  if (receiver == nullptr) return;
  DownloadCompleteStruct summary;
  summary.setID = setId;
  summary.numberOfFilesInThisSet = receiver->fileCount;
  summary.byteLengthOfThisSet = receiver->totalLength;
  summary.senderSystemAddress = sender;
  summary.senderGuid = guid;
  FileListTransferCBInterface* handler = receiver->handler;
  bool keep = handler->OnDownloadComplete(&summary);
  receiver = FindReceiver(setId, sender);
  // The callback may have cancelled this set or put another handler under its id. That new receive
  // must be neither reset nor dropped.
  if (receiver == nullptr || receiver->handler != handler) return;
  // When the handler returns true the entry stays and its counts go back to zero, so a new header
  // with this id is accepted.
  if (keep) {
    // Ready for the same set id again.
    receiver->gotHeader = false;
    receiver->fileCount = receiver->totalLength = 0;
    receiver->filesReceived = receiver->bytesReceived = 0;
  } else {
    Drop(setId);
  }
}

void FileListTransfer::Drop(unsigned short setId) {
  auto it = receivers_.find(setId);
  if (it == receivers_.end()) return;
  // The entry is copied and erased before the handler is told. If OnDereference cancels the same
  // id again, nothing is found and the handler is not released twice.
  Receiver receiver = it->second;
  receivers_.erase(it);
  receiver.handler->OnDereference();
  // Ownership follows the flag given to SetupReceive. Without it the caller must free the handler,
  // and not before OnDereference.
  if (receiver.deleteHandler) delete receiver.handler;
}

// Starting again from begin() each time stays valid even if a handler's OnDereference removes
// other entries.
void FileListTransfer::DropAll() {
  while (!receivers_.empty()) Drop(receivers_.begin()->first);
}

void FileListTransfer::OnShutdown() { DropAll(); }
void FileListTransfer::OnDetach() { DropAll(); }

// The reason does not matter: any closed connection ends the receives expected from that address.
void FileListTransfer::OnClosedConnection(SystemAddress systemAddress, RakNetGUID rakNetGUID,
                                          PI2_LostConnectionReason lostConnectionReason) {
  (void)rakNetGUID;
  (void)lostConnectionReason;
  RemoveReceiver(systemAddress);
}
