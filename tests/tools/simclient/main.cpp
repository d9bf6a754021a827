// simclient: a fake debugger. It starts a simulator from the connect text, as the debugger does,
// takes one request per input line and prints every reply and event as one line.
#include "simclient.h"

#include "profiletree/profiletree.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include <unistd.h>

using namespace simlink;

namespace {

const char *const kUsage =
    "usage: simclient CONNECT-TEXT < requests\n"
    "One request a line (numbers in C syntax); a request with a reply prints it:\n"
    "  read ADDR COUNT | write ADDR BYTE... | get TAG | set TAG VALUE | list\n"
    "  break ADDR | unbreak ADDR | watch LOW HIGH KIND | unwatch ADDR | clearall\n"
    "  go | step | stop | exit | restart | profoff | profon\n"
    "  profile LOW HIGH [LOW HIGH ...]   load a profile tree of these procedures\n"
    "  upload                           upload the profile and print its counts\n"
    "  raw BYTE...                      send the bytes as one message, print nothing\n"
    "  rawlength LENGTH BYTE...         a length word of LENGTH, then the bytes\n"
    "  wait                             print the next message\n"
    "  pid                              print the simulator's process id\n"
    "  hold                             stop taking messages out of the pipe before writes\n"
    "  full                             wait until the incoming pipe is full, then print \"full\"\n"
    "  end                              wait for the simulator to end and print its exit status\n";

// Base 0 reads 0x10 as 16 and 010 as 8. When no word is left the text is empty and the result is
// 0, so a missing argument counts as zero.
std::uint32_t Number(std::istringstream &in) {
    std::string word;
    in >> word;
    return static_cast<std::uint32_t>(std::strtoul(word.c_str(), nullptr, 0));
}

// Flushed at once, so that a script reading through a pipe sees the line before it sends its next
// request.
void Print(const std::string &line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Tells a failed link, printed with the client's error text, from the mere lack of a message. True
// means that a message was printed.
bool PrintNext(SimClient &client) {
    auto m = client.Next();
    if (!m) {
        Print(client.Failed() ? std::string("link failed: ") + client.ErrorText() : "no message");
        return false;
    }
    Print(DescribeMessage(*m));
    return true;
}

// The profile may come in several messages, which are joined before unpacking. The first begins
// with the total length, lowest byte first, and the total covers that word too: 00 20 00 00
// announces 8192 bytes, so after a first message of 4096 the loop asks on until 8192 have come.
void Upload(SimClient &client) {
    if (!client.Send({SIMREQ_UPLOAD_PROFILE}))
        return;
    auto first = client.Next();
    if (!first || first->size() < 4) {
        Print("no profile");
        return;
    }
    const std::uint32_t total = GetU32LE(first->data());
    std::vector<unsigned char> packed = *first;
    // A total above kMaxProfileLength fetches nothing further, and a missing message ends the
    // loop; either way the bytes received so far go to Unpack.
    while (packed.size() < total && total <= kMaxProfileLength) {
        auto more = client.Next();
        if (!more)
            break;
        packed.insert(packed.end(), more->begin(), more->end());
    }
    auto tree = ProfileTree::Unpack(packed.data(), packed.size());
    Print("profile " + std::to_string(packed.size()) + " bytes, " + std::to_string(tree->ProcedureCount()) +
          " procedures");
    // Arcs name their callee by index, so the lines can be matched with each other: "to 1 x3" is a
    // count of 3 on the arc to procedure 1.
    for (const auto &p : tree->Procedures()) {
        std::string line =
            "  procedure " + std::to_string(p->index) + " calls " + std::to_string(p->reserved);
        for (const ProfileArc &a : p->arcs)
            line += ", to " + std::to_string(a.callee->index) + " x" + std::to_string(a.count);
        Print(line);
    }
}

} // namespace

// Returns 2 for a wrong command line, 1 when the simulator does not start and 0 at the end of the
// input, whatever the requests gave. A script has to judge them by the printed lines.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    SimClient client;
    if (!client.Start(argv[1])) {
        Print(std::string("cannot start: ") + client.ErrorText());
        return 1;
    }
    std::string line;
    // Shared by the requests: an Encode function fills it and returns the length used, and send
    // copies that much into a message before the next line overwrites it.
    unsigned char body[kMaxRequestBody];
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        // With reply set, one message is printed without a check that it answers this request; an
        // event that comes first is printed in its place.
        auto send = [&](std::uint32_t length, bool reply) {
            if (!client.Send(SimClient::Message(body, body + length)))
                Print(std::string("link failed: ") + client.ErrorText());
            else if (reply)
                PrintNext(client);
        };
        if (verb.empty() || verb[0] == '#') {
            continue;
        } else if (verb == "read") {
            // Read in a statement of its own, because the evaluation order of function arguments
            // is unspecified and both numbers come from the same stream.
            const std::uint32_t address = Number(in);
            send(EncodeReadMemory(body, address, static_cast<std::uint16_t>(Number(in))), true);
        } else if (verb == "write") {
            const std::uint32_t address = Number(in);
            std::vector<unsigned char> data;
            // Blanks are skipped before the test for the end, so that a trailing space adds no
            // byte: "1 2 " gives 01 02 and not 01 02 00.
            while (in >> std::ws && !in.eof())
                data.push_back(static_cast<unsigned char>(Number(in)));
            send(EncodeWriteMemory(body, address, data), true);
        } else if (verb == "get") {
            send(EncodeGetRegister(body, static_cast<std::uint8_t>(Number(in))), true);
        } else if (verb == "set") {
            const auto tag = static_cast<std::uint8_t>(Number(in));
            send(EncodeSetRegister(body, tag, Number(in)), true);
        } else if (verb == "break" || verb == "unbreak" || verb == "unwatch") {
            const std::uint8_t tag = verb == "break"     ? SIMREQ_SET_BREAKPOINT
                                     : verb == "unbreak" ? SIMREQ_CLEAR_BREAKPOINT
                                                         : SIMREQ_CLEAR_WATCH;
            send(EncodeAddressRequest(body, tag, Number(in)), true);
        } else if (verb == "watch") {
            const std::uint32_t low = Number(in), high = Number(in);
            send(EncodeSetWatch(body, low, high, static_cast<std::uint8_t>(Number(in))), true);
        } else if (verb == "clearall" || verb == "stop" || verb == "list") {
            send(EncodeTagOnly(body, verb == "clearall" ? SIMREQ_CLEAR_ALL
                                     : verb == "stop"   ? SIMREQ_STOP
                                                        : SIMREQ_LIST_REGISTERS),
                 true);
        } else if (verb == "go" || verb == "step" || verb == "exit" || verb == "restart" ||
                   verb == "profoff" || verb == "profon") {
            const std::uint8_t tag = verb == "go"        ? SIMREQ_GO
                                     : verb == "step"    ? SIMREQ_STEP
                                     : verb == "exit"    ? SIMREQ_EXIT
                                     : verb == "restart" ? SIMREQ_RESTART
                                     : verb == "profoff" ? SIMREQ_PROFILE_OFF
                                                         : SIMREQ_PROFILE_ON;
            // No reply is awaited; a message that the request brings about has to be fetched with
            // wait.
            send(EncodeTagOnly(body, tag), false);
        } else if (verb == "profile") {
            ProfileTree tree;
            std::uint32_t id = 0;
            // Takes the numbers in pairs and gives the procedures the ids 0, 1, 2 and so on in the
            // order of the line.
            while (in >> std::ws && !in.eof()) {
                const std::uint32_t low = Number(in);
                tree.AddProcedure(low, Number(in), id++);
            }
            const std::vector<std::uint8_t> packed = tree.Pack();
            // The packed length goes first, then the tree in pieces of at most kLargestBlock
            // bytes, the last with what remains: two and a half blocks go out as three messages.
            send(EncodeLoadProfile(body, static_cast<std::uint32_t>(packed.size())), false);
            for (std::size_t at = 0; at < packed.size(); at += kLargestBlock) {
                const std::size_t piece = std::min<std::size_t>(kLargestBlock, packed.size() - at);
                client.Send(SimClient::Message(packed.begin() + static_cast<std::ptrdiff_t>(at),
                                               packed.begin() + static_cast<std::ptrdiff_t>(at + piece)));
            }
        } else if (verb == "upload") {
            Upload(client);
        } else if (verb == "raw" || verb == "rawlength") {
            // Taken before the loop, which would otherwise read it as the first byte. "rawlength
            // 100 1 2" announces 100 bytes and carries two.
            const std::uint32_t length = verb == "rawlength" ? Number(in) : 0;
            SimClient::Message bytes;
            while (in >> std::ws && !in.eof())
                bytes.push_back(static_cast<unsigned char>(Number(in)));
            if (!client.SendWithLength(
                    verb == "rawlength" ? length : static_cast<std::uint32_t>(bytes.size()), bytes))
                Print(std::string("link failed: ") + client.ErrorText());
        } else if (verb == "wait") {
            PrintNext(client);
        } else if (verb == "hold") {
            client.Hold();
        } else if (verb == "full") {
            // Looks about once a millisecond and gives up after 60000 rounds, roughly a minute, so
            // a pipe that does not fill cannot block the script for good.
            for (int i = 0; i < 60000 && client.IncomingBytes() < kPipeBufferSize; ++i)
                ::usleep(1000);
            Print(client.IncomingBytes() == kPipeBufferSize ? "full" : "not full");
        } else if (verb == "pid") {
            Print(std::to_string(client.ChildId()));
        } else if (verb == "end") {
            // Waits for the simulator to end, so a request that ends it, such as exit, belongs
            // before this one.
            Print("exit status " + std::to_string(client.WaitForEnd()));
        } else {
            // Nothing is sent for an unknown request, and the next line is read as usual.
            Print("unknown request: " + verb);
        }
    }
    return 0;
}
