/*
 * Sends framed messages to a simulator over a pipe link, queues what comes back and turns message
 * bodies into readable lines. Sending writes a length word and then the body. Next drives
 * reception: it waits on the link's handles and calls HandleEvent, which either reads one message
 * into received_ or sets failed_. Messages queued before a failure are still handed out in order,
 * because Next looks at the queue first. DescribeMessage works on a body alone and needs no
 * client.
 */
#include "simclient.h"

#include <array>
#include <cstdio>

using namespace simlink;

bool SimClient::SendWithLength(std::uint32_t length, const Message &body) {
    unsigned char word[4];
    PutU32LE(word, length);
    // An empty body ends after the length word, and a failed first write keeps the body from being
    // sent.
    return Write(4, word) && (body.empty() || Write(body.size(), body.data()));
}

int SimClient::HandleEvent(WaitHandle) {
    Message body(kMaxRequestBody);
    std::uint32_t length = 0;
    if (!ReadMessage(body.data(), kMaxRequestBody, &length)) {
        failed_ = true;
        return 0;
    }
    body.resize(length);
    received_.push_back(std::move(body));
    return 1;
}

std::optional<SimClient::Message> SimClient::Next(int milliseconds) {
    // HandleEvent either queues a message or sets failed_, so the loop waits at most once and the
    // time limit is never restarted. A time-out returns with failed_ still unset.
    while (received_.empty() && !failed_) {
        std::array<WaitHandle, 2> handles;
        const int count = GetHandles(handles.data(), 2);
        if (count < 1 ||
            WaitAny(std::span(handles.data(), static_cast<std::size_t>(count)), milliseconds) < 0)
            return std::nullopt;
        HandleEvent(kNoWaitHandle);
    }
    if (received_.empty())
        return std::nullopt;
    Message m = std::move(received_.front());
    received_.pop_front();
    return m;
}

int SimClient::WaitForEnd(int milliseconds) { return WaitForChild(milliseconds); }

std::string DescribeMessage(const SimClient::Message &body) {
    char line[160];
    auto hex = [&](std::size_t from) {
        std::string text;
        for (std::size_t i = from; i < body.size(); ++i) {
            std::snprintf(line, sizeof line, " %02x", body[i]);
            text += line;
        }
        return text;
    };
    if (body.empty())
        return "empty message";
    // When a decoder refuses a body of a known kind, its case breaks out to the generic forms at
    // the end, so a malformed message still gets a line.
    switch (body[0]) {
    case SIMREQ_READ_MEMORY:
        // The kind byte is not counted: a five-byte body reads "memory 4:" followed by four bytes
        // in hex.
        return "memory " + std::to_string(body.size() - 1) + ":" + hex(1);
    case SIMREQ_GET_REGISTER:
        if (auto v = DecodeGetRegisterReply(body)) {
            std::snprintf(line, sizeof line, "register 0x%08x", static_cast<unsigned>(*v));
            return line;
        }
        break;
    case SIMREQ_LIST_REGISTERS:
        if (auto list = DecodeRegisterList(body)) {
            std::string text = "registers " + std::to_string(list->size()) + ":";
            for (const RegisterEntry &e : *list)
                text += " " + e.name + "=" + std::to_string(e.tag);
            return text;
        }
        break;
    case SIMEVT_BREAKPOINT:
        return "breakpoint";
    case SIMEVT_STEPPED:
        return "stepped";
    case SIMEVT_ERROR_FLAG:
        return "error flag";
    case SIMEVT_STOPPED:
        return "stopped";
    case SIMEVT_WATCHPOINT:
        if (auto w = DecodeWatchpoint(body)) {
            std::snprintf(line, sizeof line, "watchpoint address 0x%08x", static_cast<unsigned>(w->address));
            return line;
        }
        break;
    case SIMEVT_SIMULATION_ERROR:
        if (auto text = DecodeSimulationError(body)) {
            std::string escaped;
            // A line end becomes a backslash and an n, which keeps the description on one line.
            for (char c : *text)
                escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
            return "simulation error: " + escaped;
        }
        break;
    case SIMEVT_INFORM:
        if (auto i = DecodeInform(body)) {
            std::snprintf(line, sizeof line, "inform 0x%08x 0x%08x 0x%08x", static_cast<unsigned>(i->areg),
                          static_cast<unsigned>(i->breg), static_cast<unsigned>(i->creg));
            return line;
        }
        break;
    case SIMEVT_INFORM_VALUE:
        if (auto i = DecodeInformValue(body)) {
            std::snprintf(line, sizeof line, "inform value 0x%08x address 0x%08x",
                          static_cast<unsigned>(i->value), static_cast<unsigned>(i->address));
            return line;
        }
        break;
    default:
        break;
    }
    // A lone byte that no case claimed is shown in decimal; longer bodies are shown whole in hex,
    // kind byte included.
    if (body.size() == 1)
        return "reply " + std::to_string(body[0]);
    return "message " + std::to_string(body.size()) + ":" + hex(0);
}
