// The build output pane on the kit: a text view, registered under the layout class "Output", that
// shows what the output text gives it, its end scrolled into view.
#pragma once

#include "platform/kitui/items.h"
#include "projectmanager/shell/outputtext.h"

namespace pwb {

class outputTextItem : public kitui::TextView, public outputTextView {
  public:
    const char *ClassName() const override { return "Output"; }
    static outputTextItem *CastDown(kitui::Object *object) { return dynamic_cast<outputTextItem *>(object); }
    // Registers the class under "Output", so that a layout's item of that class is an output pane.
    static void CreateRegistered();

    void ShowText(std::string_view text) override;
    void RedrawWindow() override;
};

} // namespace pwb
