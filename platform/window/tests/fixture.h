// A headless window system for the controls' tests, with a procedure that logs what a window is told.
#pragma once

#include "platform/window/driver.h"
#include "platform/window/layer.h"

#include <gtest/gtest.h>

#include <functional>

namespace wsys::testing {

// Lines of what a logging window received, in order.
inline std::vector<std::string> log;
// What a logging window answers kMsgNotify with (a refusal, ...), and what else it does with a message.
inline std::function<Word(Handle, MessageType, Word, Word)> react;

// Gives the word a test compares in the log for a notification code. A code not listed keeps its
// number ("notify 12"), so an unexpected one still shows up as a distinct line.
inline std::string NotifyName(int code) {
    switch (code) {
    case kNotifyTabChanging:
        return "tab changing";
    case kNotifyTabChanged:
        return "tab changed";
    case kNotifyTreeExpanding:
        return "expanding";
    case kNotifyTreeExpanded:
        return "expanded";
    case kNotifyTreeSelChanging:
        return "selchanging";
    case kNotifyTreeSelChanged:
        return "selchanged";
    case kNotifySelectionChanged:
        return "selection";
    case kNotifyDoubleClick:
        return "double";
    case kNotifyActivate:
        return "activate";
    case kNotifyColumnClick:
        return "column click";
    case kNotifyColumnResized:
        return "column resized";
    case kNotifySplitterMoved:
        return "splitter moved";
    case kNotifyToolHot:
        return "hot";
    case kNotifyGetItemText:
        return "get text";
    case kNotifyGetTipText:
        return "get tip";
    default:
        return "notify " + std::to_string(code);
    }
}

// Writes the line first, then asks react, then falls back to DefaultProcedure, so a message react
// refuses is in the log all the same. The order of the cases does not matter, but a message
// without a case leaves no line.
inline Word Logging(Handle h, MessageType type, Word w, Word l) {
    switch (type) {
    case kMsgTimer:
        log.push_back("timer " + std::to_string(w));
        break;
    case kMsgMove:
        log.push_back("move " + std::to_string(LowHalf(l)) + "," + std::to_string(HighHalf(l)));
        break;
    case kMsgSize:
        log.push_back("size " + std::to_string(LowHalf(l)) + "x" + std::to_string(HighHalf(l)));
        break;
    case kMsgShowState:
        log.push_back("state " + std::to_string(w));
        break;
    case kMsgMenuSelect:
        log.push_back("menu select " + std::to_string(LowUnsigned(w)) +
                      (HighUnsigned(w) & kMenuSelectNone ? " none" : ""));
        break;
    case kMsgMenuClosed:
        log.push_back("menu closed " + std::to_string(w));
        break;
    case kMsgCommand:
        log.push_back("command " + std::to_string(LowUnsigned(w)));
        break;
    case kMsgContextMenu:
        log.push_back("context");
        break;
    case kMsgNotify: {
        // For kMsgNotify, l carries a pointer to the sender's NotifyData, which is read here
        // during the call and not kept.
        auto *n = reinterpret_cast<NotifyData *>(l);
        // The two requests for text are left out of the log, but react still gets them and can
        // answer.
        if (n->code != kNotifyGetItemText && n->code != kNotifyGetTipText)
            log.push_back(NotifyName(n->code) + " " + std::to_string(n->item) + " " + std::to_string(n->other) +
                          " cause " + std::to_string(n->cause));
        break;
    }
    default:
        break;
    }
    // Only a nonzero answer counts. A react that returns 0 has not answered, and the message goes
    // on to DefaultProcedure.
    if (react)
        if (Word answer = react(h, type, w, l))
            return answer;
    return DefaultProcedure(h, type, w, l);
}

class Headless : public ::testing::Test {
  public:
    // log and react are globals that outlive a test, so they are reset before the next one starts.
    void SetUp() override {
        log.clear();
        react = nullptr;
        auto b = std::make_unique<HeadlessBackend>();
        // The plain pointer is taken before the move, since b is empty once StartWindowSystem has
        // been given the backend.
        backend = b.get();
        std::string error;
        ASSERT_TRUE(StartWindowSystem(std::move(b), error));
        driver = std::make_unique<Driver>(*backend);
    }
    void TearDown() override {
        // Tests set react to lambdas that capture their locals by reference. Those locals are gone
        // when TearDown runs, so react must be cleared before anything here can send a message.
        react = nullptr;
        StopWindowSystem();
    }

    // A visible top-level window whose procedure logs.
    Handle MakeTop(Rect rect = RectXYWH(10, 20, 400, 300), const char *title = "Top") {
        WindowSpec spec;
        spec.kind = Kind::kTopLevel;
        spec.text = title;
        spec.rect = rect;
        spec.style = kStyleVisible;
        Handle h = CreateWindow(spec);
        // Logging is installed after creation, and the first round of messages is pumped and then
        // forgotten, so a test starts with an empty log and a painted window.
        SetProcedure(h, Logging);
        driver->Pump();
        log.clear();
        return h;
    }
    Handle MakeChild(Handle parent, WindowClass c, int id, Rect rect, std::uint32_t style = 0,
                     const char *text = "") {
        WindowSpec spec;
        spec.windowClass = c;
        spec.parent = parent;
        spec.id = id;
        spec.text = text;
        spec.rect = rect;
        // Children are shown in any case; style adds flags to that. They keep the procedure of
        // their class, so a child logs nothing itself unless a test calls SetProcedure on it.
        spec.style = kStyleVisible | style;
        return CreateWindow(spec);
    }
    // The surface's last paint.
    const std::vector<std::string> &Drawn(Handle top) {
        // Pumping first lets a waiting paint reach the surface. The result refers to the surface's
        // own list: copy it to compare it with a later paint.
        driver->Pump();
        return backend->GetSurface(SurfaceOf(top))->displayList;
    }
    // The lookup goes through TopOf and its result is used unchecked, so the handle must belong to
    // a live window.
    static SurfaceId SurfaceOf(Handle top) { return Sys().Find(Sys().TopOf(top))->surface; }
    // The lines of the last paint that contain the text.
    std::vector<std::string> DrawnWith(Handle top, std::string_view text) {
        std::vector<std::string> lines;
        for (const std::string &line : Drawn(top))
            if (line.find(text) != std::string::npos)
                lines.push_back(line);
        return lines;
    }
    // Leaves the log empty, so each call returns just the lines added since the last one.
    std::vector<std::string> TakeLog() { return std::exchange(log, {}); }

    HeadlessBackend *backend = nullptr;
    std::unique_ptr<Driver> driver;
};

} // namespace wsys::testing
