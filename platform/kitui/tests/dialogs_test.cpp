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

TEST_F(Dialogs, AnUnansweredDialogIsRecordedAndCancelled) {
    expectUnexpectedModals = true;
    auto d = MakeConfirm();
    EXPECT_EQ(d->Process(), Answer::kCancel);
    EXPECT_EQ(backend->UnexpectedModals(), 1);
}

} // namespace
} // namespace kitui
