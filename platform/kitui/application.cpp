#include "platform/kitui/application.h"

#include "platform/kit/exceptions.h"
#include "platform/kitui/layout.h"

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
    preferences_ = Preferences(store);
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

  private:
    HelpWindow &help_;
};
} // namespace

HelpWindow::~HelpWindow() = default;

int HelpWindow::Report(int status) {
    if (observer)
        observer(*this, status);
    return status;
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
        dialog->SetClientSize(360, 200);
        auto view = std::make_unique<TextView>();
        view->SetTag(kit::Name("Text"));
        view->SetBounds({8, 8, 344, 184});
        dialog->AppendItem(std::move(view));
        SpringDomain d = dialog->Solution().Edit();
        d.SetStretches(0, 1, true);
        d.SetStretches(0, 5, true);
        d.SetStretches(0, 3, false);
        d.SetStretches(0, 4, false);
        dialog->SetSolution(d.Compile());
        dialog->SetButtons(ConfirmDialog::kHelp);
        dialog->MakeButtonRow();
        dialog_ = std::move(dialog);
    }
    dialog_->SetTitle("Help: " + topic_);
    static_cast<TextView *>(dialog_->FindItem("Text"))->SetText(*text);
    if (beside) {
        Rect b = beside->GetRect(), me = dialog_->GetRect();
        dialog_->SetRect({b.Right() + 8, b.Top() - me.height, me.width, me.height});
    }
    dialog_->Open();
    return Report(kShown);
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
