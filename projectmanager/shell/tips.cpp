/*
 * Shows a tip below a button after a delay and takes it away again. When the delay timer fires,
 * tipTimer asks the button's tipText to show itself, which fills the shared tipWindow, opens it
 * and puts the status text in the button's window. The hide timer then closes the popup, and
 * closing restores the leader's own status text. The popup and the count of living tipText objects
 * are shared by the whole program, and the count decides when the popup is made and deleted.
 */
#include "projectmanager/shell/tips.h"

#include "platform/kitui/application.h"
#include "projectmanager/shell/buttonbar.h"
#include "projectmanager/widgets/menuwindow.h"

namespace pwb {

namespace {

int tipTextCount = 0;
tipWindow *theTipWindow = nullptr;

} // namespace

// The boolean form is looked up first. An absent entry stays distinguishable from a stored false,
// so the caller picks the default, as tipTimer::Load does with true.
std::optional<bool> StoredFlag(const kit::ResDict &dict, std::string_view key) {
    if (const bool *b = dict.FindBoolean(key))
        return *b;
    if (const int32_t *i = dict.FindInteger(key))
        return *i != 0;
    return std::nullopt;
}

// ---- tipText

tipText::tipText() : tip_("New Tip"), status_("New Status") {
    ++tipTextCount;
    if (!theTipWindow)
        theTipWindow = new tipWindow;
}

// Delegating to the default constructor counts the copy and makes the popup if needed, which keeps
// the destructor's count balanced. A text that the other lacks ends up as the default, not as
// absent.
tipText::tipText(const tipText &other) : tipText() {
    if (other.tip_)
        tip_ = other.tip_;
    if (other.status_)
        status_ = other.status_;
}

tipText::~tipText() {
    if (--tipTextCount == 0 && theTipWindow) {
        // The pointer is cleared after the deletion so that a tipText made later creates a new
        // popup.
        delete theTipWindow;
        theTipWindow = nullptr;
    }
}

int tipText::Count() { return tipTextCount; }

// An entry that is absent leaves the present text alone.
void tipText::Load(const kit::ResDict &resource) {
    if (const std::string *tip = resource.FindString("TipText"))
        tip_ = *tip;
    if (const std::string *status = resource.FindString("StatusText"))
        status_ = *status;
}

void tipText::Store(kit::ResDict &resource) const {
    if (tip_)
        resource.Set(kit::Name("TipText"), kit::ResValue(*tip_));
    if (status_)
        resource.Set(kit::Name("StatusText"), kit::ResValue(*status_));
}

void tipText::Show(buttonBarButton &button) {
    buttonBarWindow *window = buttonBarWindow::CastDown(button.DetermineWindow());
    buttonBar *bar = window ? window->GetButtonBar() : nullptr;
    if (!bar || !theTipWindow || !button.Handle())
        return;
    kitui::Font font = bar->tipFont ? *bar->tipFont : kitui::DefaultFont();
    std::string tip = tip_.value_or("");
    kitui::Rect bounds = font.Bounds(tip);
    // The popup gets 10 more than the text in each direction: a text of 60 by 12 gives a popup of
    // 70 by 22.
    int width = bounds.width + 10, height = bounds.height + 10;
    // The button's lower left corner on the screen, in kit coordinates (y grows upwards).
    int screenHeight = wsys::ScreenSize().y;
    kitui::Point corner = kitui::FromLayer(
        wsys::ClientToScreen(button.Handle(), kitui::ToLayer(kitui::Point{0, 0}, button.AreaHeight())), screenHeight);
    // The left edge lies at the button's centre and the top edge 5 below its lower edge. With the
    // corner at y 500 and a height of 22, the popup reaches from y 473 up to 495.
    kitui::Rect r{corner.x + button.Bounds().width / 2, corner.y - height - 5, width, height};
    theTipWindow->SetColour(kitui::kForeground, bar->tipForeground.value_or(wsys::Rgb(0, 0, 0)));
    theTipWindow->SetColour(kitui::kBackground, bar->tipBackground.value_or(wsys::Rgb(255, 255, 255)));
    if (bar->tipFont)
        theTipWindow->SetFont(*bar->tipFont);
    theTipWindow->SetTitle(tip);
    theTipWindow->SetRect(r);
    // The leader has to be set for OnClosed, which uses it to find the message bar to restore.
    theTipWindow->SetLeader(window);
    theTipWindow->Open();
    // The popup is shared and may already be open with another button's tip, so it is told to
    // repaint with the new title and colours.
    theTipWindow->Invalidate();
    window->ShowTipText(status_.value_or(""));
}

// ---- tipWindow

tipWindow::tipWindow() : kitui::Window(wsys::Kind::kPopup) {}

tipWindow *tipWindow::Current() { return theTipWindow; }

void tipWindow::CloseCurrent() {
    if (theTipWindow && theTipWindow->IsOpen())
        theTipWindow->Close();
}

void tipWindow::OnClosed() {
    if (menuWindow *leader = menuWindow::CastDown(Leader()))
        leader->ShowStatusText();
}

void tipWindow::Draw(kitui::Graphics &g) {
    kitui::Rect r{0, 0, ClientWidth(), ClientHeight()};
    g.Push();
    g.SetColour(DetermineColour(kitui::kBackground));
    g.FillRect(r);
    g.SetColour(DetermineColour(kitui::kForeground));
    g.SetLineWidth(1);
    g.StrokeRect(r);
    g.SetFont(DetermineFont());
    // The text area is one unit smaller on each side, which keeps it inside the frame.
    g.DrawText(Title(), {1, 1, r.width - 2, r.height - 2}, kitui::kTextCentred);
    g.Pop();
}

// ---- tipTimer

tipTimer::tipTimer()
    : delay_([this](kitui::Timer &) { DelayExpired(); }), hide_([](kitui::Timer &timer) {
          timer.Stop();
          tipWindow::CloseCurrent();
      }) {
    // The delay is set in the body because the timers are declared before the two delay members,
    // whose defaults are in place only here.
    SetDelay(delaySeconds_, delayTenths_);
}

// The timers are built anew, not copied, since the delay callback holds the `this` of its own
// object.
tipTimer::tipTimer(const tipTimer &other) : tipTimer() {
    enabled_ = other.enabled_;
    SetDelay(other.delaySeconds_, other.delayTenths_);
}

void tipTimer::SetDelay(int seconds, int tenths) {
    delaySeconds_ = seconds;
    delayTenths_ = tenths;
    // Tenths become nanoseconds: 5 gives 500,000,000, half a second.
    delay_.SetPeriod(seconds, static_cast<long>(tenths) * 100000000L);
}

// Absent entries reset the settings to their defaults, unlike tipText::Load, which keeps what is
// there.
void tipTimer::Load(const kit::ResDict &resource) {
    const int32_t *seconds = resource.FindInteger("TipDelaySeconds");
    const int32_t *tenths = resource.FindInteger("TipDelayTenths");
    enabled_ = StoredFlag(resource, "TipEnabled").value_or(true);
    SetDelay(seconds ? *seconds : 0, tenths ? *tenths : 5);
}

void tipTimer::Store(kit::ResDict &resource) const {
    resource.Set(kit::Name("TipDelaySeconds"), kit::ResValue(static_cast<int32_t>(delaySeconds_)));
    resource.Set(kit::Name("TipDelayTenths"), kit::ResValue(static_cast<int32_t>(delayTenths_)));
    resource.Set(kit::Name("TipEnabled"), kit::ResValue(enabled_));
}

// The stored button is compared with the one under the pointer before it is dereferenced, and that
// order must stay, because the pointer may outlive its button.
void tipTimer::DelayExpired() {
    delay_.Stop();
    // The button may have gone since the timer started: only the button still under the pointer.
    if (!enabled_ || !button_ || button_ != buttonBarWindow::TipButton() || !button_->tips)
        return;
    button_->tips->Show(*button_);
    // Stopping first restarts the countdown, so a tip shown while an earlier one is still counting
    // gets its full time.
    hide_.Stop();
    hide_.SetPeriod(kHideSeconds, 0);
    hide_.Start();
}

} // namespace pwb
