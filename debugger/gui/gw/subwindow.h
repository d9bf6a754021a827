// Gw subwindows: framed areas of a top-level window placed by a resolution-independent layout.
// Included by gw.h.
#pragma once

using GwCallback = void (*)(int windowId, int id, std::intptr_t data);
using GwContextCallback = void (*)(int windowId, int subwindowId, int x, int y, int flag);

// Attachment kinds (the values of ArgTypes 10 to 13).
inline constexpr int kGwAttachForm = 10, kGwAttachNone = 11, kGwAttachWidget = 12,
                     kGwAttachBottomAligned = 17, kGwAttachPosition = 26;

// The line height of the label font of 8 points that the windows' controls were placed for.
inline constexpr int kGwMadeLineHeight = 14;

// The least height of a list or text: a row, and a horizontal scroll bar under it.
inline constexpr int kGwRowAndScrollBar = 36;

// The layout record of every subwindow.
struct GwLayout {
    void Reset();
    // Places the subwindow in a client area of W x H; a zero area changes nothing.
    void Compute(int areaWidth, int areaHeight);

    GwSubwindow *topWidget = nullptr;
    GwSubwindow *bottomWidget = nullptr;
    GwSubwindow *leftWidget = nullptr;
    GwSubwindow *rightWidget = nullptr;
    int bottomKind = 0, topKind = 0, rightKind = kGwAttachForm, leftKind = kGwAttachForm;
    int topPercent = 0, bottomPercent = 100, leftPercent = 0, rightPercent = 100;
    int topPosition = 0, bottomPosition = 0, leftPosition = 0, rightPosition = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int fixedHeight = 0, fixedWidth = 0;
    int areaHeight = 0, areaWidth = 0;
};

class GwSubwindow : public GwObject {
  public:
    explicit GwSubwindow(int id);
    ~GwSubwindow() override;
    void Dump() override;

    // The slots.
    virtual void ContextClick(std::uint32_t source, int x, int y);                                     // 2
    virtual void SetText(const char *text);                                                            // 3
    virtual wsys::Word HandleMessage(wsys::MessageType message, wsys::Word wParam, wsys::Word lParam); // 4
    virtual void LabelFontChanged();                                                                   // 5
    virtual wsys::Brush ContainedColour(wsys::Canvas *dc, std::uint32_t control);                      // 6
    virtual wsys::Brush OwnColour(wsys::Canvas *dc);                                                   // 7
    virtual void Resize(int areaWidth, int areaHeight);                                                // 8
    virtual std::optional<std::string> QueryText();                                                    // 9
    virtual wsys::Procedure GetOldProcedure();                                                         // 10
    virtual int ContainsControl(std::uint32_t control);                                                // 11
    virtual void FixedFontChanged();                                                                   // 12
    virtual void ColoursChanged();                                                                     // 13
    // The smallest layout width and height that show the subwindow's controls whole. By default the
    // room its controls take from the layout's corner (a form's fields, a group's buttons), with a
    // margin; a subwindow whose control fills it (a list, a field, a text) needs room for a little of it.
    virtual wsys::Point Need();

    // The common part of every create operation, after the derived parser filled the fields.
    void Create(GwWindow *window, int width, int height, int visible, int flag);
    // 2 for {1, 2, 3, 18-21, 26}, 3 for {10-13}, 1 for {14-17, 27, 51, 52, 54}, 0 otherwise.
    static int ArgTypeGroup(int argType);
    void SetAttachment(int argType, int kind);
    void SetPosition(int argType, int value);
    void SetGeneral(int argType, const GwArg &value);
    // Reads one base ArgType (its group is not 0) from the reader into the fields.
    void TakeBaseArgType(int argType, GwArgReader &reader);
    void Activate();
    void Notify(int itemId, std::intptr_t data);
    void ShowHelp();
    // Enables or greys the frame and the inner control.
    void SetSensitive(int flag);
    // The usual place of the inner control: the layout rectangle less the caption and border.
    wsys::Rect InnerRect() const;
    // How much lower than in the label font of 8 points the frame's room starts (below its
    // caption's line, or its top line) in the frame's font: what the subwindow's content moves down by.
    int CaptionDrop() const;
    // How far below the layout's top the inner control starts: below the caption's line.
    int InnerTop() const;
    // A subwindow of a fixed height is as much higher than made as its caption's line (forms and
    // button groups, which place their own content, hold their heights themselves).
    void HoldCaption();
    // What a subwindow needs whose inner control fills its InnerRect and shows a little of its content
    // in `inner`: no more than the size it was made with.
    wsys::Point FillNeed(wsys::Point inner) const;
    // The layout width the frame's caption shows whole in: 0 without one.
    int CaptionNeed() const;

    GwCallback callback = nullptr;
    std::intptr_t clientData = 0;
    int height = 0;
    GwWindow *ownerWindow = nullptr;
    const char *helpText = nullptr;
    int width = 0;
    int creating = 1;
    GwContextCallback contextCallback = nullptr;
    wsys::Handle frame = 0;
    std::string caption;
    wsys::Rect clientArea;
    GwLayout layout;

  protected:
    int madeHeight_ = 0;             // the height the subwindow was made with
    bool placesOwnContent_ = false; // a form or a button group: it holds its own height
};
