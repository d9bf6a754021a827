// The find dialog: a modeless dialog of the layer that sends its owner the registered "find"
// message with the text and the flags, for Find Next, and once more when it closes.
#include "platform/window/layer.h"

namespace wsys {

namespace {

// Shows one find dialog for each owner window and reports to that owner by message.
// CreateFindDialog copies the request to the heap; kMsgInitDialog ties the copy to the dialog as
// its user data and fills the controls from it, and kMsgDestroy frees it. Tell reads the controls
// back into the request and sends it for Find Next and on Cancel. Sys().findDialogs maps an owner
// to its dialog, so a second request shows the open one again.
enum FindId : int {
    kFindLabel = 1151,
    kFindText = 1152,
    kFindWhole = 1040,
    kFindCase = 1041,
    kFindDirection = 1072,
    kFindUp = 1056,
    kFindDown = 1057,
};

const DialogItem kItems[] = {
    {kFindLabel, DialogControl::kStatic, "Fi&nd what:", 6, 9, 40, 8, 0},
    {kFindText, DialogControl::kEdit, "", 48, 7, 128, 12, kStyleBorder},
    {kFindWhole, DialogControl::kCheckBox, "Match &whole word only", 6, 26, 100, 12, kStyleGroup},
    {kFindCase, DialogControl::kCheckBox, "Match &case", 6, 42, 64, 12, 0},
    {kFindDirection, DialogControl::kGroupBox, "Direction", 107, 24, 69, 30, 0},
    {kFindUp, DialogControl::kRadioButton, "&Up", 111, 37, 25, 12, kStyleGroup | kStyleTabStop},
    {kFindDown, DialogControl::kRadioButton, "&Down", 140, 37, 32, 12, 0},
    {kIdOk, DialogControl::kDefaultPushButton, "&Find Next", 182, 5, 50, 14, kStyleGroup},
    {kIdCancel, DialogControl::kPushButton, "Cancel", 182, 23, 50, 14, 0},
};

// The item count comes from the array, so a row added to kItems is taken up without a change here.
const DialogTemplate kTemplate = {"FIND_DIALOG",
                                  "Find",
                                  238,
                                  62,
                                  "MS Sans Serif",
                                  8,
                                  kDialogPopup | kDialogCaption | kDialogSystemMenu,
                                  kItems,
                                  static_cast<int>(std::size(kItems))};

// Null until kMsgInitDialog has stored the request and again once kMsgDestroy has cleared it, so
// callers test the result.
FindRequest *RequestOf(Handle dialog) { return reinterpret_cast<FindRequest *>(GetUserData(dialog)); }

// Find Next is greyed while the field is empty.
void UpdateFindNext(Handle dialog) {
    EnableWindow(FindChild(dialog, kIdOk), !GetText(FindChild(dialog, kFindText)).empty());
}

// The default procedure runs first, so the field already holds the changed text when the button is
// updated. These three messages cover typing, the editing and clipboard keys and the middle-button
// paste; the window is tested because handling them may have destroyed it.
Word FieldProcedure(Handle h, MessageType type, Word w, Word l) {
    Word answer = DefaultProcedure(h, type, w, l);
    if ((type == kMsgChar || type == kMsgKeyDown || type == kMsgMiddleDown) && IsWindow(h))
        UpdateFindNext(GetParent(h));
    return answer;
}

// Sends the owner the request with what the dialog shows now.
void Tell(Handle dialog, FindReason reason) {
    FindRequest *r = RequestOf(dialog);
    if (!r)
        return;
    r->text = GetText(FindChild(dialog, kFindText));
    r->flags = (ButtonGetCheck(FindChild(dialog, kFindWhole)) ? kFindWholeWord : 0) |
               (ButtonGetCheck(FindChild(dialog, kFindCase)) ? kFindMatchCase : 0) |
               (ButtonGetCheck(FindChild(dialog, kFindUp)) ? 0 : kFindDown);
    r->reason = reason;
    // The owner may close the dialog while it handles the message, which frees the request. The
    // copy on the stack stays valid until SendMessage returns.
    FindRequest copy = *r;
    SendMessage(r->owner, FindMessage(), 0, reinterpret_cast<Word>(&copy));
}

Word FindProcedure(Handle dialog, MessageType type, Word wp, Word lp) {
    switch (type) {
    case kMsgInitDialog: {
        auto *r = reinterpret_cast<FindRequest *>(lp);
        // From here on the dialog owns the request, and kMsgDestroy deletes it.
        SetUserData(dialog, lp);
        Handle field = FindChild(dialog, kFindText);
        SetText(field, r->text);
        SetProcedure(field, FieldProcedure);
        ButtonSetCheck(FindChild(dialog, kFindWhole), r->flags & kFindWholeWord);
        ButtonSetCheck(FindChild(dialog, kFindCase), r->flags & kFindMatchCase);
        ButtonSetCheck(FindChild(dialog, (r->flags & kFindDown) ? kFindDown : kFindUp), true);
        if (r->hide & kFindHideDirection)
            for (int id : {kFindDirection, kFindUp, kFindDown})
                ShowWindow(FindChild(dialog, id), Show::kHide);
        // A hidden box keeps the state set above and Tell still reads it, so the owner gets its
        // match-case flag back unchanged.
        if (r->hide & kFindHideMatchCase)
            ShowWindow(FindChild(dialog, kFindCase), Show::kHide);
        // FieldProcedure reacts to input, not to SetText, so the button's first state has to be
        // set here.
        UpdateFindNext(dialog);
        SetFocus(field);
        // Selects the whole text, so that typing replaces what was searched for before.
        EditSetSelection(field, 0, -1);
        Sys().findDialogs[r->owner] = dialog;
        return 1;
    }
    case kMsgCommand:
        if (LowUnsigned(wp) == kIdOk) {
            // The text is tested here as well as by greying the button, so an empty one is not
            // sent however the command came.
            if (!GetText(FindChild(dialog, kFindText)).empty())
                Tell(dialog, FindReason::kFindNext);
            return 1;
        }
        if (LowUnsigned(wp) == kIdCancel) {
            Tell(dialog, FindReason::kClosing);
            // The owner has just handled the closing message and may have destroyed the dialog
            // itself.
            if (IsWindow(dialog))
                EndDialog(dialog, kIdCancel);
            return 1;
        }
        return 0;
    case kMsgDestroy:
        if (FindRequest *r = RequestOf(dialog)) {
            // Cleared before the request is deleted, so that a later RequestOf finds null and not
            // a freed request.
            SetUserData(dialog, 0);
            // Only this dialog's own entry is removed; if the owner has been given another dialog
            // since, that entry stays.
            if (auto it = Sys().findDialogs.find(r->owner); it != Sys().findDialogs.end() && it->second == dialog)
                Sys().findDialogs.erase(it);
            delete r;
        }
        return 0;
    default:
        return 0;
    }
}

} // namespace

MessageType FindMessage() { return RegisterMessage("find"); }

Handle CreateFindDialog(const FindRequest &request) {
    if (!IsWindow(request.owner))
        return 0;
    // The open dialog keeps its own text and flags; the new request is not applied to it.
    if (Handle open = FindDialogOf(request.owner)) {
        ShowWindow(open, Show::kShow);
        return open;
    }
    auto *copy = new FindRequest(request);
    Handle dialog = CreateDialog(kTemplate, request.owner, FindProcedure, reinterpret_cast<Word>(copy), false);
    // With no dialog made, the copy is still this function's to free.
    if (!dialog)
        delete copy;
    return dialog;
}

// The window is tested too, so an entry whose dialog is gone counts as none.
Handle FindDialogOf(Handle owner) {
    auto it = Sys().findDialogs.find(owner);
    return it != Sys().findDialogs.end() && IsWindow(it->second) ? it->second : 0;
}

} // namespace wsys
