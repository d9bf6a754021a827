// Closing a window from the window manager or Alt+F4, and where the keyboard focus goes when
// windows and dialogs come and go.
#include "fixture.h"

namespace wsys::testing {
namespace {

using CloseBox = Headless;

// A window whose procedure leaves the close request to the layer is closed by it, from the close
// box and from Alt+F4; a procedure that takes kMsgClose can still refuse.
TEST_F(CloseBox, TheDefaultClosesTheWindow) {
    for (bool keyboard : {false, true}) {
        SCOPED_TRACE(keyboard ? "Alt+F4" : "close box");
        Handle top = MakeTop();
        SetFocus(top);
        if (keyboard)
            driver->Key(kKeyF4, kModAlt);
        else
            driver->RequestClose(top);
        driver->Pump();
        EXPECT_FALSE(IsWindow(top));
    }
    Handle kept = MakeTop();
    react = [&](Handle h, MessageType type, Word, Word) -> Word { return h == kept && type == kMsgClose ? 1 : 0; };
    driver->RequestClose(kept);
    driver->Pump();
    EXPECT_TRUE(IsWindow(kept));
}

} // namespace
} // namespace wsys::testing
