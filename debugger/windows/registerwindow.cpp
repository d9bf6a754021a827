/*
 * Shows one register group by sending debugger commands through cmdManager and turning the reply
 * lines into list rows. Refresh is the centre: it pushes the window's data context, asks for the
 * groups, displays the chosen one in the current radix and restores the selection by row index.
 * SelectRegister then derives the register's name and the column of its '=' from the row text, and
 * the edit, modify and delete steps work from that state. Changes to the register definitions go
 * through regManager so that the other register windows follow, while a changed value refreshes
 * after a target write.
 */
#include "debugger/windows/registerwindow.h"

#include <cstdio>
#include <new>

#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guitext.h"
#include "debugger/windows/codewindow.h"
#include "debugger/windows/routines.h"
#include "support/base/exceptions.h"
#include "support/base/stringops.h"

namespace {

// Set by the RegManager constructor and cleared by its destructor. It is null before a manager
// exists, so users have to test it.
RegManager *regManager = nullptr;

struct RadixRow {
    int radix;
    char letter;
};
// Radix numbers are offsets from kRegBinary in the menu, so 0 is binary and 4 unsigned. The '\0'
// of hexadecimal makes Refresh add no option at all.
constexpr RadixRow kRadixes[] = {{0, 'b'}, {1, '\0'}, {2, 'o'}, {3, 'd'}, {4, 'u'}};

void UpdateRegisterWindows() {
    if (regManager)
        regManager->Update(-1);
}

} // namespace

char RegRadixLetter(int radix) {
    for (const RadixRow &row : kRadixes)
        if (row.radix == radix)
            return row.letter;
    // This is not '\0', so an unknown radix would put " -?" on the display command; callers keep
    // to 0 to 4.
    return '?';
}

// The two empty results differ: nullopt adds no row, while an empty string adds a blank one. For
// example "r0 = 0x10\n" becomes "r0", seven blanks of padding, one more blank and "= 0x10", which
// puts '=' at column 10. A name longer than 9 characters is not cut, so the column of '=' varies
// between rows.
std::optional<std::string> RegRow(const std::string &line) {
    if (line.empty() || line[0] == '\n')
        return std::nullopt;
    std::string_view rest = line;
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r'))
        rest.remove_suffix(1);
    std::string_view name = guitext::NextWord(rest);
    if (name.empty())
        return std::string();
    // One blank goes because the format supplies its own; further blanks belong to the line's
    // layout and stay.
    if (!rest.empty() && guitext::IsBlank(rest.front()))
        rest.remove_prefix(1);
    return FormatText("%-9s %s", std::string(name).c_str(), std::string(rest).c_str());
}

// ---- RegWindow

RegWindow::RegWindow() { Reset(); }

RegWindow::~RegWindow() = default;

// Returns the display state to that of a window with no space, owner or selection. m_UI and
// m_Number are left alone, so Create can call this after the layout is built.
void RegWindow::Reset() {
    visible = 0;
    m_CodeWindow = nullptr;
    m_SelectedName.reset();
    m_ValueColumn = -1;
    m_SelectedRow = -1;
    m_Group.clear();
    m_Radix = 1;
    space.id = -1;
}

int RegWindow::Create(const WindowOptions &settings) {
    if (!BuildWindowLayout(*this, m_UI, settings))
        return 0;
    // Has to come before the toggles, which read m_Radix: with 1 it is Hexadecimal (10001 + 1)
    // that gets ticked.
    Reset();
    for (int radix = 0; radix <= 4; ++radix)
        window->SetMenuToggle(kRegBinary + radix, radix == m_Radix);
    // No row is selected yet, so there is nothing to edit or delete.
    m_UI->SetEditEnabled(0);
    Element(kRegElemDelete).SetSensitive(0);
    return 1;
}

void RegWindow::Open(WindowOptions &settings, CodeWindow *codeWindow) {
    m_CodeWindow = codeWindow;
    DebuggerWindow::Initialise(settings);
}

// A notify of 0, as Hide passes, leaves the code window uninformed. The base class's Hide is named
// in full because this class's own Hide calls Close again, and visible is still set at that point.
void RegWindow::Close(int notify) {
    if (visible)
        DebuggerWindow::Hide();
    visible = 0;
    if (notify && m_CodeWindow)
        m_CodeWindow->ForgetWindow(this);
}

