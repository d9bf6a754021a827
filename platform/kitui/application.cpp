#include "platform/kitui/application.h"

#include "platform/kit/exceptions.h"
#include "platform/kitui/layout.h"

#include <algorithm>
#include <typeinfo>

namespace kitui {

namespace {
Application *current = nullptr;
} // namespace

Application::Application() {
    current = this;
    SetApplicationSpace(&space_);
    SetApplicationResources(&resources_);
    space_.propagate = [] {
        for (Window *w : Window::All())
            if (!w->Leader())
                w->UpdateCommandStates();
    };
    RegisterKitKinds();
}

Application::~Application() {
    help_.reset();
    if (current == this) {
        current = nullptr;
        SetApplicationSpace(nullptr);
        SetApplicationResources(nullptr);
    }
}

Application *Application::Current() { return current; }

void Application::Start(int argc, const char *const *argv, const kit::Path &resourceFile, const kit::Path &store) {
    Start(argc, argv, kit::ReadResourceFile(resourceFile), store);
}

void Application::Start(int argc, const char *const *argv, kit::ResDict resources, const kit::Path &store) {
    resources_ = std::move(resources);
    CommandLine line = ParseCommandLine(argc, argv);
    arguments_ = line.plain;
    preferences_ = Preferences(store, preferenceCheck_);
    preferences_.Read();
    const kit::ResDict *defaults = resources_.FindDict("Preferences");
    root_ = MergePreferences(defaults ? *defaults : kit::ResDict(), preferences_.Dict(), line.options);
}

bool Application::SetCursor(std::string_view name) {
    if (!SetCursorByName(name))
        return false;
    cursor_ = std::string(name);
    return true;
}

HelpWindow &Application::Help() {
    if (!help_)
        help_ = std::make_unique<HelpWindow>(resources_);
    return *help_;
}

namespace {
const char *KitClassName(const std::exception &e) {
    if (dynamic_cast<const kit::NullArgumentError *>(&e))
        return "NullArgumentError";
    if (dynamic_cast<const kit::BadArgumentError *>(&e))
        return "BadArgumentError";
    if (dynamic_cast<const kit::ArgumentError *>(&e))
        return "ArgumentError";
    if (dynamic_cast<const kit::AbandonError *>(&e))
        return "AbandonError";
    if (dynamic_cast<const kit::MissingResourceError *>(&e))
        return "MissingResourceError";
    if (dynamic_cast<const kit::FileSystemError *>(&e))
        return "FileSystemError";
    if (dynamic_cast<const kit::NameError *>(&e))
        return "NameError";
    if (dynamic_cast<const kit::NumberSyntaxError *>(&e))
        return "NumberSyntaxError";
    if (dynamic_cast<const kit::ResourceFormatError *>(&e))
        return "ResourceFormatError";
    if (dynamic_cast<const kit::Exception *>(&e))
        return "Exception";
    return "std::exception";
}
} // namespace

void DumpExceptionChain(const std::exception &e, std::FILE *to) {
    std::fprintf(to, "%s: %s\n", KitClassName(e), e.what());
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception &inner) {
        DumpExceptionChain(inner, to);
    } catch (...) {
        std::fprintf(to, "unknown exception\n");
    }
}

// ---- Help window

namespace {

class HelpDialog : public ConfirmDialog {
  public:
    explicit HelpDialog(HelpWindow &help) : help_(help) {}
    void HandleHelp() override { help_.HelpPressed(); }
    void HandleOk() override { help_.Close(); }
    void HandleCancel() override { help_.Close(); }
    // A new width wraps the text anew.
    void Resized() override {
        ConfirmDialog::Resized();
        help_.Rewrap();
    }

  private:
    HelpWindow &help_;
};

// The text area's size when the window opens; the row of buttons lies below it.
constexpr int kTextWidth = 360, kTextHeight = 200, kHelpMargin = 8;

} // namespace

HelpWindow::~HelpWindow() = default;

int HelpWindow::Report(int status) {
    if (observer)
        observer(*this, status);
    return status;
}

