/*
 * Holds the one message notice and the one file chooser of the program, made by general::Start and
 * dropped by general::Stop. A message is found by its number, its '%' marks are filled with the
 * arguments, and the notice is shown; the answer is turned into a small integer and decides which
 * callback runs. Asking for either object before Start, or starting without messages, ends in an
 * exception.
 */
#include "projectmanager/widgets/messages.h"

#include "platform/kit/exceptions.h"
#include "platform/kitui/application.h"
#include "projectmanager/widgets/choosers.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace pwb {

namespace {

std::unique_ptr<messageNotice> theNotice;
std::unique_ptr<pwbfilechsr> theChooser;

[[noreturn]] void CannotStart() {
    std::fputs("Fatal error: unable to start general class\n", stderr);
    throw kit::AbandonError("unable to start general class");
}

} // namespace

// ---- messageNotice

void messageNotice::LoadInit(const kit::ResDict &resource) {
    // Cleared first, so loading a resource without a "message" dictionary leaves no texts from an
    // earlier load.
    messages_ = kit::ResDict();
    hasMessages_ = false;
    if (const kit::ResDict *m = resource.FindDict("message")) {
        messages_ = *m;
        hasMessages_ = true;
    }
}

namespace {
// The messages shown as kind 1 that say an operation failed, rather than inform or refuse.
bool ReportsAFailure(int number) {
    static constexpr int kFailures[] = {14, 23, 33, 39, 41, 43, 49, 53, 54, 55, 56, 83, 87, 88, 89, 117, 128, 132, 133};
    return std::find(std::begin(kFailures), std::end(kFailures), number) != std::end(kFailures);
}
} // namespace

// The dictionary is keyed by the decimal text of the number: 132 is looked up as "132".
const std::string *messageNotice::Text(int number) const { return messages_.FindString(std::to_string(number)); }

// Each '%' takes the next argument of a null-terminated array, which may itself be null. "Copy %
// to %" with the single argument "a" gives "Copy a to ". Inserted text is not scanned again, so a
// '%' inside an argument stays.
std::string messageNotice::Insert(std::string_view text, const char *const *arguments) {
    std::string out;
    const char *const *next = arguments;
    for (char c : text) {
        if (c != '%') {
            out += c;
            continue;
        }
        if (next && *next) {
            out += *next;
            ++next;
        } else {
            next = nullptr; // once an argument is missing, every later '%' is dropped
        }
    }
    return out;
}

// Returns 1 for agreement, 0 for No, -1 for Cancel and -2 when nothing was shown. After -2 no
// callback has run.
int messageNotice::Display(int kind, int number, const char *const *arguments, Callback first, Callback second) {
    // One notice at a time: a message raised while another is up is turned away, and the caller
    // must cope with -2.
    if (open_)
        return -2;
    bool caution = kind >= 4 && kind <= 7;
    bool cancel = kind == 2 || kind == 5;
    const std::string *text = Text(number);
    if (!text) {
        std::fprintf(stderr, "A message numbered %d does not exist in message file \n", number);
        return -2;
    }
    kitui::Notice notice(Insert(*text, arguments), caution ? kitui::Notice::Form::kCaution : kitui::Notice::Form::kPlain,
                         cancel);
    notice.SetTitle("PWB Make");
    // Kind 1 informs and kinds 4 to 7 ask (the notice's own icons); kind 3 reports a refusal or an
    // error and kind 8 a fatal one. Kind 1 also carries failures (a file, a program, the editor, a
    // toolset that could not be used): those show the error icon as kind 3 does.
    if (kind == 3 || kind >= 8 || (kind == 1 && ReportsAFailure(number)))
        notice.SetIcon(wsys::BoxIcon::kExclamation);
    open_ = true;
    kitui::Answer answer;
    try {
        answer = answerer ? answerer(notice) : notice.Process(nullptr);
    } catch (...) {
        // Without this reset an exception from the notice would leave every later message refused.
        open_ = false;
        throw;
    }
    // Cleared before the callbacks, so a callback can display a message of its own.
    open_ = false;
    // Cancel counts as -1 only for kinds 2 and 5, which have that button; for the other kinds the
    // same answer gives 1.
    int result = answer == kitui::Answer::kNo ? 0 : answer == kitui::Answer::kCancel && cancel ? -1 : 1;
    // Kinds 4 to 7 choose by answer: first on 1, second on 0, neither on -1. For the other kinds
    // first runs whatever the answer, even after Cancel in kind 2.
    if (caution) {
        if (result == 0) {
            if (second)
                second(this, nullptr);
        } else if (result == 1 && first) {
            first(this, nullptr);
        }
    } else if (first) {
        first(this, nullptr);
    } else if (kind >= 8) {
        // A fatal message without a handler ends the loop; the program leaves by its exit path.
        if (std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception &e) {
                kitui::DumpExceptionChain(e);
            } catch (...) {
            }
        }
        if (kitui::Application *app = kitui::Application::Current())
            app->Stop(0);
    }
    return result;
}

int messageNotice::Display(int kind, int number, const std::vector<std::string> &arguments, Callback first,
                           Callback second) {
    std::vector<const char *> pointers;
    for (const std::string &a : arguments)
        pointers.push_back(a.c_str());
    // The closing null marks the end for Insert. The pointers refer to the caller's strings, which
    // outlive this call.
    pointers.push_back(nullptr);
    return Display(kind, number, pointers.data(), std::move(first), std::move(second));
}

// ---- clearConfirm

void clearConfirm::OnClosed() {
    // Deleted from the loop, not here, because the closing method is still running on this object.
    clearConfirm *self = this;
    if (kitui::Application *app = kitui::Application::Current())
        app->Loop().Post([self] { delete self; });
}

void clearConfirm::HandleOk() {
    kitui::ConfirmDialog::HandleOk();
    // The dialog stays up only if the base class left it open with an answer other than kOk.
    if (!IsOpen() || GetAnswer() == kitui::Answer::kOk)
        Close();
}

void clearConfirm::HandleCancel() {
    kitui::ConfirmDialog::HandleCancel();
    Close();
}

// ---- general

void general::Start(const kit::ResDict &resource) {
    if (!theNotice) {
        auto notice = std::make_unique<messageNotice>();
        notice->LoadInit(resource);
        if (notice->HasNoMessages())
            CannotStart();
        theNotice = std::move(notice);
    }
    if (!theChooser) {
        if (const kit::ResDict *filters = resource.FindDict("Filters"))
            theChooser = std::make_unique<pwbfilechsr>(*filters);
        else
            theChooser = std::make_unique<pwbfilechsr>();
    }
}

void general::Stop() {
    theNotice.reset();
    theChooser.reset();
}

// Tests the notice alone, which lets callers choose another way to report before Start and after
// Stop.
bool general::IsStarted() { return theNotice != nullptr; }

messageNotice *general::GetError() {
    if (!theNotice)
        CannotStart();
    return theNotice.get();
}

pwbfilechsr *general::GetFileChooser() {
    if (!theChooser)
        CannotStart();
    return theChooser.get();
}

} // namespace pwb
