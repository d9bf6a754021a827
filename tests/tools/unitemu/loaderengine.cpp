/*
 * Turns a byte stream cut at arbitrary points into loader commands and image sections, and answers
 * from a behaviour record that the commands themselves change. Feed buffers the input and hands
 * each complete command to Command, while an accepted load makes it collect section bytes into the
 * newest log entry until FinishLoad answers. Once the conversation is closed, parsing stops and
 * the unread bytes wait for TakeLeftover.
 */
#include "tests/tools/unitemu/loaderengine.h"

#include "support/base/byteorder.h"

#include <algorithm>
#include <cstring>

void LoaderEngine::Feed(const unsigned char *data, std::size_t size, std::vector<unsigned char> *out) {
    input_.insert(input_.end(), data, data + size);
    std::size_t at = 0;
    while (!closed_) {
        std::size_t left = input_.size() - at;
        // Section bytes have no framing of their own, so while sections are due the input must not
        // be read as commands. They go into log_.back(), so the load's entry has to stay last in
        // the log until the final section is complete.
        if (!sectionsDue_.empty()) {
            std::size_t due = sectionsDue_.front();
            auto &sections = log_.back().sections;
            if (!sectionOpen_) {
                sections.emplace_back();
                sectionOpen_ = true;
            }
            std::size_t n = std::min(left, due - sections.back().size());
            sections.back().insert(sections.back().end(), input_.begin() + static_cast<std::ptrdiff_t>(at),
                                   input_.begin() + static_cast<std::ptrdiff_t>(at + n));
            at += n;
            if (sections.back().size() < due)
                break;
            sectionOpen_ = false;
            sectionsDue_.erase(sectionsDue_.begin());
            if (sectionsDue_.empty())
                FinishLoad(out);
            continue;
        }
        // A partial command waits for the next call: 300 bytes give two commands and leave 44 in
        // input_.
        if (left < 128)
            break;
        Command(input_.data() + at, out);
        at += 128;
    }
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(at));
}

std::vector<unsigned char> LoaderEngine::TakeLeftover() {
    std::vector<unsigned char> rest;
    rest.swap(input_);
    return rest;
}

void LoaderEngine::Command(const unsigned char *command, std::vector<unsigned char> *out) {
    std::uint32_t number = GetU32LE(command);
    LoaderLogEntry entry;
    entry.command = number;
    unsigned char reply[532] = {};
    auto setText = [&reply](const std::string &text) {
        // The text field runs from byte 20 to 531; copying at most 511 bytes leaves the zeroed
        // last byte as terminator.
        std::strncpy(reinterpret_cast<char *>(reply + 20), text.c_str(), 511);
    };
    std::uint32_t status = 0;
    std::vector<std::uint32_t> sections;
    switch (number) {
    case 0:
        entry.header.assign(command + 4, command + 76);
        if (behaviour_.refuseLoad) {
            status = 1;
            setText(behaviour_.refusalText);
            break;
        }
        // Word w lies at byte 4 + 4 * w of the command, so word 13 is at byte 56. Sizes of zero or
        // above 64 MiB are skipped, and no bytes are awaited for them.
        for (int w : {1, 3, 8, 9, 10, 13}) {
            std::uint32_t size = GetU32LE(command + 4 + 4 * w);
            if (size > 0 && size <= (64u << 20))
                sections.push_back(size);
        }
        // The load is accepted, the sections follow, and a second reply ends it. A loader that
        // closes before its reply has not taken the command.
        if (behaviour_.closeBeforeReplyTo == 0) {
            closed_ = true;
            return;
        }
        log_.push_back(std::move(entry));
        // Written directly, not through Reply, so shortReplyTo 0 cuts only the reply that ends the
        // load.
        out->insert(out->end(), reply, reply + sizeof reply);
        sectionsDue_ = sections;
        if (sectionsDue_.empty())
            FinishLoad(out);
        return;
    case 1:
        if (behaviour_.running) {
            PutU32LE(reply + 4, 1);
            PutU32LE(reply + 8, (*behaviour_.running)[0]);
            PutU32LE(reply + 12, (*behaviour_.running)[1]);
            PutU32LE(reply + 16, (*behaviour_.running)[2]);
            setText("image running");
        }
        break;
    case 2:
        if (behaviour_.refuseTerminate) {
            status = 1;
            setText(behaviour_.refusalText);
        } else {
            behaviour_.running.reset();
        }
        break;
    // The pending error is not cleared, so asking again gives the same answer.
    case 5:
        if (behaviour_.pendingErrorCode) {
            PutU32LE(reply + 4, 1);
            PutU32LE(reply + 8, behaviour_.pendingErrorCode);
            setText(behaviour_.pendingErrorText);
        }
        break;
    case 8:
        entry.waitSeconds = GetU32LE(command + 4);
        if (behaviour_.refuseReady)
            status = 1;
        break;
    default:
        break;
    }
    PutU32LE(reply, status);
    log_.push_back(std::move(entry));
    // Unlike an accepted load, the command is already logged and has taken effect here.
    if (static_cast<int>(number) == behaviour_.closeBeforeReplyTo) {
        closed_ = true;
        return;
    }
    Reply(number, reply, out);
}

void LoaderEngine::FinishLoad(std::vector<unsigned char> *out) {
    behaviour_.running = behaviour_.loadedIdentity;
    unsigned char reply[532] = {};
    Reply(0, reply, out);
}

void LoaderEngine::Reply(std::uint32_t number, const unsigned char *reply, std::vector<unsigned char> *out) {
    if (static_cast<int>(number) == behaviour_.shortReplyTo) {
        out->insert(out->end(), reply, reply + 100);
        closed_ = true;
        return;
    }
    out->insert(out->end(), reply, reply + 532);
    if (number == 9)
        closed_ = true;
}
