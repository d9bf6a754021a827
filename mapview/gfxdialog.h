// The dialog base of the memory map viewer and its reader plug-in: a modeless dialog made from a
// template, with no parent, that calls a plain function when its window is destroyed. Every live
// dialog is known here, so that the viewer can destroy them all before it frees the library whose
// code made them.
#pragma once

#include <string>

#include "platform/window/window.h"

class CGfxDialog {
  public:
    // Called once the dialog's window is gone (the owner forgets its pointer there).
    using DestroyHook = void (*)();

    explicit CGfxDialog(const wsys::DialogTemplate &dialog, DestroyHook onDestroy = nullptr);
    virtual ~CGfxDialog();
    CGfxDialog(const CGfxDialog &) = delete;
    CGfxDialog &operator=(const CGfxDialog &) = delete;

    // Makes the window, modeless and shown; false when it cannot be made (no window system). From
    // then on the object lives as long as its window: destroying the window calls the hook and
    // deletes the object.
    bool CreateDialog();
    wsys::Handle Window() const { return window_; }
    void DestroyWindow();

    // The control of the id, and the texts and lists of the dialog's controls.
    wsys::Handle Item(int id) const;
    void SetItemText(int id, const std::string &text);
    std::string ItemText(int id) const;
    // Emptied and filled row by row; a list that scrolls sideways (kStyleHScroll) is given the width
    // of its widest row.
    void ClearList(int id);
    void AddListItem(int id, const std::string &text);
    // Shown (or hidden) and painted at once.
    void Show(bool show);

    // Destroys every live dialog: each hook is called, each object deleted.
    static void DestroyAll();
    static int LiveCount();

  protected:
    // A button or a close request (kIdCancel); true when taken. By default OK and Cancel destroy it.
    virtual bool OnCommand(int id);
    // An owner-drawn button asks to be drawn.
    virtual void OnDrawItem(const wsys::DrawItem &item);

  private:
    static wsys::Word Procedure(wsys::Handle h, wsys::MessageType type, wsys::Word w, wsys::Word l);

    const wsys::DialogTemplate &template_;
    DestroyHook onDestroy_;
    wsys::Handle window_ = 0;
};