// Null settings, or a space of -1, keep the present space. The space is refreshed before the list
// because Refresh decides by space.state. A failure that reaches this level closes the window and
// tells its owner.
void RegWindow::Update(const WindowOptions *settings) {
    if (!visible)
        return;
    int failed = GuardedRegion([&] {
        if (settings && settings->space != -1)
            space.id = settings->space;
        space.Refresh();
        Refresh();
    });
    if (failed)
        Close(1);
}

void RegWindow::GetSettings(WindowOptions &settings) {
    DebuggerWindow::GetSettings(settings);
    settings.kind = kKindRegister;
    settings.kindName = "register";
    settings.owner = m_CodeWindow ? m_CodeWindow->id : 0;
    // Stored one higher than the radix, so hexadecimal is 2 and unsigned 5; ApplySettings can then
    // tell 0 from binary.
    settings.format = m_Radix + 1;
    settings.group = m_Group;
}

// The owning code window's space overrides the one in the settings. A format of 3 gives radix 2,
// octal; one outside 1 to 5 gives hexadecimal. The group is stored before SetRadix because that
// call refreshes the list and asks for the group.
int RegWindow::ApplySettings(WindowOptions &settings) {
    if (m_CodeWindow)
        settings.space = m_CodeWindow->space.id;
    DebuggerWindow::ApplySettings(settings);
    int radix = settings.format >= 1 && settings.format <= 5 ? settings.format - 1 : 1;
    if (!settings.group.empty())
        m_Group = guitext::Cut(settings.group, 255);
    SetRadix(radix);
    return 1;
}

void RegWindow::CheckOwner() { KeepCodeWindow(*this, m_CodeWindow); }

// The command's output is dropped. A result of 0 covers both a context that could not be pushed
// and a request that did not succeed.
int RegWindow::RequestInContext(const std::string &text) {
    int ran = 0;
    int failed = InWindowContext(*this, [&] {
        CommandOutput output;
        ran = cmdManager.Request(id, text, output, 1);
    });
    return failed ? 0 : ran;
}

// Refills the list from the debugger. After a first failure it runs Update once more, which also
// refreshes the space; a second failure closes the window.
void RegWindow::Refresh() {
    // Shared by the register windows and set just while the repeated Update runs, so the nested
    // Refresh knows not to repeat again.
    static int retrying = 0;
    GwListSubwindow *list = m_UI->list;
    list->DeleteAllItems();
    // A space that is no longer connected has no registers to read: the last stop's values go.
    if (space.state == GuiSpace::kNotConnected) {
        SetTitle();
        SelectRegister(nullptr);
        return;
    }
    // Records whether the context is still pushed if the region is left early by a failure, so
    // that the code after it can pop it.
    bool pushed = false;
    int failed = GuardedRegion([&] {
        // Without a context the list stays empty, and this does not count as a failure to retry.
        if (PushContext(1) != 0)
            return;
        pushed = true;
        SetTitle();
        CommandOutput groups;
        if (cmdManager.Request(id, FormatText("%s -list ", "register"), groups, 1)) {
            // Holds pointers into groups.lines, so that output must stay unchanged until the combo
            // has been created.
            std::vector<const char *> items;
            bool shown = false;
            for (const std::string &group : groups.lines) {
                items.push_back(group.c_str());
                shown = shown || group == m_Group;
            }
            // With no groups the combo shows "none" and m_Group is emptied, which skips the
            // display request below. A group that is no longer listed gives way to the first one.
            if (items.empty()) {
                m_Group.clear();
                items.push_back("none");
            } else if (!shown) {
                m_Group = guitext::Cut(groups.lines[0], 255);
            }
            m_UI->groupCombo->Create(m_UI->groupForm, 1,
                                     {45, static_cast<int>(items.size()), 46, static_cast<const void *>(items.data()), 0});
        }
        int lineCount = 0;
        bool restoreEmpty = false;
        if (!m_Group.empty()) {
            const std::vector<std::string> &items = m_UI->groupCombo->items;
            // Items are indexed from 0 here but selected by position from 1.
            for (std::size_t i = 0; i < items.size(); ++i)
                if (items[i] == m_Group)
                    m_UI->groupCombo->SelectItem(static_cast<int>(i) + 1);
            // For group G in radix 3 the command is "display -register G -d"; in hexadecimal it
            // ends after the group.
            std::string command = FormatText("%s -register ", "display") + m_Group;
            if (char letter = RegRadixLetter(m_Radix))
                command += FormatText(" -%c", letter);
            list->SuspendRedraw();
            CommandOutput output;
            if (cmdManager.Request(id, command, output, 1)) {
                lineCount = output.LineCount();
                for (int i = 0; i < lineCount; ++i) {
                    std::optional<std::string> row = RegRow(output.lines[static_cast<std::size_t>(i)]);
                    if (row)
                        list->AppendItem(row->c_str());
                    else if (i == m_SelectedRow)
                        restoreEmpty = true;
                }
            }
        }
        PopContext();
        pushed = false;
        list->ScrollToTop();
        list->ResumeRedraw();
        // Nothing was selected before, so there is nothing to restore.
        if (m_SelectedRow == -1)
            return;
        // The selection is restored by row index, not by name. SelectRegister therefore reads the
        // row again, since it may now hold another register. If the reply has become too short for
        // the index, the selection is cleared.
        if (lineCount > m_SelectedRow && !restoreEmpty) {
            list->SelectItem(m_SelectedRow, 0, 0);
            SelectRegister(list->GetSelection());
        } else {
            GwListSelection none;
            SelectRegister(restoreEmpty ? &none : nullptr);
        }
    });
    if (pushed)
        PopContext();
    if (!failed)
        return;
    if (retrying) {
        Close(1);
        return;
    }
    retrying = 1;
    Update(nullptr);
    retrying = 0;
}

