// The output pane on the kit: a layout's "Output" item shows the tail of the output text, its end in
// view.
#include "platform/kitui/tests/fixture.h"
#include "projectmanager/shell/outputpane.h"

namespace pwb {
namespace {

class OutputPane : public kitui::KitTest {
  protected:
    // The item class is registered before the layout loads, because the layout names it only by
    // its "Class" string. The null check comes before Open, so a failed lookup ends the setup
    // without opening the dialog.
    void SetUp() override {
        kitui::KitTest::SetUp();
        outputTextItem::CreateRegistered();
        StartWith(R"("Pane" = {
    "Title" = "Output"
    "Size" = ints [400, 200]
    "ItemList" = { "Objects" = dicts [ { "Class" = "Output" "Tag" = "Output" "Rect" = ints [0, 0, 400, 200] } ] }
})");
        kitui::Dialog *d = Load("Pane");
        pane = outputTextItem::CastDown(d->FindItem("Output"));
        ASSERT_NE(pane, nullptr);
        d->Open();
        driver->Pump();
    }
    outputTextItem *pane = nullptr;
};

TEST_F(OutputPane, ItShowsTheTailOfTheTextAndTheLinesToShow) {
    outputText text(pane);
    // The carriage return pair reaches the pane converted, so the pane is compared with ShownText
    // and not with the appended text.
    text.Append("cc -c main.c\r\nmain.c:3: error\n");
    text.Refresh();
    EXPECT_EQ(pane->GetText(), text.ShownText());
    EXPECT_NE(pane->GetText().find("main.c:3: error"), std::string::npos);
    std::string many;
    for (int i = 0; i < 401; ++i)
        many += "line " + std::to_string(i) + "\n";
    text.Append(many);
    text.Invalidate();
    EXPECT_EQ(pane->GetText(), text.ShownText());
    EXPECT_EQ(pane->GetText().find("line 0\n"), std::string::npos) << "only the last 400 lines";
    EXPECT_NE(pane->GetText().find("line 400"), std::string::npos);
    text.Clear();
    EXPECT_EQ(pane->GetText(), "");
}

} // namespace
} // namespace pwb
