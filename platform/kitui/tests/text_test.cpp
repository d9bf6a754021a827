// Text items: the text, integers, insertion at the selection, and the key hook.
#include "platform/kit/exceptions.h"
#include "platform/kitui/items.h"

#include "fixture.h"

namespace kitui {
namespace {

// Tests text items in an open dialog with a one-line item and a multi-line one, built anew for
// each test. Text goes in through SetText, through insertion at the selection or through keys and
// clicks sent by the driver, and is read back with GetText or from what the window shows. Two
// subclasses record what reaches their hooks: this one sees the keys before they type and can take
// them, the other sees the presses, pastes included. The last tests cover sideways scrolling and
// what Enter does in each kind of item.
class KeyWatcher : public TextItem {
  public:
    bool KeyDown(const KeyEvent &event) override {
        keys.push_back(event.key);
        return event.key == 'X'; // takes X: it types nothing
    }
    std::vector<int> keys;
};

class TextItems : public KitTest {
  protected:
    void SetUp() override {
        KitTest::SetUp();
        dialog = std::make_unique<Dialog>();
        dialog->SetClientSize(300, 200);
        auto one = std::make_unique<KeyWatcher>();
        one->SetTag(kit::Name("One"));
        one->SetBounds({10, 160, 200, 22});
        // The dialog takes the ownership of the item; the pointer kept here is only borrowed and
        // holds as long as the dialog lives.
        line = static_cast<KeyWatcher *>(dialog->AppendItem(std::move(one)));
        auto many = std::make_unique<TextItem>();
        many->SetTag(kit::Name("Many"));
        many->SetMultiLine(true);
        many->SetBounds({10, 10, 200, 100});
        lines = static_cast<TextItem *>(dialog->AppendItem(std::move(many)));
        dialog->Open();
    }
    void TearDown() override {
        // The dialog and its items go first, while what KitTest set up still stands; line and
        // lines dangle from here on.
        dialog.reset();
        KitTest::TearDown();
    }
    std::unique_ptr<Dialog> dialog;
    KeyWatcher *line = nullptr;
    TextItem *lines = nullptr;
};

TEST_F(TextItems, TextSetAndGotInOneLineAndSeveral) {
    line->SetText("abc");
    EXPECT_EQ(line->GetText(), "abc");
    lines->SetText("first\nsecond\n");
    EXPECT_EQ(lines->GetText(), "first\nsecond\n");
    // The closing line break opens a third, empty line.
    EXPECT_EQ(wsys::TextLineCount(lines->Handle()), 3);
}

TEST_F(TextItems, IntegersAreReadAndOtherTextsRaiseTheNumberSyntaxException) {
    struct Case {
        const char *text;
        long value; // when it is a number
        bool number;
    };
    // Blanks around the digits and a 0x prefix are accepted. Twenty nines exceed what a long can
    // hold and raise the same exception as a text without a number.
    const Case cases[] = {{"42", 42, true},   {" -7 ", -7, true}, {"0x10", 16, true},
                          {"12a", 0, false},  {"", 0, false},     {"  ", 0, false},
                          {"99999999999999999999", 0, false}};
    for (const Case &c : cases) {
        line->SetText(c.text);
        if (c.number)
            EXPECT_EQ(line->GetInteger(), c.value) << c.text;
        else
            EXPECT_THROW(line->GetInteger(), kit::NumberSyntaxError) << c.text;
    }
}

TEST_F(TextItems, InsertReplacesTheSelection) {
    line->SetText("hello world");
    wsys::EditSetSelection(line->Handle(), 6, 11);
    line->InsertAtSelection("there");
    EXPECT_EQ(line->GetText(), "hello there");
    lines->SetText("a\nc");
    // The expected text puts the insertion before c, so position 3 lies there: the line break
    // counts as two positions, with a at 0 and the break at 1 and 2.
    wsys::TextSetSelection(lines->Handle(), 3, 3);
    lines->InsertAtSelection("b\n");
    EXPECT_EQ(lines->GetText(), "a\nb\nc");
}

TEST_F(TextItems, TheKeyHookSeesEveryKeyAndATakenKeyTypesNothing) {
    driver->Click(*line);
    driver->Type("aXb");
    driver->Key(wsys::kKeyLeft);
    driver->Key(wsys::kKeyEnter);
    // The hook gets key codes, so typing b arrives as 'B', and it also sees keys that type no
    // character.
    EXPECT_EQ(line->keys, (std::vector<int>{'A', 'X', 'B', wsys::kKeyLeft, wsys::kKeyEnter}));
    EXPECT_EQ(line->GetText(), "ab");
}

class Pasted : public TextItem {
  public:
    bool Press(const PointerEvent &event) override {
        presses.push_back(event.binding.Text() + " " + event.text);
        // The base class does the insertion; without this call the paste would be recorded but
        // change nothing.
        return TextItem::Press(event);
    }
    std::vector<std::string> presses;
};

TEST_F(TextItems, TheMiddleButtonsPasteArrivesAsTheDragPress) {
    auto item = std::make_unique<Pasted>();
    item->SetTag(kit::Name("Pasted"));
    item->SetBounds({10, 120, 200, 22});
    auto *pasted = static_cast<Pasted *>(dialog->AppendItem(std::move(item)));
    pasted->SetText("ab");
    wsys::EditSetSelection(pasted->Handle(), 1, 1);
    int observed = 0;
    pasted->observer = [&](Item &) { ++observed; };
    driver->Layer().SetPrimary("XY");
    driver->Click(*pasted, 2);
    EXPECT_EQ(pasted->presses, (std::vector<std::string>{"Drag XY"}));
    EXPECT_EQ(pasted->GetText(), "aXYb");
    EXPECT_EQ(observed, 1);
}

// A text view (the build output) holding a line longer than it is wide shows a horizontal bar: a click
// on the bar's right arrow scrolls the line sideways towards its end.
TEST_F(TextItems, ATextViewScrollsSidewaysToItsLongestLine) {
    auto view = std::make_unique<TextView>();
    view->SetTag(kit::Name("Output"));
    view->SetBounds({220, 10, 70, 100});
    TextView *output = static_cast<TextView *>(dialog->AppendItem(std::move(view)));
    dialog->SetTitle("Texts");
    output->Append("link -o prog.lku main.o util.o -L/a/long/library/path -lc TAILEND\n");
    // The shown form gives a text's left coordinate after "text ": the search goes from the line's
    // words back to that marker and reads the number 5 characters on, which falls as the line
    // moves left.
    auto lineAt = [&] {
        const std::string shown = Shown("Texts");
        const std::size_t at = shown.find("' link -o");
        std::size_t start = shown.rfind("text ", at);
        EXPECT_NE(start, std::string::npos) << shown;
        return start == std::string::npos ? 0 : std::stoi(shown.substr(start + 5));
    };
    const int before = lineAt();
    // The bar's right arrow: at the view's right end, along its bottom (kit coordinates grow upwards).
    driver->ClickAt(*output, {70 - 2 - wsys::kScrollBarWidth / 2, 2 + wsys::kScrollBarWidth / 2});
    EXPECT_LT(lineAt(), before) << "the line did not move left";
}

TEST_F(TextItems, EnterInAOneLineItemPressesTheDialogsConfirmItem) {
    auto ok = std::make_unique<Button>();
    ok->SetTag(kit::Name("OK"));
    ok->SetBounds({220, 160, 60, 22});
    Button *button = static_cast<Button *>(dialog->AppendItem(std::move(ok)));
    dialog->SetConfirmItem(button);
    int pressed = 0;
    button->observer = [&](Item &) { ++pressed; };
    driver->Click(*line);
    driver->Key(wsys::kKeyEnter);
    EXPECT_EQ(pressed, 1);
    // A modifiable text of several lines takes Enter itself.
    driver->Click(*lines);
    driver->Key(wsys::kKeyEnter);
    EXPECT_EQ(pressed, 1);
}

} // namespace
} // namespace kitui