void RegWindow::SetTitle() {
    Element(kRegElemTitle)
        .SetText((FormatText("Registers[%d]: space ", m_Number) + guitext::Cut(space.GetLabel(1), 103)).c_str(), 0);
    Element(kRegElemMessage).SetText(FormatText("Space %d", space.id).c_str(), 0);
}

// Expects 0 to 4. Setting all five toggles leaves just one ticked. The values are requested again
// because the debugger formats them, not the window.
void RegWindow::SetRadix(int radix) {
    m_Radix = radix;
    for (int each = 0; each <= 4; ++each)
        window->SetMenuToggle(kRegBinary + each, each == radix);
    Refresh();
}

// Called for the user's choice and again by Refresh. A null or empty selection clears everything.
// A row without '=' keeps its index but gets no name or column, so later steps must test those
// too. In a row "r0        = 0x10" the column is 10 and the name, trimmed of its padding, is "r0".
void RegWindow::SelectRegister(GwListSelection *selection) {
    m_SelectedRow = selection && selection->count > 0 ? selection->indices[0] : -1;
    m_SelectedName.reset();
    m_ValueColumn = -1;
    std::optional<std::string> row = m_SelectedRow >= 0 ? m_UI->list->GetItemText(m_SelectedRow) : std::nullopt;
    std::size_t equals = row ? row->rfind('=') : std::string::npos;
    if (equals == std::string::npos) {
        m_UI->SetEditEnabled(0);
        Element(kRegElemDelete).SetSensitive(0);
        return;
    }
    m_ValueColumn = static_cast<int>(equals);
    m_SelectedName = std::string(guitext::TrimEnd(std::string_view(*row).substr(0, equals)));
    m_UI->SetEditEnabled(1);
    Element(kRegElemDelete).SetSensitive(1);
}

