// The file-list transfer plug-in. The sending side turns a FileList into one
// set header and one message per file, in the form the game clients expect
// (each file carries its data length and then its real length, so that a
// zlib-compressed file travels with its uncompressed size). The receiving
// side, for tests and tools, reassembles a set, inflates each file and calls
// a handler; it also turns the peer's split-progress notices into progress
// calls.
#ifndef RAKNET_FILELISTTRANSFER_H
#define RAKNET_FILELISTTRANSFER_H

#include "FileList.h"
#include "PacketPriority.h"
#include "PluginInterface2.h"
#include "RakNetTypes.h"

#include <map>

namespace RakNet {
class BitStream;
}

// A file as the receiver sees it. fileData is valid during the call only.
struct OnFileStruct {
  unsigned int fileIndex;
  char fileName[512];
  char* fileData;  // the inflated bytes (null in progress calls)
  unsigned int byteLengthOfThisFile;  // uncompressed
  unsigned int bytesDownloadedForThisFile;
  unsigned short setID;
  unsigned int numberOfFilesInThisSet;
  unsigned int byteLengthOfThisSet;
  unsigned int bytesDownloadedForThisSet;  // complete files so far, this one included
  FileListNodeContext context;
  SystemAddress senderSystemAddress;
  RakNetGUID senderGuid;
};

// Progress of one file: a whole file (part 0 of 1) just before OnFile, or a
// notice from the peer while a split file message is still arriving.
struct FileProgressStruct {
  OnFileStruct* onFileStruct;
  unsigned int partCount;  // parts held
  unsigned int partTotal;
  unsigned int dataChunkLength;  // bytes at firstDataChunk
  char* firstDataChunk;  // the start of the file's data as it travels
};

struct DownloadCompleteStruct {
  unsigned short setID;
  unsigned int numberOfFilesInThisSet;
  unsigned int byteLengthOfThisSet;
  SystemAddress senderSystemAddress;
  RakNetGUID senderGuid;
};

class FileListTransferCBInterface {
 public:
  virtual ~FileListTransferCBInterface() {}
  // A complete file. The data belongs to the library; the result is unused.
  virtual bool OnFile(OnFileStruct* onFileStruct) = 0;
  virtual void OnFileProgress(FileProgressStruct* progress) { (void)progress; }
  // Called from the plug-in's Update; false ends the receive.
  virtual bool Update() { return true; }
  // After the set's last file (at once for an empty set); false ends the
  // receive, true keeps the handler registered under its set id.
  virtual bool OnDownloadComplete(DownloadCompleteStruct* summary) {
    (void)summary;
    return false;
  }
  // The receive ended (finished, cancelled, connection closed, shutdown).
  virtual void OnDereference() {}
};

class FileListTransfer : public PluginInterface2 {
 public:
  FileListTransfer();
  ~FileListTransfer() override;

  // Registers a receiver of one set from allowedSender and returns its set
  // id, to be told to the sender by other means; 65535 when not attached to
  // a peer, handler is null, or the peer is not connected to allowedSender.
  // Ids count from 0 and wrap from 65534 to 0.
  unsigned short SetupReceive(FileListTransferCBInterface* handler, bool deleteHandler, SystemAddress allowedSender);
  void CancelReceive(unsigned short setId);
  void RemoveReceiver(SystemAddress systemAddress);
  bool IsHandlerActive(unsigned short setId) const;

  // Sends the list as set setID: the header, then every file in list order,
  // each as one message (the peer splits large ones), RELIABLE_ORDERED on
  // orderingChannel. An empty list sends the header alone. Goes through
  // rakPeer, or the attached peer when null; compressData is kept for the
  // stock call form and ignored (files are compressed before they are
  // added). False when there is no peer, the list breaks its bounds, or the
  // peer refused a message.
  bool Send(FileList* fileList, RakPeerInterface* rakPeer, SystemAddress recipient, unsigned short setID,
            PacketPriority priority, char orderingChannel, bool compressData);

  void Update() override;
  PluginReceiveResult OnReceive(Packet* packet) override;
  void OnShutdown() override;
  void OnDetach() override;
  void OnClosedConnection(SystemAddress systemAddress, RakNetGUID rakNetGUID,
                          PI2_LostConnectionReason lostConnectionReason) override;

 private:
  struct Receiver {
    FileListTransferCBInterface* handler = nullptr;
    bool deleteHandler = false;
    SystemAddress allowedSender;
    bool gotHeader = false;
    unsigned int fileCount = 0;
    unsigned int totalLength = 0;
    unsigned int filesReceived = 0;
    unsigned int bytesReceived = 0;
  };

  PluginReceiveResult OnSetHeader(Packet* packet);
  PluginReceiveResult OnFileMessage(Packet* packet);
  PluginReceiveResult OnProgressNotice(Packet* packet);
  Receiver* FindReceiver(unsigned short setId, const SystemAddress& sender);
  void Complete(unsigned short setId, const SystemAddress& sender, const RakNetGUID& guid);
  void Drop(unsigned short setId);
  void DropAll();

  std::map<unsigned short, Receiver> receivers_;
  unsigned short nextSetId_ = 0;
};

// The wire forms (FileListTransferWire.cpp), also used by tests and tools.
// Set header: [u8 34][u16 set id][bit any][compressed u32 count, total, only
// when any].
void FileListTransfer_WriteSetHeader(RakNet::BitStream* out, unsigned short setId, unsigned int fileCount,
                                     unsigned int totalLength);
// File message: [u8 35][u8 op][u32 file id][u16 set id][name, max 512]
// [compressed u32 index][compressed u32 data length][compressed u32 file
// length], zero bits to a byte boundary, then the data bytes.
void FileListTransfer_WriteFileMessage(RakNet::BitStream* out, const FileListNode& node, unsigned short setId,
                                       unsigned int fileIndex);

// Readers over a stream positioned after the id; false when a field is
// missing. An empty set reads as count 0, total 0. The file header reader
// leaves the stream aligned at the data.
bool FileListTransfer_ReadSetHeader(RakNet::BitStream* in, unsigned short* setId, unsigned int* fileCount,
                                    unsigned int* totalLength);
struct FileListTransferFileHeader {
  FileListNodeContext context;
  unsigned short setId = 0;
  char name[512];
  unsigned int fileIndex = 0;
  unsigned int dataLength = 0;
  unsigned int fileLength = 0;
};
bool FileListTransfer_ReadFileHeader(RakNet::BitStream* in, FileListTransferFileHeader* header);

#endif
