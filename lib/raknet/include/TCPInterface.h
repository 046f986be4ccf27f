// Plain TCP connections for script sockets: one interface listens and/or
// connects, runs its own update thread, and hands data and connection events
// to one consumer thread through locked queues. No framing: one packet is
// what one receive call returned.
#ifndef RAKNET_TCPINTERFACE_H
#define RAKNET_TCPINTERFACE_H

#include "RakNetTypes.h"

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TCPInterface {
 public:
  TCPInterface();
  ~TCPInterface();  // stops the interface and frees every queued packet

  TCPInterface(const TCPInterface&) = delete;
  TCPInterface& operator=(const TCPInterface&) = delete;

  // Slots = maxConnections, or maxIncomingConnections when 0, or 1 when both
  // are 0. With maxIncomingConnections > 0 it listens on all local addresses
  // on port. False when already started or when the port cannot be bound; a
  // failed start leaves the interface stopped. The priority is accepted for
  // compatibility and ignored.
  bool Start(unsigned short port, unsigned short maxIncomingConnections, unsigned short maxConnections = 0,
             int threadPriority = -99999);

  // Closes every socket and ends the update thread. Packets and events queued
  // before the call stay readable; the connections closed here produce none.
  void Stop();

  // Connects to host (dotted address or name) and port in a free slot.
  // Blocking: returns the address (its systemIndex is the slot) and queues a
  // "completed" event, or queues a "failed" one and returns unassigned.
  // Non-blocking: returns unassigned at once; the outcome arrives later as a
  // "completed" or "failed" event. Unassigned with nothing queued when the
  // interface is not started or every slot is in use.
  SystemAddress Connect(const char* host, unsigned short remotePort, bool block = true);

  // Appends the bytes to the output of the connection with that address (or
  // of every connection whose address differs, with broadcast); the update
  // thread writes them out. Nothing for null data or length 0.
  void Send(const char* data, unsigned int length, const SystemAddress& systemAddress, bool broadcast);

  bool ReceiveHasPackets();
  // The next chunk of received data, or null. data holds length bytes and one
  // extra zero byte; systemAddress is the sender with its slot as systemIndex.
  Packet* Receive();
  void DeallocatePacket(Packet* packet);

  // Closes the connection with that address silently (no event on this side).
  // The address may carry any systemIndex; the slot is found by address.
  void CloseConnection(const SystemAddress& systemAddress);

  // Each pops one queued event, or returns UNASSIGNED_SYSTEM_ADDRESS.
  // Failed attempts also report an established outgoing connection that the
  // remote host closed or that broke; lost connections are accepted clients.
  SystemAddress HasCompletedConnectionAttempt();
  SystemAddress HasFailedConnectionAttempt();
  SystemAddress HasNewIncomingConnection();
  SystemAddress HasLostConnection();

  unsigned short GetConnectionCount() const;
  // In: *numberOfSystems = room in remoteSystems; out: the number written.
  void GetConnectionList(SystemAddress* remoteSystems, unsigned short* numberOfSystems) const;
  unsigned int GetOutgoingDataBufferSize(const SystemAddress& systemAddress) const;
  // Bound on a connection's unsent output (default 8 MiB). A Send that would
  // take output already waiting past it closes that connection instead,
  // reported as a lost connection (accepted clients) or a failed attempt
  // (outgoing ones); one Send onto empty output is always taken.
  void SetMaximumOutputBytes(size_t bytes);
  bool IsStarted() const { return started_.load(); }

 private:
  enum class SlotState { kFree, kReserved, kConnecting, kActive };
  struct Slot {
    SlotState state = SlotState::kFree;
    int fd = -1;
    bool outgoing = false;
    SystemAddress address;
    std::string output;  // bytes waiting to be written
  };

  void UpdateLoop();
  void AcceptClients();
  void ServiceSlot(size_t index, short revents);
  bool WriteOutput(Slot& slot);
  void EndConnection(size_t index);
  void FreeSlot(size_t index);
  void RetireSocket(int fd);
  // Closes the listener, every slot's socket and the wake pipe (lock_ held).
  void ReleaseSockets();
  void Wake();
  int FindSlot(const SystemAddress& address) const;
  int FirstFreeSlot() const;
  SystemAddress SlotAddress(size_t index) const;
  SystemAddress PopEvent(std::deque<SystemAddress>& queue);

  std::mutex startStopLock_;  // serialises Start and Stop
  mutable std::mutex lock_;  // guards everything below but started_ and thread_
  std::atomic<bool> started_{false};
  std::thread thread_;
  bool stopping_ = false;
  unsigned generation_ = 0;  // changes at every Start and Stop
  int listenSocket_ = -1;
  bool acceptPaused_ = false;  // skip the listener for one poll round
  int wakePipe_[2] = {-1, -1};
  std::vector<Slot> slots_;
  std::vector<int> retiredSockets_;  // closed by the update thread after its poll
  std::vector<unsigned char> receiveBuffer_;

  std::deque<Packet*> packets_;
  size_t queuedInputBytes_ = 0;
  size_t maxOutputBytes_ = 8u * 1024u * 1024u;
  std::deque<SystemAddress> completed_, failed_, incoming_, lost_;
};

#endif
