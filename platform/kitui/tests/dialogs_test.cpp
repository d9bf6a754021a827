// Notices and confirm dialogs: their answers, the row's handlers, the forced Cancel, and the modal loop
// that serves events and timers while refusing input to other windows.
#include "platform/kitui/items.h"

#include "fixture.h"

namespace kitui {
namespace {

using Dialogs = KitTest;

TEST_F(Dialogs, NoticeFormsAndTheButtonPressedGiveTheAnswer) {
    struct Case {
        Notice::Form form;
        bool cancel;
        Answer pressed;
        std::vector<int> buttons; // what the notice offers
    };
    const Case cases[] = {
        {Notice::Form::kPlain, false, Answer::kOk, {wsys::kIdOk}},
        {Notice::Form::kPlain, true, Answer::kOk, {wsys::kIdOk, wsys::kIdCancel}},
        {Notice::Form::kPlain, true, Answer::kCancel, {wsys::kIdOk, wsys::kIdCancel}},
        {Notice::Form::kCaution, false, Answer::kYes, {wsys::kIdYes, wsys::kIdNo}},
        {Notice::Form::kCaution, false, Answer::kNo, {wsys::kIdYes, wsys::kIdNo}},
        {Notice::Form::kCaution, true, Answer::kCancel, {wsys::kIdYes, wsys::kIdNo, wsys::kIdCancel}},
    };
    for (const Case &c : cases) {
        backend->ClearModals();
        driver->AnswerNotice(c.pressed);
        Notice notice("Save the project?", c.form, c.cancel);
        EXPECT_EQ(notice.Process(), c.pressed) << AnswerName(c.pressed);
        ASSERT_EQ(backend->Modals().size(), 1u);
        EXPECT_EQ(backend->Modals()[0].info.buttons, c.buttons);
        EXPECT_EQ(backend->Modals()[0].info.text, "Save the project?");
    }
}

// Escape on a notice shown: Cancel where it offers it; in a question without Cancel the negative answer
// (so that Escape, then Return, never confirms what was asked); OK where that is all there is.
TEST_F(Dialogs, EscapeOnANoticeAnswersCancelElseNoElseOk) {
    struct Case {
        Notice::Form form;
        bool cancel;
        Answer escaped;
    };
    const Case cases[] = {
        {Notice::Form::kPlain, false, Answer::kOk},
        {Notice::Form::kPlain, true, Answer::kCancel},
        {Notice::Form::kCaution, false, Answer::kNo},
        {Notice::Form::kCaution, true, Answer::kCancel},
    };
    for (const Case &c : cases) {
        bool shown = false;
        driver->AnswerWith([&] {
            shown = true;
            driver->Key(wsys::kKeyEscape);
        });
        Notice notice("Remove util.c from the project?", c.form, c.cancel);
        EXPECT_EQ(notice.Process(), c.escaped) << AnswerName(c.escaped);
        EXPECT_TRUE(shown);
    }
}

class Counting : public ConfirmDialog {
  public:
    void HandleReset() override { heard.push_back("reset"); }
    void HandleDefaults() override { heard.push_back("defaults"); }
    std::vector<std::string> heard;
};

std::unique_ptr<Counting> MakeConfirm() {
    auto d = std::make_unique<Counting>();
    d->SetTag(kit::Name("Confirm"));
    d->SetTitle("Confirm");
    d->SetClientSize(400, 100);
    d->SetButtons(ConfirmDialog::kApply | ConfirmDialog::kReset | ConfirmDialog::kDefaults);
    d->MakeButtonRow();
    d->applyFunction = [d = d.get()](ConfirmDialog &) {
        d->heard.push_back("apply");
        return true;
    };
    return d;
}

TEST_F(Dialogs, ConfirmRowButtonsReachTheirHandlersAndEndWithAnAnswer) {
    auto d = MakeConfirm();
    driver->AnswerWith([&] {
        driver->Click(*d->RowButton(ConfirmDialog::kApplyId));
        driver->Click(*d->RowButton(ConfirmDialog::kResetId));
        driver->Click(*d->RowButton(ConfirmDialog::kDefaultsId));
        driver->Click(*d->RowButton(ConfirmDialog::kOkId));
    });
    EXPECT_EQ(d->Process(), Answer::kOk);
    EXPECT_EQ(d->heard, (std::vector<std::string>{"apply", "reset", "defaults", "apply"}));
    EXPECT_FALSE(d->IsOpen());
    // Escape cancels; the scripted answer names a row button.
    driver->AnswerWith([&] { driver->Key(wsys::kKeyEscape); });
    EXPECT_EQ(d->Process(), Answer::kCancel);
    driver->AnswerDialog("Cancel");
    EXPECT_EQ(d->Process(), Answer::kCancel);
    // An apply function that refuses keeps the dialog open; Cancel then ends it.
    d->applyFunction = [](ConfirmDialog &) { return false; };
    driver->AnswerWith([&] {
        driver->Click(*d->RowButton(ConfirmDialog::kOkId));
        EXPECT_TRUE(d->IsOpen());
        driver->Click(*d->RowButton(ConfirmDialog::kCancelId));
    });
    EXPECT_EQ(d->Process(), Answer::kCancel);
}

TEST_F(Dialogs, WithCancelForcedOkAnswersCancelAndAppliesNothing) {
    auto d = MakeConfirm();
    d->SetCancelForced(true);
    driver->AnswerDialog("OK");
    EXPECT_EQ(d->Process(), Answer::kCancel);
    driver->AnswerWith([&] {
        driver->Click(*d->RowButton(ConfirmDialog::kApplyId));
        driver->Key(wsys::kKeyEnter);
    });
    EXPECT_EQ(d->Process(), Answer::kCancel);
    EXPECT_TRUE(d->heard.empty());
}

TEST_F(Dialogs, AModalLoopHandlesPostedEventsAndTimersAndRefusesClicksOnOtherWindows) {
    auto other = std::make_unique<Dialog>();
    other->SetClientSize(200, 100);
    auto go = std::make_unique<Button>();
    go->SetTag(kit::Name("Go"));
    go->SetBounds({10, 10, 60, 22});
    Button *button = static_cast<Button *>(other->AppendItem(std::move(go)));
    int clicks = 0;
    button->observer = [&](Item &) { ++clicks; };
    other->Open();

    auto d = MakeConfirm();
    bool posted = false;
    int ticks = 0, ticksInLoop = 0;
    Timer timer([&](Timer &) { ++ticks; });
    timer.SetPeriod(0, 100000000);
    timer.Start();
    driver->AnswerWith([&] {
        app->Loop().Post([&] { posted = true; });
        driver->AdvanceClock(250);
        ticksInLoop = ticks;
        driver->Click(*button);
        driver->Click(*d->RowButton(ConfirmDialog::kCancelId));
    });
    EXPECT_EQ(d->Process(), Answer::kCancel);
    EXPECT_TRUE(posted);
    EXPECT_EQ(ticksInLoop, 2);
    EXPECT_EQ(clicks, 0);
    // Once the dialog ended, the other window takes clicks again.
    driver->Click(*button);
    EXPECT_EQ(clicks, 1);
}

// A window opened without a place of its own (a dialog, a chooser) opens over the window the user
// works in, its leader or else the active window, as message boxes do, and on the screen; with no
// window shown, in the screen's middle.
TEST_F(Dialogs, AWindowWithoutAPlaceOpensOverTheWindowTheUserWorksIn) {
    backend->SetScreenSize({1600, 1000});
    auto dialog = [] {
        auto d = std::make_unique<Dialog>();
        d->SetClientSize(200, 100);
        return d;
    };
    auto centre = [](wsys::Handle h) {
        wsys::Rect r = wsys::GetWindowRect(h);
        return wsys::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    auto alone = dialog();
    alone->Open();
    driver->Pump();
    EXPECT_NEAR(centre(alone->Handle()).x, 800, 1);
    EXPECT_NEAR(centre(alone->Handle()).y, 500, 1);
    alone->Close();

    auto main = dialog();
    main->SetClientSize(500, 400);
    wsys::MoveWindow(main->Handle(), 60, 80, -1, -1);
    main->Open();
    driver->Pump();
    for (bool led : {true, false}) {
        SCOPED_TRACE(led);
        auto d = dialog();
        if (led)
            d->SetLeader(main.get());
        d->Open();
        driver->Pump();
        EXPECT_NEAR(centre(d->Handle()).x, centre(main->Handle()).x, 1);
        EXPECT_NEAR(centre(d->Handle()).y, centre(main->Handle()).y, 1);
        d->Close();
        driver->Pump();
    }
    // Over a window at the screen's corner it still lies on the screen.
    wsys::MoveWindow(main->Handle(), 0, 0, 150, 120);
    auto d = dialog();
    d->SetLeader(main.get());
    d->Open();
    driver->Pump();
    EXPECT_GE(wsys::GetWindowRect(d->Handle()).left, 0);
    EXPECT_GE(wsys::GetWindowRect(d->Handle()).top, 0);
}

TEST_F(Dialogs, AnUnansweredDialogIsRecordedAndCancelled) {
    expectUnexpectedModals = true;
    auto d = MakeConfirm();
    EXPECT_EQ(d->Process(), Answer::kCancel);
    EXPECT_EQ(backend->UnexpectedModals(), 1);
}

} // namespace
} // namespace kitui
