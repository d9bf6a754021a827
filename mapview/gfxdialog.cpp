#include "mapview/gfxdialog.h"

#include <algorithm>
#include <unordered_map>

#include "platform/window/backend.h"

using namespace wsys;

namespace {

// The live dialogs by window, and the object being made (its window gets kMsgInitDialog before
// CreateDialog answers the handle).
std::unordered_map<Handle, CGfxDialog *> &Live() {
    static std::unordered_map<Handle, CGfxDialog *> live;
    return live;
}
CGfxDialog *creating = nullptr;

} // namespace

CGfxDialog::CGfxDialog(const DialogTemplate &dialog, DestroyHook onDestroy) : template_(dialog), onDestroy_(onDestroy) {}

CGfxDialog::~CGfxDialog() {
    if (window_) {
        Handle window = window_;
        window_ = 0;
        Live().erase(window);
        onDestroy_ = nullptr;
        if (IsWindow(window))
            ::wsys::DestroyWindow(window);
    }
}

bool CGfxDialog::CreateDialog() {
    if (window_ || !WindowSystemRunning())
        return window_ != 0;
    creating = this;
    Handle window = ::wsys::CreateDialog(template_, 0, Procedure, 0);
    creating = nullptr;
    if (!window) {
        if (window_)
            Live().erase(window_);
        window_ = 0;
        return false;
    }
    return true;
}

void CGfxDialog::DestroyWindow() {
    if (window_ && IsWindow(window_))
        ::wsys::DestroyWindow(window_); // the procedure deletes the object
}

Handle CGfxDialog::Item(int id) const { return window_ ? FindChild(window_, id) : 0; }

void CGfxDialog::SetItemText(int id, const std::string &text) {
    if (Handle item = Item(id))
        SetText(item, text);
}

std::string CGfxDialog::ItemText(int id) const {
    Handle item = Item(id);
    return item ? GetText(item) : std::string();
}

void CGfxDialog::ClearList(int id) {
    if (Handle item = Item(id)) {
        ListClear(item);
        ListSetHorizontalExtent(item, 0);
    }
}

// A list that scrolls sideways reaches as far as its widest row, so that a long path can be read whole
// (a list draws its rows this far in from either side).
constexpr int kListRowInset = 2;

void CGfxDialog::AddListItem(int id, const std::string &text) {
    Handle item = Item(id);
    if (!item)
        return;
    ListAddItem(item, text);
    if (GetStyle(item) & kStyleHScroll)
        ListSetHorizontalExtent(item, std::max(ListHorizontalExtent(item), TextWidth(GetFont(item), text) + 2 * kListRowInset));
}

void CGfxDialog::Show(bool show) {
    if (!window_)
        return;
    ShowWindow(window_, show ? Show::kShow : Show::kHide);
    if (show)
        UpdateWindow(window_);
}

void CGfxDialog::DestroyAll() {
    while (!Live().empty())
        Live().begin()->second->DestroyWindow();
}

int CGfxDialog::LiveCount() { return static_cast<int>(Live().size()); }

bool CGfxDialog::OnCommand(int id) {
    if (id != kIdOk && id != kIdCancel)
        return false;
    DestroyWindow();
    return true;
}

void CGfxDialog::OnDrawItem(const DrawItem &) {}

Word CGfxDialog::Procedure(Handle h, MessageType type, Word w, Word l) {
    if (type == kMsgInitDialog && creating) {
        creating->window_ = h;
        Live()[h] = creating;
        return 0;
    }
    auto found = Live().find(h);
    if (found == Live().end())
        return 0;
    CGfxDialog *dialog = found->second;
    switch (type) {
    case kMsgCommand:
        return dialog->OnCommand(LowUnsigned(w)) ? 1 : 0;
    case kMsgDrawItem:
        dialog->OnDrawItem(*reinterpret_cast<const DrawItem *>(l));
        return 1;
    case kMsgDestroy: {
        // The window is going: the owner forgets the dialog, and the dialog itself goes.
        Live().erase(found);
        dialog->window_ = 0;
        DestroyHook hook = dialog->onDestroy_;
        delete dialog;
        if (hook)
            hook();
        return 0;
    }
    default:
        return 0;
    }
}
