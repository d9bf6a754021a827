// A device link over one end of a local packet socket: each Write is one packet and each Read takes
// one packet, so every framing works over it as over a unit's own transport. It stands in for a
// unit's link in the tests and benchmarks.
#pragma once

#include "platform/os/event.h"
#include "targetmodules/monitor/devicelink.h"

class SeqPacketLink : public DeviceLink {
  public:
    // Takes the descriptor. A link that signals arrivals offers the socket as its wait handle; one
    // that does not answers Control(1) with 0 and offers an event that its user sets and clears.
    SeqPacketLink(int fd, bool signalsArrivals);
    ~SeqPacketLink() override;

    int Open(const char *resource) override;
    int Close() override;
    // Mode 1 (arm) returns 0 at once; modes 0 and 2 wait at most the time-out for one packet. A peer
    // that has closed gives -11, a time-out -1 (-7 for a time-out of 0).
    int Read(void *buffer, int size, int timeoutSeconds, int mode) override;
    int Write(const void *buffer, int size, int timeoutSeconds, int mode) override;
    int Control(int code, int value) override;

    int Descriptor() const { return fd_; }

  private:
    int fd_;
    bool signalsArrivals_;
    bool opened_ = false;
    Event event_;
};

// A connected pair of packet sockets (close-on-exec): false when the system gives none.
bool MakeSeqPacketPair(int fds[2]);
