// Gw menus: the menu bar made from a description table, its drop-downs with push, toggle and
// separator entries and one level of cascades, and the entries of popup menus. Included by gw.h.
#pragma once

// Kinds of GwMenuDesc entries.
inline constexpr int kGwMenuPush = 0, kGwMenuToggle = 1, kGwMenuSeparator = 2, kGwMenuCascade = 3,
                     kGwMenuCascadeEnd = 4;
inline constexpr int kGwChecked = 8;
inline constexpr int kGwDropDownId = 9999;

struct GwMenuDesc {
    int id; // entries looked up by id use ids from 10000 up
    const char *label;
    int mnemonic; // a character; a blank means none
    int kind;
    GwMenuCallback callback;
    std::intptr_t clientData;
    const char *helpText;
};

struct GwMenuBarDesc {
    const char *label; // null ends the array
    int mnemonic;
    const GwMenuDesc *entries;
    const char *helpText;
};

// The label with an '&' before every occurrence of the mnemonic (none for a blank).
std::string GwMarkMnemonic(std::string_view label, int mnemonic);
// The letters the entries of one menu ({label, own mnemonic} in order; an empty label for a
// separator) mark, so that no two mark the same one, whatever its case: an entry's own mnemonic
// where its label holds it (in the other case, the label's character) and no entry before marks it,
// else the first letter or digit of its label that no entry marks (a blank when none is left).
std::vector<int> GwMenuLetters(const std::vector<std::pair<std::string_view, int>> &entries);

class GwMenuItem : public GwObject {
  public:
    virtual GwMenuItem *FindById(int id) = 0;
    virtual GwMenuItem *FindByHandle(std::uint32_t handle) = 0;
    virtual void ShowHelp() = 0;
};

class GwMenuButton : public GwMenuItem {
  public:
    // The entry marks the mnemonic given (its menu's choice), not the description's.
    GwMenuButton(GwWindow *owner, GwObject *parent, const GwMenuDesc *desc, int mnemonic);
    GwMenuItem *FindById(int id) override { return id == this->id ? this : nullptr; }
    GwMenuItem *FindByHandle(std::uint32_t h) override { return h == handle ? this : nullptr; }
    void ShowHelp() override;

    void Activate();
    void Toggled(int state);
    void SetToggle(int flag);
    void SetSensitive(int flag);
    void SetLabel(const char *text);

    GwObject *parentMenu = nullptr;
    GwMenuCallback callback = nullptr;
    std::intptr_t clientData = 0;
    std::string label; // at most 63 characters
    const char *helpText = nullptr;
    GwWindow *ownerWindow = nullptr;
    int kind = 0;
    int checked = 0;
    int mnemonicChar = ' ';
    int givenMnemonic = ' '; // the letter its menu gave it first, taken again by a label holding it
    int sensitive = 1;
};

class GwPopupMenu : public GwMenuItem {
  public:
    GwPopupMenu(GwWindow *owner, GwObject *parent, int id, const char *helpText, const GwMenuDesc *entries,
                int mnemonic, const char *label, int popup);
    ~GwPopupMenu() override;
    GwMenuItem *FindById(int id) override;
    GwMenuItem *FindByHandle(std::uint32_t handle) override;
    void ShowHelp() override;

    GwObject *parentMenu = nullptr;
    GwObjectList entries;
    std::string label;
    const char *helpText = nullptr;
    GwWindow *ownerWindow = nullptr;
    int mnemonicChar = ' ';
};

class GwMenuBar : public GwObject {
  public:
    GwMenuBar(GwWindow *owner, const GwMenuBarDesc *desc);
    ~GwMenuBar() override;
    GwMenuButton *FindItem(int id);
    // 0 when the command was an entry's, else -1.
    wsys::Word HandleCommand(wsys::MessageType message, wsys::Word wParam, wsys::Word lParam);
    // Nonzero when a help text was shown.
    int HandleMenuSelect(int item, std::uint32_t menuHandle);

    GwWindow *ownerWindow = nullptr;
    GwObjectList menus;
};
