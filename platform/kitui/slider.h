// A slider: a value within a range, shown as a track with a thumb that the kit draws itself. The user
// presses on the thumb and drags it, clicks on the track beside the thumb to step towards the click,
// or uses the arrow keys (Tab stops at it; a dotted frame shows that it has the keys); every change of
// the value is observed once (ObserveDialogItem).
#pragma once

#include "platform/kitui/item.h"

namespace kitui {

class Slider : public Item {
  public:
    static constexpr int kThumbWidth = 9;
    const char *ClassName() const override { return "slider"; }

    int GetValue() const { return value_; }
    // Sets the value, held within the range (no observation).
    void SetValue(int value);
    int Minimum() const { return minimum_; }
    int Maximum() const { return maximum_; }
    void SetRange(int minimum, int maximum);
    // What a click on the track moves the value by.
    int Step() const { return step_; }
    void SetStep(int step) { step_ = step < 1 ? 1 : step; }
    // The thumb's rectangle in the item's coordinates.
    Rect ThumbRect() const;

    // "Minimum", "Maximum", "Value" and "Step".
    void LoadInit(const kit::ResDict &entry, LoadContext &context) override;
    void Draw(Graphics &graphics) override;
    void ButtonDown(const PointerEvent &event) override;
    void Drag(const PointerEvent &event) override;
    void ButtonUp(const PointerEvent &event) override;
    bool KeyDown(const KeyEvent &event) override;
    std::uint32_t LayerStyle() const override { return wsys::kStyleTabStop; }
    wsys::Word HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l) override;
    std::string Describe() const override;

  private:
    // The value whose thumb centre is nearest the x.
    int ValueAt(int x) const;
    // Changes the value and observes the change (nothing when it stays).
    void Change(int value);
    int minimum_ = 0, maximum_ = 100, value_ = 0, step_ = 1;
    bool dragging_ = false;
    int grab_ = 0; // the pointer's distance from the thumb's centre at the press
};

} // namespace kitui
