/*
 * Puts the text it is given into a kit text view and scrolls to its end; a forced repaint is
 * skipped while there is no window handle.
 */
#include "projectmanager/shell/outputpane.h"

#include "platform/kitui/layout.h"
#include "platform/kitui/window.h"

namespace pwb {

void outputTextItem::CreateRegistered() { kitui::KindRegistry::Register<outputTextItem>("Output"); }

void outputTextItem::ShowText(std::string_view text) {
    SetText(text);
    ScrollToEnd();
}

void outputTextItem::RedrawWindow() {
    kitui::Window *window = DetermineWindow();
    if (!window || !window->Handle())
        return;
    window->Invalidate();
    wsys::UpdateWindow(window->Handle());
}

} // namespace pwb
