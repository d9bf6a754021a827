// fakesim: a scripted peer on the simulator's side of the link. It attaches through -childof as
// qp44sim does, logs its own argument vector and every request it reads to a file, and sends what
// its script says, so that tests can make the peer misbehave at will.
#include "simlink/pipelink.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace simlink;

namespace {

// Two rules the text leaves out: a line whose first word is not a known verb is skipped, an empty
// line included, and a script that runs out goes on as if it ended with "auto".
const char *const kUsage =
    "usage: fakesim SCRIPT LOG [WORD...] -childof N\n"
    "Script lines (numbers in C syntax):\n"
    "  expect                    read one request and log it\n"
    "  send BYTE...              send a message of these bytes\n"
    "  sendlength LENGTH BYTE... a length word of LENGTH, then the bytes\n"
    "  sleep MS                  wait\n"
    "  die                       end at once with status 3\n"
    "  auto                      from here on answer every request plainly (memory reads with zeros,\n"
    "                            registers 0, an empty register list, STOP with 100) until EXIT\n"
    "The log has a line \"argv:\" with every argument, then \"request:\" and the bytes of each request.\n";

// Session reads and writes through the inherited calls directly, so the two event hooks only
// return constants.
class Peer : public PipeLink {
  public:
    int HandleEvent(WaitHandle) override { return 1; }
    int IsReady() override { return 0; } // requests wait in the pipe until the script reads them
};

// Base 0 lets the prefix choose the notation: 0x10 gives 16, 010 gives 8 and 10 gives 10. When the
// line has no word left, the string stays empty and the result is 0.
std::uint32_t Number(std::istringstream &in) {
    std::string word;
    in >> word;
    return static_cast<std::uint32_t>(std::strtoul(word.c_str(), nullptr, 0));
}

// The link and the log that the script verbs and Auto share. The log must be open before Request
// is called.
struct Session {
    Peer link;
    std::FILE *log = nullptr;

    bool Request(std::vector<unsigned char> *body) {
        // The buffer gets its full size for the read and is cut to the received length afterwards.
        // A failed read logs nothing.
        body->assign(kMaxRequestBody, 0);
        std::uint32_t length = 0;
        if (!link.ReadMessage(body->data(), kMaxRequestBody, &length))
            return false;
        body->resize(length);
        std::fputs("request:", log);
        for (unsigned char b : *body)
            std::fprintf(log, " %02x", b);
        std::fputs("\n", log);
        // Flushed before the caller can answer, so whoever has the reply also finds the request in
        // the log.
        std::fflush(log);
        return true;
    }
    // The announced length is separate from the bytes so that the two can disagree: "sendlength 8
    // 1 2" writes a length word of 8 and then only two bytes.
    bool Send(std::uint32_t length, const std::vector<unsigned char> &bytes) {
        unsigned char word[4];
        PutU32LE(word, length);
        return link.Write(4, word) && (bytes.empty() || link.Write(bytes.size(), bytes.data()));
    }
    // Answers requests plainly until EXIT or the end of the link.
    int Auto() {
        std::vector<unsigned char> body;
        while (Request(&body)) {
            // An empty message has no request code to answer, so it is only logged.
            if (body.empty())
                continue;
            // A reply starts with the code of its request; the cases below add the data or replace
            // the code.
            std::vector<unsigned char> reply{body[0]};
            switch (body[0]) {
            case SIMREQ_READ_MEMORY:
                // A read of 16 bytes is answered with 17: the code and 16 zeros. A request that
                // cannot be decoded gets the code alone.
                if (auto r = DecodeReadMemory(body))
                    reply.resize(1 + r->count, 0);
                break;
            case SIMREQ_GET_REGISTER:
                reply.resize(5, 0);
                break;
            case SIMREQ_LIST_REGISTERS:
                reply.push_back(0);
                break;
            case SIMREQ_STOP:
                reply[0] = SIMEVT_STOPPED;
                break;
            case SIMREQ_EXIT:
                return 0;
            // These requests get no reply at all; the continue goes on with the outer loop and
            // passes over the Send below.
            case SIMREQ_GO:
            case SIMREQ_STEP:
            case SIMREQ_RESTART:
            case SIMREQ_PROFILE_OFF:
            case SIMREQ_PROFILE_ON:
            case SIMREQ_LOAD_PROFILE:
                continue;
            default:
                break;
            }
            if (!Send(static_cast<std::uint32_t>(reply.size()), reply))
                return 1;
        }
        return 1;
    }
};

} // namespace

int main(int argc, char **argv) {
    // The least is the program, SCRIPT, LOG, "-childof" and N, and the last two must end the line.
    // Words between LOG and "-childof" are only logged.
    if (argc < 5 || std::strcmp(argv[argc - 2], "-childof") != 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    Session s;
    s.log = std::fopen(argv[2], "w");
    if (!s.log)
        return 2;
    std::fputs("argv:", s.log);
    for (int i = 1; i < argc; ++i)
        std::fprintf(s.log, " %s", argv[i]);
    std::fputs("\n", s.log);
    // Written out before the attach, so the arguments are in the log even if the attach fails.
    std::fflush(s.log);
    if (!s.link.Attach(argv[argc - 1])) {
        std::fprintf(s.log, "attach failed: %s\n", s.link.ErrorText());
        return 1;
    }
    std::ifstream script(argv[1]);
    std::string line;
    std::vector<unsigned char> body;
    while (std::getline(script, line)) {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        if (verb == "expect") {
            if (!s.Request(&body))
                return 1;
        } else if (verb == "send" || verb == "sendlength") {
            const bool explicitLength = verb == "sendlength";
            // Number takes the next word of the line, so the length has to be read before the
            // bytes.
            const std::uint32_t length = explicitLength ? Number(in) : 0;
            std::vector<unsigned char> bytes;
            // Skipping blanks first finds the end of the line; otherwise blanks after the last
            // number would add a byte of 0.
            while (in >> std::ws && !in.eof())
                bytes.push_back(static_cast<unsigned char>(Number(in)));
            if (!s.Send(explicitLength ? length : static_cast<std::uint32_t>(bytes.size()), bytes))
                return 1;
        } else if (verb == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(Number(in)));
        } else if (verb == "die") {
            // _exit does not flush the stdio buffers, so the log is flushed by hand.
            std::fflush(s.log);
            ::_exit(3);
        } else if (verb == "auto") {
            return s.Auto();
        }
    }
    return s.Auto();
}