void HelpWindow::Rewrap() {
    auto *view = dialog_ ? static_cast<TextView *>(dialog_->FindItem("Text")) : nullptr;
    if (!view)
        return;
    wsys::Handle pane = view->Handle();
    if (!pane) {
        view->SetText(text_);
        return;
    }
    // What the pane draws each line in: its font, inside its border, scroll bar and margins.
    wsys::Font font = wsys::GetFont(pane);
    if (!font)
        font = wsys::StockFixedFont();
    int width = wsys::GetClientRect(pane).Width() - 2 * 2 - wsys::kScrollBarWidth - 2 * 3;
    std::string wrapped =
        WrapText(text_, std::max(1, width), [font](std::string_view t) { return wsys::TextWidth(font, t); });
    if (view->GetText() != wrapped)
        view->SetText(wrapped);
}

int HelpWindow::ShowTopic(std::string_view topic, Window *beside) {
    topic_ = std::string(topic);
    const kit::ResDict *help = resources_.FindDict("Help");
    if (!help)
        return Report(kNoHelp);
    const std::string *text = help->FindString(topic);
    if (!text)
        return Report(kNoTopic);
    if (!dialog_) {
        auto dialog = std::make_unique<HelpDialog>(*this);
        dialog->SetTag(kit::Name("Help window"));
        dialog->SetClientSize(kTextWidth, kTextHeight);
        auto view = std::make_unique<TextView>();
        view->SetTag(kit::Name("Text"));
        view->SetBounds({kHelpMargin, kHelpMargin, kTextWidth - 2 * kHelpMargin, kTextHeight - 2 * kHelpMargin});
        dialog->AppendItem(std::move(view));
        dialog->SetButtons(ConfirmDialog::kHelp);
        dialog->MakeButtonRow();
        // The row has grown the window below the text. The text keeps its margins and the row's
        // height below it, and takes what the window gains.
        SpringDomain d = dialog->Solution().Edit();
        d.SetFixedBase(0, 0, kHelpMargin);
        d.SetFixedBase(0, 3, kHelpMargin);
        d.SetFixedBase(0, 7, kHelpMargin);
        d.SetFixedBase(0, 4, ConfirmDialog::kRowHeight);
        d.SetFixedBase(0, 1, kTextWidth - 2 * kHelpMargin);
        d.SetFixedBase(0, 5, kTextHeight - 2 * kHelpMargin);
        for (int c : {0, 3, 4, 7})
            d.SetStretches(0, c, false);
        d.SetStretches(0, 1, true);
        d.SetStretches(0, 5, true);
        dialog->SetSolution(d.Compile());
        dialog_ = std::move(dialog);
    }
    // A topic is a key: the resources may give it a title for people ("Help titles"), else it is shown.
    const kit::ResDict *titles = resources_.FindDict("Help titles");
    const std::string *title = titles ? titles->FindString(topic) : nullptr;
    dialog_->SetTitle("Help: " + (title ? *title : topic_));
    text_ = *text;
    Rewrap();
    Place(beside);
    dialog_->Open();
    return Report(kShown);
}

void HelpWindow::Place(Window *beside) {
    // Beside the window: to its right, else to its left, top edges level; always whole on the screen.
    wsys::Point screen = wsys::ScreenSize();
    wsys::Rect me = wsys::GetWindowRect(dialog_->Handle());
    int width = me.Width(), height = me.Height();
    int x = (screen.x - width) / 2, y = (screen.y - height) / 2;
    if (beside && beside->Handle()) {
        wsys::Rect b = wsys::GetWindowRect(beside->Handle());
        x = b.right + kHelpMargin;
        if (x + width > screen.x && b.left - kHelpMargin - width >= 0)
            x = b.left - kHelpMargin - width;
        y = b.top;
    }
    x = std::max(0, std::min(x, screen.x - width));
    y = std::max(0, std::min(y, screen.y - height));
    // In kit coordinates (from the screen's lower left); a window placed so keeps its place on opening.
    dialog_->SetRect(FromLayer(wsys::RectXYWH(x, y, width, height), screen.y));
}

void HelpWindow::Close() {
    if (dialog_ && dialog_->IsOpen()) {
        dialog_->Close();
        Report(kClosed);
    }
}

void HelpWindow::HelpPressed() {
    // The observer decides whether the help window's own handling runs; without one it does.
    if (observer)
        Report(kOwnHelp);
    else
        DefaultHandling();
}

void HelpWindow::DefaultHandling() { ShowTopic("Help"); }

} // namespace kitui
