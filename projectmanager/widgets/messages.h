// Numbered messages: the texts of the "message" dictionary of the application resource file, shown in
// one shared notice with the buttons and reactions of their kind; the confirm dialog that deletes itself
// once closed; and `general`, which makes, hands out and releases the error notice and the shared file
// chooser.
#pragma once

#include "platform/kit/resource.h"
#include "platform/kitui/dialogs.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pwb {

class pwbfilechsr;

class messageNotice {
  public:
    // Called with the notice (the event is always null); the result is not used.
    using Callback = std::function<int(messageNotice *, void *)>;

    // Takes the "message" dictionary of the resource (none: the notice has no messages).
    void LoadInit(const kit::ResDict &resource);
    bool HasNoMessages() const { return !hasMessages_; }
    bool IsOpen() const { return open_; }

    // Shows message `number` of `kind` with the null-ended arguments (or none) and waits for the
    // answer: 1 confirmed (OK, Yes), 0 No, -1 Cancel, -2 nothing shown (the notice is open already, or
    // there is no such message). The kind's callbacks run after the answer.
    int Display(int kind, int number, const char *const *arguments = nullptr, Callback first = nullptr,
                Callback second = nullptr);
    int Display(int kind, int number, const std::vector<std::string> &arguments, Callback first = nullptr,
                Callback second = nullptr);

    // The text of a message (null when there is none).
    const std::string *Text(int number) const;
    // Each '%' of the text replaced by the next argument while there is one, else dropped; the
    // character after a '%' stays.
    static std::string Insert(std::string_view text, const char *const *arguments);

    // The answer the next Display gets without showing anything (tests); none: the notice is shown.
    std::function<kitui::Answer(const kitui::Notice &)> answerer;

  private:
    kit::ResDict messages_;
    bool hasMessages_ = false, open_ = false;
};

// A confirm dialog that is deleted once it has been closed (made with new), however it was closed:
// its buttons, its close box, or its leader closing its followers.
class clearConfirm : public kitui::ConfirmDialog {
  public:
    void HandleOk() override;
    void HandleCancel() override;

  protected:
    void OnClosed() override;
};

class general {
  public:
    // Makes the error notice (the console line "Fatal error: unable to start general class\n" and the
    // abandon exception when the resource holds no messages) and the shared file chooser (with the
    // resource's "Filters").
    static void Start(const kit::ResDict &resource);
    static void Stop();
    // The console line and the abandon exception before Start.
    static messageNotice *GetError();
    static pwbfilechsr *GetFileChooser();
    static bool IsStarted();
};

} // namespace pwb
