#include "projectmanager/shell/editorclient.h"

#include "projectmanager/model/shell.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace pwb {

editorClient *theEditorClient = nullptr;

namespace {

// Guards theEditorClient, the client's connected flag and its table of notification events.
std::mutex editorClientLock;

constexpr const char *kServerProgram = "pwbsrv";

enum Code {
    kReady = 1,
    kQuit = 5,
    kOpened = 17,
    kEdit = 32,
    kAnyModified = 35,
    kModified = 36,
    kSaveAll = 38,
    kOpenFiles = 64,
};

void CloseDescriptor(int &fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The whole text as a decimal number.
bool ParseLineNumber(const char *text, int &number) {
    const char *end = text + std::strlen(text);
    const char *digits = text;
    if (*digits == '+')
        ++digits;
    auto [stop, error] = std::from_chars(digits, end, number);
    return error == std::errc() && stop == end && end != digits;
}

} // namespace

void editorNotifyEvent::Handle() {
    editorClient *client;
    {
        std::lock_guard guard(editorClientLock);
        client = theEditorClient;
        if (client)
            client->RefillEvents();
    }
    if (!client || !message)
        return;
    client->application_.ClearLastFiles();
    for (const std::string &file : message->arguments)
        client->application_.AddLastFile(file);
}

editorClient::editorClient(shellApplication &application, eventPoster &poster)
    : application_(application), poster_(poster) {
    std::lock_guard guard(editorClientLock);
    theEditorClient = this;
}

editorClient::~editorClient() {
    if (IsConnected())
        Quit();
    // A server that answered the quit but stays, or one that ended by itself earlier.
    EndServer();
    FreeFileList();
    std::lock_guard guard(editorClientLock);
    if (theEditorClient == this)
        theEditorClient = nullptr;
}

bool editorClient::IsConnected() {
    std::lock_guard guard(editorClientLock);
    return connected_;
}

void editorClient::RefillEvents() {
    for (auto &event : events_)
        if (!event)
            event = std::make_unique<editorNotifyEvent>();
}

int editorClient::StartServer() {
    EndServer(); // whatever is left of an earlier server
    int request[2] = {-1, -1}, reply[2] = {-1, -1}, notify[2] = {-1, -1};
    bool piped = MakePipe(request) && MakePipe(reply) && MakePipe(notify);
    if (piped)
        serverProcess_ = ChildProcess::Start({kServerProgram}, {request[0], reply[1], notify[1]}, nullptr, {},
                                             ProcessGroup::kOwn);
    // The server's ends stay with the server alone.
    CloseDescriptor(request[0]);
    CloseDescriptor(reply[1]);
    CloseDescriptor(notify[1]);
    requestChannel_ = request[1];
    replyChannel_ = reply[0];
    notifyChannel_ = notify[0];
    if (!piped || !serverProcess_.IsValid()) {
        CloseHandles();
        GetShell().Display(1, 49, {kServerProgram});
        return -1;
    }
    {
        std::lock_guard guard(editorClientLock);
        connected_ = true;
    }
    watcherThread_ = std::thread(&editorClient::WatchThread, this, serverProcess_.Handle().fd);

    // Whatever its first message is, the server counts as started; one that never sends it is hung.
    msglink::ReadEnd end;
    msglink::MessagePtr first = msglink::getMessage(replyChannel_, static_cast<int>(replyTimeout_.count()), &end);
    if (!first && end == msglink::ReadEnd::kTimeout) {
        EndServer();
        GetShell().Display(1, 49, {kServerProgram});
        return -1;
    }
    {
        std::lock_guard guard(editorClientLock);
        RefillEvents();
    }
    readerThread_ = std::thread(&editorClient::ReaderThread, this, notifyChannel_);
    return 0;
}

int editorClient::Request(int code, int value, const std::string &editorCommand, const std::string &fileName) {
    msglink::MessagePtr message;
    switch (code) {
    case kEdit:
        message = msglink::buildMessage(code, value, {fileName, editorCommand});
        break;
    case kQuit:
    case kAnyModified:
    case kSaveAll:
    case kOpenFiles:
        message = msglink::buildMessage(code, 0);
        break;
    default:
        break;
    }
    if (message)
        msglink::sendMessage(requestChannel_, *message);
    // A reply that never comes, or a stream that ended or went out of step, leaves the server of no
    // further use: it is ended, and the next edit starts a new one.
    msglink::MessagePtr reply = msglink::getMessage(replyChannel_, static_cast<int>(replyTimeout_.count()));
    if (!reply) {
        EndServer();
        return 0;
    }
    switch (reply->code) {
    case 3:
        GetShell().Display(1, 56, {});
        break;
    case 4:
    case 19:
        GetShell().Display(1, 55, {});
        break;
    case 16:
        GetShell().Display(1, 54, {});
        break;
    case 48:
        GetShell().Display(1, 53, {});
        break;
    case kOpenFiles:
        if (fileList_)
            for (const std::string &file : reply->arguments)
                fileList_->push_back(file);
        break;
    default:
        break;
    }
    return reply->code;
}

int editorClient::EditFile(int kind, const kit::Path &file, const char *lineText) {
    if (!IsConnected() && StartServer() == -1)
        return -1;
    std::string command = application_.EditorCommand(kind == 1 ? 1 : 2);
    std::string fileName = file.ToString();
    if (fileName.find(' ') != std::string::npos)
        fileName = "\"" + fileName + "\"";
    int line = 1;
    if (lineText && !ParseLineNumber(lineText, line))
        return 0;
    GetShell().Block();
    int result = 1;
    if (Request(kEdit, line, command, fileName) == kOpened) {
        application_.AddLastFile(fileName);
        result = 0;
    }
    GetShell().Unblock();
    return result;
}

void editorClient::Quit() {
    if (IsConnected())
        Request(kQuit, 0, {}, {});
}

bool editorClient::HasModifiedFiles() { return IsConnected() && Request(kAnyModified, 0, {}, {}) == kModified; }

void editorClient::SaveAllFiles() {
    if (IsConnected())
        Request(kSaveAll, 0, {}, {});
}

std::optional<std::vector<std::string>> editorClient::GetOpenFiles() {
    if (!IsConnected())
        return std::nullopt;
    FreeFileList();
    fileList_.emplace();
    if (Request(kOpenFiles, 0, {}, {}) != kOpenFiles)
        return std::nullopt;
    std::optional<std::vector<std::string>> files = std::move(fileList_);
    fileList_.reset();
    if (files->empty())
        return std::nullopt;
    return files;
}

void editorClient::CloseHandles() {
    CloseDescriptor(replyChannel_);
    CloseDescriptor(requestChannel_);
    CloseDescriptor(notifyChannel_);
}

void editorClient::FreeFileList() { fileList_.reset(); }

void editorClient::EndServer() {
    if (serverProcess_.IsValid())
        serverProcess_.KillGroup(SIGKILL);
    // Both threads end once the server's group is gone: its process descriptor turns readable and
    // its notification pipe reaches its end.
    if (readerThread_.joinable())
        readerThread_.join();
    if (watcherThread_.joinable())
        watcherThread_.join();
    serverProcess_.Wait();
    CloseHandles();
    std::lock_guard guard(editorClientLock);
    connected_ = false;
}

void editorClient::WatchThread(int processDescriptor) {
    if (processDescriptor >= 0) {
        pollfd p{processDescriptor, POLLIN, 0};
        while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
    }
    std::lock_guard guard(editorClientLock);
    connected_ = false;
}

void editorClient::ReaderThread(int notifyDescriptor) {
    for (;;) {
        // The end of the pipe (or a frame that breaks it) is the end of the notifications.
        msglink::MessagePtr message = msglink::getMessage(notifyDescriptor);
        if (!message)
            break;
        std::lock_guard guard(editorClientLock);
        if (message->code == kQuit)
            break;
        if (message->code != kOpenFiles)
            continue;
        for (auto &event : events_)
            if (event) {
                event->message = std::move(message);
                poster_.PostAtInterrupt(std::move(event));
                break;
            }
        // With no event left the notification is dropped until the main thread has handled some.
    }
    std::lock_guard guard(editorClientLock);
    for (auto &event : events_)
        event.reset();
}

} // namespace pwb
