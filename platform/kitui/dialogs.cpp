/*
 * Runs a dialog modally until a row button, Enter or a close request yields an answer, and turns
 * message box results into the same answers. Presses go through Pressed to the overridable
 * handlers, and those that finish the dialog call End, which records the answer, sets done_ and
 * closes. Process waits on done_ and returns what End stored. MakeButtonRow has to follow the
 * dialog's own items, since it enlarges the window beneath them.
 */
#include "platform/kitui/dialogs.h"

#include "platform/kitui/events.h"
#include "platform/window/backend.h"

namespace kitui {

const char *AnswerName(Answer answer) {
    switch (answer) {
    case Answer::kOk:
        return "OK";
    case Answer::kCancel:
        return "Cancel";
    case Answer::kYes:
        return "Yes";
    case Answer::kNo:
        return "No";
    default:
        return "none";
    }
}

namespace {

// A button of the row: its press goes to the dialog's handler, never to a command.
class RowButton : public Button {
  public:
    explicit RowButton(std::function<void()> pressed) : pressed_(std::move(pressed)) {}
    void Press() override {
        if (IsUsable()) {
            // Comes first because the handler may close the dialog.
            ObserveDialogItem();
            pressed_();
        }
    }

  private:
    std::function<void()> pressed_;
};

constexpr int kButtonWidth = 75, kButtonHeight = 23, kGap = 6, kMargin = 8;

} // namespace

// Before the row exists only the mask is kept, and MakeButtonRow applies it later. OK and Cancel
// show whatever the mask; 5 (kApply | kDefaults) adds Apply and Defaults.
void ConfirmDialog::SetButtons(unsigned buttons) {
    buttons_ = buttons;
    if (rowMade_)
        for (Button *b : row_) {
            int id = wsys::GetId(b->Handle());
            bool on = id == kOkId || id == kCancelId || (id == kApplyId && (buttons & kApply)) ||
                      (id == kResetId && (buttons & kReset)) || (id == kDefaultsId && (buttons & kDefaults)) ||
                      (id == kHelpId && (buttons & kHelp));
            on ? b->Show() : b->Hide();
        }
    PlaceRow();
}

Button *ConfirmDialog::RowButton(int id) const {
    for (Button *b : row_)
        if (b->Handle() && wsys::GetId(b->Handle()) == id)
            return b;
    return nullptr;
}

void ConfirmDialog::OrderButtons(std::vector<Button *> &) {}

void ConfirmDialog::LoadInit(const kit::ResDict &layout) {
    Dialog::LoadInit(layout);
    MakeButtonRow();
}

void ConfirmDialog::MakeButtonRow() {
    // Process calls this again after LoadInit has; without the test the window would grow by
    // another kRowHeight and get a second set of buttons.
    if (rowMade_)
        return;
    rowMade_ = true;
    // The row lies below the items: the window grows by it, the items keep their places at the top.
    SetClientSize(ClientWidth(), ClientHeight() + kRowHeight);
    struct Spec {
        int id;
        const char *title;
    };
    const Spec specs[] = {{kOkId, "OK"},           {kCancelId, "Cancel"},   {kApplyId, "Apply"},
                          {kResetId, "Reset"},     {kDefaultsId, "Defaults"}, {kHelpId, "Help"}};
    for (const Spec &s : specs) {
        int id = s.id;
        auto button = std::make_unique<kitui::RowButton>([this, id] { Pressed(id); });
        button->SetTag(kit::Name(s.title));
        button->SetTitle(s.title);
        button->SetDefault(id == kOkId);
        button->SetBounds({0, kMargin, kButtonWidth, kButtonHeight});
        button->SetLayerId(id); // the layer (and a headless answer) knows the row's buttons by id
        Button *raw = static_cast<Button *>(AppendItem(std::move(button)));
        row_.push_back(raw);
    }
    confirm_ = row_.front();
    SetButtons(buttons_);
}

void ConfirmDialog::PlaceRow() {
    if (!rowMade_)
        return;
    // Only shown buttons are placed, so a hidden one leaves no gap in the row.
    std::vector<Button *> shown;
    for (Button *b : row_)
        if (b->IsShown())
            shown.push_back(b);
    OrderButtons(shown);
    // From the right edge leftward in the row's order; attached to the right and bottom edges.
    SpringDomain domain = Solution().Edit();
    // In a client area 400 wide the first button gets x = 400 - 8 - 75 = 317, the second 317 - 6 -
    // 75 = 236.
    int x = ClientWidth() - kMargin;
    for (Button *b : shown) {
        x -= kButtonWidth;
        Rect r{x, kMargin, kButtonWidth, kButtonHeight};
        int index = IndexOf(b);
        SpringObject &o = *domain.Object(index);
        o.connections[0] = {kNoObject, kEdgeLeft, r.x, false, 0, true};
        o.connections[3] = {kNoObject, kEdgeRight, ClientWidth() - r.Right(), false, 0, false};
        o.connections[4] = {kNoObject, kEdgeBottom, r.y, false, 0, false};
        o.connections[7] = {kNoObject, kEdgeTop, ClientHeight() - r.Top(), false, 0, true};
        x -= kGap;
    }
    SetSolution(domain.Compile());
}

void ConfirmDialog::Pressed(int id) {
    switch (id) {
    case kOkId:
        HandleOk();
        break;
    case kCancelId:
        HandleCancel();
        break;
    case kApplyId:
        // Tested here and not in HandleApply, so that an override of it is not run either. Reset,
        // Defaults and Help still run.
        if (!cancelForced_)
            HandleApply();
        break;
    case kResetId:
        HandleReset();
        break;
    case kDefaultsId:
        HandleDefaults();
        break;
    case kHelpId:
        HandleHelp();
        break;
    default:
        break;
    }
}

void ConfirmDialog::HandleOk() {
    if (cancelForced_) {
        End(Answer::kCancel);
        return;
    }
    // A false result leaves done_ unset, so a modal run goes on.
    if (applyFunction && !applyFunction(*this))
        return;
    End(Answer::kOk);
}

void ConfirmDialog::HandleApply() {
    // The result is ignored: Apply leaves the dialog open either way.
    if (applyFunction)
        applyFunction(*this);
}

void ConfirmDialog::HandleCancel() { End(Answer::kCancel); }

void ConfirmDialog::EnterPressed() { Pressed(kOkId); }

void ConfirmDialog::End(Answer answer) {
    // Forced here as well, so that a derived handler calling End(Answer::kOk) still yields
    // kCancel.
    answer_ = cancelForced_ ? Answer::kCancel : answer;
    done_ = true;
    // The other windows take input again before this one closes, so that the keys can go back to one.
    EnableOthers();
    Close();
}

void ConfirmDialog::EnableOthers() {
    // A window may have been destroyed during the run, so its handle is tested before use.
    for (wsys::Handle top : disabled_)
        if (wsys::IsWindow(top))
            wsys::EnableWindow(top, true);
    disabled_.clear();
}

Answer ConfirmDialog::Process() {
    MakeButtonRow();
    answer_ = Answer::kNone;
    done_ = false;
    std::vector<int> ids;
    for (Button *b : row_)
        if (b->IsShown())
            ids.push_back(wsys::GetId(b->Handle()));
    std::optional<wsys::ModalAnswer> scripted =
        wsys::CurrentBackend().Respond({"dialog", Title(), Tag().Text(), ids, kCancelId});

    // Modal: every other window of the program refuses input while the dialog runs.
    EnableOthers();
    // Only windows enabled at this moment are disabled and remembered. When one dialog opens from
    // another, the windows the outer one disabled therefore stay disabled after the inner one
    // ends.
    for (wsys::Handle top : wsys::GetTopLevelWindows())
        if (top != handle_ && wsys::IsEnabled(top) && wsys::GetKind(top) == wsys::Kind::kTopLevel) {
            wsys::EnableWindow(top, false);
            disabled_.push_back(top);
        }
    bool wasModal = modal_;
    modal_ = true;
    Open();
    // A scripted answer acts before the loop starts: it drives the dialog itself or presses the
    // button with the given id, which an unusable button ignores. If that leads to End, done_ is
    // already set when the loop is reached.
    if (scripted) {
        if (scripted->drive)
            scripted->drive();
        else if (Button *b = RowButton(scripted->id))
            b->Press();
    }
    if (EventLoop *loop = EventLoop::Main())
        loop->RunUntil(done_, [this] { HandleCancel(); });
    // Reached without a main loop, or when the loop returns with no answer given; End still gives
    // input back to the other windows and closes the dialog.
    if (!done_)
        End(Answer::kCancel);
    EnableOthers();
    modal_ = wasModal;
    return answer_;
}

Answer Notice::Process(Window *owner) {
    wsys::BoxButtons buttons;
    if (form_ == Form::kCaution)
        buttons = cancel_ ? wsys::BoxButtons::kYesNoCancel : wsys::BoxButtons::kYesNo;
    else
        buttons = cancel_ ? wsys::BoxButtons::kOkCancel : wsys::BoxButtons::kOk;
    std::string title = title_;
    if (title.empty() && owner)
        title = owner->Title();
    // Without an owner named, the notice belongs to the window the user works in: when it closes, the
    // keys go back there, to the control that had them.
    wsys::Handle over = owner ? owner->Handle() : wsys::GetActiveWindow();
    int id = wsys::MessageBox(over, text_, title, buttons, Icon(), false);
    switch (id) {
    case wsys::kIdOk:
        return Answer::kOk;
    case wsys::kIdYes:
        return Answer::kYes;
    case wsys::kIdNo:
        return Answer::kNo;
    // Any other id counts as Cancel, even for a notice that has only an OK button.
    default:
        return Answer::kCancel;
    }
}

} // namespace kitui
