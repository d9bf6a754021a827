// A fake debugger over the debugger's side of the simulator link: it starts a simulator command
// line, sends request bodies and takes the messages that come back. Used by the simclient program
// and by tests that drive a real simulator.
#pragma once

#include "simlink/pipelink.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

class SimClient : public PipeLink {
  public:
    using Message = std::vector<unsigned char>;

    // Starts the simulator: false with ErrorText() on failure.
    bool Start(const std::string &connectText) { return Open(connectText.c_str()) == 1; }
    // Sends one message (a length word and the body; the length word may be given apart from the
    // body for malformed messages). Messages that arrive meanwhile are kept in order.
    bool Send(const Message &body) { return SendWithLength(static_cast<std::uint32_t>(body.size()), body); }
    bool SendWithLength(std::uint32_t length, const Message &body);
    // The next message, waiting at most the given milliseconds; none on time-out or link failure
    // (Failed() tells which).
    std::optional<Message> Next(int milliseconds = 60000);
    bool Failed() const { return failed_; }
    // Waits at most the given milliseconds for the simulator to end: its exit status, or -1.
    int WaitForEnd(int milliseconds = 60000);

    // Reads one message into the queue (the link's event handler).
    int HandleEvent(WaitHandle which) override;
    // While holding, writes take no message out of the incoming pipe first, so that the simulator
    // can fill it and block.
    int IsReady() override { return holding_ ? 0 : PipeLink::IsReady(); }
    void Hold() { holding_ = true; }

  private:
    std::deque<Message> received_;
    bool failed_ = false;
    bool holding_ = false;
};

// One readable line for a message from the simulator.
std::string DescribeMessage(const SimClient::Message &body);
