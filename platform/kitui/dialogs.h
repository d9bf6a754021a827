// Confirm dialogs (a dialog with a row of OK, Cancel and, when switched on, Apply, Reset, Defaults and
// Help, run modally to an answer) and notices (one text with OK, or a question with Yes and No, either
// with Cancel when asked), built on the layer's message box.
#pragma once

#include "platform/kitui/items.h"
#include "platform/kitui/window.h"

#include <optional>

namespace kitui {

enum class Answer { kNone, kOk, kCancel, kYes, kNo };
const char *AnswerName(Answer answer);

class ConfirmDialog : public Dialog {
  public:
    // The optional buttons.
    static constexpr unsigned kApply = 1, kReset = 2, kDefaults = 4, kHelp = 8;
    // The layer ids of the row's buttons (what a headless answer names).
    static constexpr int kOkId = 1, kCancelId = 2, kApplyId = 10, kResetId = 11, kDefaultsId = 12, kHelpId = 13;
    static constexpr int kRowHeight = 40;

    ConfirmDialog() = default;
    const char *ClassName() const override { return "confirm"; }

    void SetButtons(unsigned buttons);
    unsigned Buttons() const { return buttons_; }
    // With Cancel forced, the dialog answers Cancel however it ends, and OK and Apply run nothing.
    void SetCancelForced(bool forced) { cancelForced_ = forced; }
    bool IsCancelForced() const { return cancelForced_; }
    // Set from outside: called by OK and Apply; false keeps the dialog open.
    std::function<bool(ConfirmDialog &)> applyFunction;

    // Opens the dialog modally and runs until a button ends it; answers kOk or kCancel.
    Answer Process();
    Answer GetAnswer() const { return answer_; }
    // Ends a modal run (or closes a modeless dialog) with the answer.
    void End(Answer answer);

    // The handlers of the row. OK: the apply function, then End(kOk); Apply: the apply function;
    // Cancel: End(kCancel); the others do nothing until overridden.
    virtual void HandleOk();
    virtual void HandleApply();
    virtual void HandleCancel();
    virtual void HandleReset() {}
    virtual void HandleDefaults() {}
    virtual void HandleHelp() {}
    // The row's order from the right edge leftward is the vector's; derived dialogs extend it.
    virtual void OrderButtons(std::vector<Button *> &row);
    Button *RowButton(int id) const;

    void LoadInit(const kit::ResDict &layout) override;
    void EnterPressed() override;
    void Cancel() override { HandleCancel(); }
    void CloseRequested() override { HandleCancel(); }
    // Builds the row (LoadInit does; a dialog made in code calls it once its items are in).
    void MakeButtonRow();

  private:
    void Pressed(int id);
    void PlaceRow();
    // Gives input back to the windows that a modal run refused it to.
    void EnableOthers();
    std::vector<wsys::Handle> disabled_;
    unsigned buttons_ = 0;
    bool cancelForced_ = false, running_ = false, done_ = false, rowMade_ = false;
    Answer answer_ = Answer::kNone;
    std::vector<Button *> row_;
};

class Notice {
  public:
    enum class Form { kPlain, kCaution };
    Notice(std::string text, Form form = Form::kPlain, bool withCancel = false)
        : text_(std::move(text)), form_(form), cancel_(withCancel) {}
    void SetTitle(std::string title) { title_ = std::move(title); }
    void SetText(std::string text) { text_ = std::move(text); }
    // The icon shown (by default a question for the caution form, else information).
    void SetIcon(wsys::BoxIcon icon) { icon_ = icon; }
    wsys::BoxIcon Icon() const {
        return icon_ ? *icon_ : form_ == Form::kCaution ? wsys::BoxIcon::kQuestion : wsys::BoxIcon::kInformation;
    }
    // Runs the notice modally over the owner (none: the active window); answers the button that ended
    // it (kOk, kYes, kNo, kCancel).
    Answer Process(Window *owner = nullptr);

  private:
    std::string text_, title_;
    Form form_;
    bool cancel_;
    std::optional<wsys::BoxIcon> icon_;
};

} // namespace kitui
