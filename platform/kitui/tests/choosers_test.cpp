// The kit's modeless file chooser: one window answers to the chooser at a time, and each window's end
// ends its own run only, also when the owner goes with the chooser still up.
#include "platform/kitui/choosers.h"
#include "platform/window/driver.h"

#include "fixture.h"

#include <filesystem>
#include <unistd.h>

namespace kitui {
namespace {

using Choosers = KitTest;

constexpr int kNameField = 1105; // the layer chooser's name field

// The chooser windows that are up, by their titles.
std::vector<std::string> ChooserTitles(const std::vector<std::string> &titles) {
    std::vector<std::string> up;
    for (wsys::Handle h : wsys::GetTopLevelWindows())
        if (wsys::IsWindow(h) && std::find(titles.begin(), titles.end(), wsys::GetText(h)) != titles.end())
            up.push_back(wsys::GetText(h));
    return up;
}

TEST_F(Choosers, OpenedAgainWhileUpTheEarlierRunEndsAndTheNewOneAnswers) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("kitchoosers-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Case {
        const char *what;
        bool destroyOwner; // else a name is chosen in the window that is up
    };
    for (const Case &c : {Case{"a name chosen", false}, Case{"the owner destroyed", true}}) {
        SCOPED_TRACE(c.what);
        auto owner = std::make_unique<Window>();
        owner->SetTitle("Owner");
        owner->SetClientSize(300, 200);
        owner->Open();
        wsys::SetFocus(owner->Handle());
        FileChooser chooser;
        chooser.SetFile(kit::Path((dir / "x").string()));
        std::vector<std::string> heard;
        chooser.applyHook = [&](FileChooser &, const kit::Path &path) {
            heard.push_back("apply " + chooser.Title() + " " + path.LastElement());
            return true;
        };
        auto done = [&](const char *run) {
            return [&heard, run](FileChooser &, bool chosen) {
                heard.push_back(std::string("done ") + run + (chosen ? " chosen" : " cancelled"));
            };
        };
        chooser.SetTitle("First");
        chooser.Open(done("first"));
        driver->Pump();
        chooser.SetTitle("Second");
        chooser.Open(done("second"));
        driver->Pump();
        // The earlier window is gone, its caller told; one window is up, the later one.
        EXPECT_EQ(ChooserTitles({"First", "Second"}), std::vector<std::string>{"Second"});
        EXPECT_EQ(heard, std::vector<std::string>{"done first cancelled"});
        EXPECT_TRUE(chooser.IsOpen());
        if (c.destroyOwner) {
            owner.reset();
            driver->Pump();
            EXPECT_EQ(heard, (std::vector<std::string>{"done first cancelled", "done second cancelled"}));
        } else {
            driver->Layer().TypeInto(kNameField, "b.lku\n");
            EXPECT_EQ(heard,
                      (std::vector<std::string>{"done first cancelled", "apply Second b.lku", "done second chosen"}));
            EXPECT_EQ(chooser.Chosen().LastElement(), "b.lku");
        }
        EXPECT_TRUE(ChooserTitles({"First", "Second"}).empty());
        EXPECT_FALSE(chooser.IsOpen());
        // The chooser serves a run after that as before.
        heard.clear();
        chooser.SetTitle("Third");
        chooser.Open(done("third"));
        driver->Pump();
        driver->Layer().TypeInto(kNameField, "c.lku\n");
        EXPECT_EQ(heard, (std::vector<std::string>{"apply Third c.lku", "done third chosen"}));
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace kitui
