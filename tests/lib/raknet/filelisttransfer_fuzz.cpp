// Hostile input for the file-list transfer receiver: any bytes, optionally
// behind a valid prefix of a set header, a file message for the registered
// set, or a progress notice, so the fuzzer reaches the field readers, the
// length checks and the inflater.
#include "FileListTransfer.h"
#include "MessageIdentifiers.h"
#include "recording_peer.h"

#include <arpa/inet.h>
#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace {

struct Sink : FileListTransferCBInterface {
  bool OnFile(OnFileStruct* f) override {
    volatile char last = f->byteLengthOfThisFile ? f->fileData[f->byteLengthOfThisFile - 1] : 0;
    (void)last;
    return true;
  }
  void OnFileProgress(FileProgressStruct* p) override {
    volatile char last = p->dataChunkLength ? p->firstDataChunk[p->dataChunkLength - 1] : 0;
    (void)last;
  }
  bool OnDownloadComplete(DownloadCompleteStruct*) override { return true; }  // stay registered
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const SystemAddress sender(htonl(0x7F000001), 5192);
  static RecordingPeer peer;
  static FileListTransfer receiver;
  static Sink sink;
  static bool ready = false;
  if (!ready) {
    peer.connectedTo = sender;
    peer.AttachPlugin(&receiver);
    receiver.SetupReceive(&sink, false, sender);  // set 0
    ready = true;
  }

  std::vector<unsigned char> bytes;
  switch (data[0] % 4) {
    case 1:  // a file message of set 0: the fuzzer writes from the name on
      bytes = {ID_FILE_LIST_TRANSFER_FILE, 0, 0, 0, 0, 0, 0, 0};
      break;
    case 2:  // a set header of set 0
      bytes = {ID_FILE_LIST_TRANSFER_HEADER, 0, 0};
      break;
    case 3:  // a progress notice wrapping a file message of set 0
      bytes = {ID_DOWNLOAD_PROGRESS,       1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 1, 0,
               ID_FILE_LIST_TRANSFER_FILE, 0, 0, 0, 0, 0, 0, 0};
      break;
    default: break;
  }
  bytes.insert(bytes.end(), data + 1, data + size);
  if (bytes.empty()) return 0;
  Packet packet;
  packet.systemAddress = sender;
  packet.guid = RakNetGUID(1);
  packet.length = (unsigned int)bytes.size();
  packet.bitSize = packet.length * 8;
  packet.data = bytes.data();
  packet.deleteData = false;
  receiver.OnReceive(&packet);
  return 0;
}
