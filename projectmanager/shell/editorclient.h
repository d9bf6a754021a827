// The client of the editor server: the project manager hands every request to edit a file to the
// outside program pwbsrv, started on first use and spoken to over the message link on three pipes
// (its standard input takes requests, its standard output gives replies, its standard error gives
// notifications). Requests and their replies run on the main thread, one at a time; a watcher thread
// notices the server's end and a reader thread hands its notifications to the main thread.
#pragma once

#include "platform/kit/path.h"
#include "platform/msglink/msglink.h"
#include "platform/os/process.h"
#include "projectmanager/shell/application.h"

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pwb {

class editorClient;

// A notification of the server (the files open in the editor), made before it is needed so that the
// reader thread never allocates.
class editorNotifyEvent : public shellEvent {
  public:
    void Handle() override;
    msglink::MessagePtr message;
};

class editorClient {
  public:
    static constexpr int kNotifyEvents = 256;
    static constexpr std::chrono::milliseconds kDefaultReplyTimeout{30000};

    editorClient(shellApplication &application, eventPoster &poster);
    ~editorClient();
    editorClient(const editorClient &) = delete;
    editorClient &operator=(const editorClient &) = delete;

    // 0 when the server was started, -1 when it could not be.
    int StartServer();
    // One request and its reply; the reply's code, or 0 when none came.
    int Request(int code, int value, const std::string &editorCommand, const std::string &fileName);
    // Opens a file in the editor at a line (the line as text, or null for line 1); kind 1 uses the
    // editor command "editor general", any other "editor error". 0 when the server opened it, 1 for
    // any other answer, -1 when the server could not be started, 0 for a line that is no number.
    int EditFile(int kind, const kit::Path &file, const char *lineText);
    void Quit();
    bool HasModifiedFiles();
    void SaveAllFiles();
    // Every file open in the editor; none without a server or when it names none.
    std::optional<std::vector<std::string>> GetOpenFiles();
    void CloseHandles();
    void FreeFileList();

    bool IsConnected();
    // How long a request waits for its reply before the server counts as hung.
    void SetReplyTimeout(std::chrono::milliseconds timeout) { replyTimeout_ = timeout; }

  private:
    friend class editorNotifyEvent;
    void WatchThread(int processDescriptor);
    void ReaderThread(int notifyDescriptor);
    // Ends the server's process group, waits for the threads and closes the channels.
    void EndServer();
    // Waits for both threads and the process of a server that has ended.
    void CollectServer();
    void RefillEvents();

    shellApplication &application_;
    eventPoster &poster_;
    bool connected_ = false;
    std::optional<std::vector<std::string>> fileList_;
    ChildProcess serverProcess_;
    int replyChannel_ = -1;
    int requestChannel_ = -1;
    int notifyChannel_ = -1;
    std::thread watcherThread_, readerThread_;
    std::array<std::unique_ptr<editorNotifyEvent>, kNotifyEvents> events_;
    std::chrono::milliseconds replyTimeout_ = kDefaultReplyTimeout;
};

// The application's one client (null when there is none). Set by the client's constructor and
// cleared by its destructor, under the client's lock.
extern editorClient *theEditorClient;

} // namespace pwb
