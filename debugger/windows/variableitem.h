// One watched expression: its value read and written through `print` in a data context of its own,
// its members and elements when it is expanded, and the names it goes by.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debugger/gui/gw/gw.h"

// Types of a watched value.
inline constexpr int kVarScalar = 0, kVarOneLineArray = 1, kVarArray = 2, kVarStructure = 3,
                     kVarStructArray = 4, kVarPointer = 5;
// Formats.
inline constexpr int kVarBinary = 1, kVarHex = 2, kVarOctal = 3, kVarDecimal = 4, kVarAscii = 6;
// The forms of QualifiedName.
inline constexpr int kNamePlain = 0, kNameDisplay = 1, kNameCommand = 2;
// Elements of an array expanded while no element count is set.
inline constexpr int kDefaultElements = 51;

inline constexpr const char *kValueNotRetrieved = "(Value not retrieved)";

class VariableItem : public GwObject {
  public:
    VariableItem() { Reset(); }
    VariableItem(VariableItem *parent, const std::string &name, char prefix, const std::string &scope,
                 int task, int format, int frame, const char *value, int space, int program);
    void Reset();
    void Dump() override;

    // "context -new" with the item's space, task, program, frame and scope: 1 when it was made.
    // A program, task or frame the engine no longer knows is dropped from the item (and its
    // members) and the push repeated; a push that fails otherwise leaves no context behind (with
    // report, its error is shown in the window) and answers 0. A lost connection raises.
    int PushContext(int report, int windowId);
    void PopContext();

    // The print command of the item (of its address when asked).
    std::string BuildPrint(bool address) const;
    // Assigns the text (the item's value from then on) through `print`.
    void Assign(const std::string &text);
    // "break -write" on the text (the item's name when none), in the item's context: 1 when set.
    int SetWriteWatch(int windowId, const char *text);
    // "(task <t>) <prefix><name> = " and the print's lines, or "(<error>)\n".
    std::string PrintText(int windowId);
    std::string QualifiedName(int form) const;
    // " Task:%d", " Frame:%d" and " Prog:%d" after the scope, for the parts that are set.
    std::string ScopeText() const;

    // A top-level watch whose expression reads no frame (a global's) is bound to none: its frame
    // is dropped, so that it reads the same whichever frames come and go.
    void UnbindFromFrameWhenStatic();
    // Reads the value (pushing the item's context when asked); failures show in the value.
    void ReadValue(int windowId, int push);
    void ReadAddress(int push);
    void SetValue(const std::string &text);
    // The value of the item and of its members is no longer known (their space is no longer
    // connected): each shows the text of a value not retrieved.
    void ForgetValue();
    void Expand();
    // The members from the lines of the item's print.
    void ExpandLines(const std::vector<std::string> &lines);
    void ExpandOneLine(const std::string &line);
    void Collapse();
    bool IsEditable() const;

    // id is the GwObject's id.
    std::string name;
    std::string value;
    std::string address;
    int space = -1, task = -1, program = -1, frame = -1;
    std::string scope;
    char prefix = ' ';
    int format = kVarHex;
    int elementCount = 0;
    int expanded = 0;
    int type = kVarScalar;
    int rtosView = 1;
    int rtosMark = 1;
    int rtosLock = 0;
    int fullRead = 1;
    int pointerJoin = 0;
    int valueRetrieved = 1;
    VariableItem *parent = nullptr;
    std::vector<std::unique_ptr<VariableItem>> members;

  private:
    std::string ContextText() const;
    // The part of the context an engine error of that code names as unknown, gone.
    void DropContextPart(int code);
    void PopKeepingError();
    // The value shows the short text of the last request's error; it was not retrieved.
    void ShowError();
    // The action with the item's context pushed (popped again on every path); a context that
    // cannot be made shows its error in the value instead.
    void InContext(int report, int windowId, const std::function<void()> &action);
    // The print request in the current context: 1 with its lines, 0 with the error in the value.
    int Print(bool address, std::vector<std::string> &lines);
    void ClearRtosView();
    VariableItem *NewMember(const std::string &memberName, const std::string &memberValue);
};
