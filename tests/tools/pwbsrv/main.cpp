// pwbsrv: stands in for the editor server. Requests come on the standard input, replies go to the
// standard output and notifications to the standard error, each a message of the message link.
//
// It sends message 1 when it starts, then answers:
//   32 (value: line; arguments: file, editor command)  17, or the code in PWBSRV_EDIT_REPLY
//   35                                                 36 while the file PWBSRV_MODIFIED exists, else 35
//   38                                                 38
//   64                                                 64 with every file it was asked to open, in order
//   5                                                  no answer: sends 5 on the notification pipe and
//                                                      leaves
// Every message it is sent is appended as a line to the file PWBSRV_LOG: the code, the value and the
// arguments, separated by tabs; its start is the line "start".
//
// A test steers it further through the named pipe PWBSRV_CONTROL, one command a line:
//   notify FILE...       one unsolicited notification 64 naming the files
//   notify-many N        N notifications, the i-th naming "file<i>"
//   exit                 leaves at once, sending nothing
//   hang                 reads requests on but answers none
//   bad-reply long|past  the next answer is a frame longer than the link allows, or one whose argument
//   bad-notify long|past runs past its end; on the notification pipe at once
#include "platform/msglink/msglink.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRequests = 0, kReplies = 1, kNotifications = 2;

std::string Env(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

void Log(const std::string &line) {
    std::string path = Env("PWBSRV_LOG");
    if (path.empty())
        return;
    if (std::FILE *file = std::fopen(path.c_str(), "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

void Send(int fd, int code, std::vector<std::string> arguments = {}) {
    msglink::sendMessage(fd, *msglink::buildMessage(code, 0, std::move(arguments)));
}

// A frame that breaks the link: too long, or an argument that runs past the frame's end.
void SendBad(int fd, const std::string &how) {
    auto word = [](uint32_t w) {
        std::string bytes;
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>((w >> shift) & 0xFF);
        return bytes;
    };
    std::string frame = how == "long" ? word(msglink::kMaxFrame + 1) + word(17) + word(0) + word(0)
                                      : word(20) + word(64) + word(0) + word(1) + word(9) + "abcd";
    if (::write(fd, frame.data(), frame.size()) < 0)
        std::exit(4);
}

} // namespace

int main() {
    Log("start");
    Send(kReplies, 1);
    std::vector<std::string> opened;
    bool hung = false;
    std::string badReply;
    int editReply = Env("PWBSRV_EDIT_REPLY").empty() ? 17 : std::atoi(Env("PWBSRV_EDIT_REPLY").c_str());

    int control = -1;
    if (std::string path = Env("PWBSRV_CONTROL"); !path.empty())
        control = ::open(path.c_str(), O_RDWR | O_CLOEXEC); // never at its end while open here
    std::string pending;

    for (;;) {
        pollfd waits[2] = {{kRequests, POLLIN, 0}, {control, POLLIN, 0}};
        if (::poll(waits, control >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 3;
        }
        if (control >= 0 && (waits[1].revents & POLLIN)) {
            char buffer[512];
            ssize_t n = ::read(control, buffer, sizeof buffer);
            if (n > 0)
                pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                std::istringstream line(pending.substr(0, end));
                pending.erase(0, end + 1);
                std::string command, word;
                line >> command;
                std::vector<std::string> words;
                while (line >> word)
                    words.push_back(word);
                if (command == "notify")
                    Send(kNotifications, 64, words);
                else if (command == "notify-many" && !words.empty())
                    for (int i = 0, n = std::atoi(words[0].c_str()); i < n; ++i)
                        Send(kNotifications, 64, {"file" + std::to_string(i)});
                else if (command == "exit")
                    return 0;
                else if (command == "hang")
                    hung = true;
                else if (command == "bad-reply" && !words.empty())
                    badReply = words[0];
                else if (command == "bad-notify" && !words.empty())
                    SendBad(kNotifications, words[0]);
            }
        }
        if (!(waits[0].revents & (POLLIN | POLLHUP)))
            continue;
        msglink::MessagePtr request = msglink::getMessage(kRequests);
        if (!request)
            return 0; // the client has gone
        std::string line = std::to_string(request->code) + "\t" + std::to_string(request->value);
        for (const std::string &argument : request->arguments)
            line += "\t" + argument;
        Log(line);
        if (hung)
            continue;
        if (!badReply.empty() && request->code != 5) {
            SendBad(kReplies, badReply);
            badReply.clear();
            continue;
        }
        switch (request->code) {
        case 32:
            if (!request->arguments.empty())
                opened.push_back(request->arguments[0]);
            Send(kReplies, editReply);
            break;
        case 35: {
            struct stat info;
            std::string modified = Env("PWBSRV_MODIFIED");
            Send(kReplies, !modified.empty() && ::stat(modified.c_str(), &info) == 0 ? 36 : 35);
            break;
        }
        case 38:
            Send(kReplies, 38);
            break;
        case 64:
            Send(kReplies, 64, opened);
            break;
        case 5:
            Send(kNotifications, 5);
            return 0;
        default:
            Send(kReplies, 0);
            break;
        }
    }
}
