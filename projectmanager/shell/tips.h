// The tips of the button bar: the tip and status texts every button carries, the one popup window
// that shows a tip below a button (shared by the whole program while any tip text lives), and the
// delay timer with its hide timer, whose settings are preferences.
#pragma once

#include "platform/kit/resource.h"
#include "platform/kitui/events.h"
#include "platform/kitui/window.h"

#include <optional>
#include <string>

namespace pwb {

class buttonBarButton;

// A stored flag: a boolean, or an integer (not 0: set); none when the entry is absent.
std::optional<bool> StoredFlag(const kit::ResDict &dict, std::string_view key);

class tipText {
  public:
    // "New Tip" and "New Status"; the first record alive makes the shared tip window.
    tipText();
    // Copies the texts the other has.
    tipText(const tipText &other);
    tipText &operator=(const tipText &) = delete;
    // The last record gone deletes the shared tip window.
    ~tipText();

    // "TipText" and "StatusText", each only when present.
    void Load(const kit::ResDict &resource);
    void Store(kit::ResDict &resource) const;
    // Opens the tip window below the button's centre in the bar's colours and font, and shows the
    // status text in the window's message bar.
    void Show(buttonBarButton &button);

    const std::optional<std::string> &Tip() const { return tip_; }
    const std::optional<std::string> &Status() const { return status_; }
    void SetTip(std::string text) { tip_ = std::move(text); }
    void SetStatus(std::string text) { status_ = std::move(text); }

    static int Count();

  private:
    std::optional<std::string> tip_, status_;
};

// A popup with a one-pixel frame and its title centred inside.
class tipWindow : public kitui::Window {
  public:
    tipWindow();
    const char *ClassName() const override { return "tipWindow"; }
    // The shared tip window (none while no tip text lives).
    static tipWindow *Current();
    // Closes the shared tip window when it is open.
    static void CloseCurrent();
    void Draw(kitui::Graphics &graphics) override;

  protected:
    // Closing (whichever way) shows the program's own status again in the leading menu window's
    // message bar ("Ready", or "Working..." while a build runs).
    void OnClosed() override;
};

// The tip delay (a kit timer started by the button bar window when the pointer comes onto a button)
// and the hide timer (4 seconds once a tip shows). Each fires once per start.
class tipTimer {
  public:
    static constexpr long kHideSeconds = 4;
    tipTimer();
    // The settings of the other, not its button.
    tipTimer(const tipTimer &other);
    tipTimer &operator=(const tipTimer &) = delete;

    // "TipDelaySeconds" (0), "TipDelayTenths" (5), "TipEnabled" (1); the delay set from them.
    void Load(const kit::ResDict &resource);
    void Store(kit::ResDict &resource) const;

    void SetButton(buttonBarButton *button) { button_ = button; }
    buttonBarButton *Button() const { return button_; }
    void SetDelay(int seconds, int tenths);
    int DelaySeconds() const { return delaySeconds_; }
    int DelayTenths() const { return delayTenths_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }

    void Start() { delay_.Start(); }
    void Stop() { delay_.Stop(); }
    kitui::Timer &Delay() { return delay_; }
    kitui::Timer &Hide() { return hide_; }

  private:
    void DelayExpired();
    kitui::Timer delay_, hide_;
    buttonBarButton *button_ = nullptr;
    int delaySeconds_ = 0, delayTenths_ = 5;
    bool enabled_ = true;
};

} // namespace pwb