void RegWindow::EditSelected() {
    if (m_SelectedRow < 0 || m_ValueColumn < 0 || !m_SelectedName)
        return;
    std::optional<std::string> row = m_UI->list->GetItemText(m_SelectedRow);
    // The column must lie inside the row, or the substr below could start past its end.
    if (!row || static_cast<std::size_t>(m_ValueColumn) >= row->size())
        return;
    // Takes what follows '=', so "= 0x10" gives " 0x10" with its leading blank; only the tail is
    // trimmed. The prompt's answer comes back through ModifyRegister.
    std::string value = row->substr(static_cast<std::size_t>(m_ValueColumn) + 1);
    while (!value.empty() && (guitext::IsBlank(value.back()) || value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    GuiElement &prompt = Element(kRegElemEditPrompt);
    prompt.SetPrompt(value.c_str(), m_SelectedName->c_str());
    prompt.ShowDialog(value.c_str());
}

// The name is quoted to stay one word, but the value goes in as typed. Null counts as empty.
void RegWindow::ModifyRegister(const char *value) {
    if (!m_SelectedName)
        return;
    std::string command =
        FormatText("%s -register %s %s", "modify", QuoteCommandWord(*m_SelectedName).c_str(), value ? value : "");
    // A register (of the core, or one defined at a memory address) changes what every window
    // shows, not the register windows alone.
    if (RequestInContext(command))
        RefreshAfterTargetWrite();
}

// The windows are updated whether or not the command succeeded.
void RegWindow::DeleteRegister() {
    if (!m_SelectedName)
        return;
    RequestInContext(FormatText("%s -delete %s ", "register", QuoteCommandWord(*m_SelectedName).c_str()));
    UpdateRegisterWindows();
}

// Name "ctl", address "0x4000" and options " -c" give "register ctl 0x4000  -c"; a group "io" adds
// " -g io". A result of 0 makes AddAnswered show the dialog again.
int RegWindow::AddRegister(const char *name, const char *address, const char *group, const std::string &options) {
    std::string command = FormatText("%s %s %s %s", "register", name ? name : "", address ? address : "", options.c_str());
    if (group && *group)
        command = FormatText("%s -g %s", command.c_str(), group);
    // The request's error is read before the context is popped, which runs a request of its own.
    int ran = 0, code = 0;
    std::string error;
    InWindowContext(*this, [&] {
        CommandOutput output;
        ran = cmdManager.Request(id, command, output, 0);
        code = cmdManager.lastErrorCode;
        error = cmdManager.lastErrorText.value_or("");
    });
    if (ran) {
        UpdateRegisterWindows();
        return 1;
    }
    if (code == kErrorRegisterArgument) {
        Message("error - all fields must be filled");
        return 0;
    }
    if (code == kErrorArgumentCount) {
        Message("error - check the address field");
        return 0;
    }
    // Any other error is shown in the debugger's own words, and the result of 1 keeps the dialog
    // from coming back.
    Message(error.c_str());
    return 1;
}

// Writes the rows as the list shows them, in the current radix, without asking the debugger again.
void RegWindow::SaveContents(const char *fileName) {
    std::string name = fileName ? fileName : "";
    std::string lines;
    int count = m_UI->list->GetItemCount();
    for (int i = 0; i < count; ++i)
        lines += m_UI->list->GetItemText(i).value_or("") + "\n";
    SaveContentsFile(id, name, lines);
}

// The name is stored first because the update ends in Refresh, which looks for it among the groups
// and takes the first if it is not there.
void RegWindow::GroupChosen(const char *group) {
    m_Group = guitext::Cut(group ? group : "", 255);
    Update(nullptr);
}

// ---- RegManager

RegManager::RegManager() : WindowManagerOf<RegWindow>(kKindRegister, "RegManager", "Reg", 310, 300) {
    regManager = this;
}

RegManager::~RegManager() {
    // A replacement manager is constructed before the old one goes, so the old one must not clear
    // the newer pointer.
    if (regManager == this)
        regManager = nullptr;
}

RegManager *TheRegManager() { return RegisteredManager(kKindRegister, regManager); }

void RegManager::OpenWindow(WindowOptions &settings) { OpenWindow(settings, OwningCodeWindow(settings)); }

RegWindow *RegManager::OpenWindow(WindowOptions &settings, CodeWindow *codeWindow) {
    return OpenUnder(settings, "Register Window", 310, 300, codeWindow);
}

int RegManager::CloseWindow(int id) { return CloseShown(id); }

int RegManager::Update(int id) { return UpdateShown(id); }

// Without a registry no manager is made, and regManager stays as it was.
void InstallRegisterWindows() {
    RegisterRegisterDialogs();
    if (ManagerRegistry *managers = Managers())
        managers->Register(kKindRegister, std::make_unique<RegManager>());
}
