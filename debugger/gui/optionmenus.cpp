/*
 * Fills drop-down menus with the engine's programs, spaces or tasks and passes the user's pick to
 * a handler. Each Fill hands FillWith a reader that turns an engine list into parallel labels and
 * ids; FillWith shows them, selects the current id or else the first entry, and reports the choice
 * through an out parameter. The FillAndTake functions then store a changed choice in the caller's
 * record and carry it to the context. A pick by the user arrives at a notify function for the
 * kind, which forwards it to OptionMenu::Notify.
 */
#include "debugger/gui/optionmenus.h"

#include <cstdlib>

#include "debugger/gui/guiexceptions.h"
#include "debugger/gui/guivalues.h"
#include "support/base/exceptions.h"

OptionMenu::OptionMenu(GwForm *menuForm, int id, int kind, int value, int edge, int edgeWord,
                       OptMenuHandler menuHandler, int width, int height, bool pixelsAllowed, GwComboCallback notify)
    : GwComboBox(id), handler(menuHandler), placeKind(kind), placeValue(value), edgeKind(edge), edgeValue(edgeWord) {
    // Kind 51 is honoured only with pixelsAllowed: a program or space menu then gets 51, while a
    // task menu, which passes false, falls back to 14.
    int placeArg = kind == 16 ? 37 : (kind == 51 && pixelsAllowed) ? 51 : 14;
    int edgeArg = edge == 16 ? 38 : 15;
    Create(this, menuForm, width, height,
           {1, notify, 10, placeKind, placeArg, placeValue, 11, edgeKind, edgeArg, edgeValue, 53, 0, 0});
}

int OptionMenu::FillWith(int currentId, int *chosen, const char *nothing, const std::function<Entries()> &read) {
    *chosen = currentId;
    DeleteAllItems();
    Entries entries;
    // An empty list is raised as an exception too, so a failed read and an empty result both end
    // in the single placeholder entry with *chosen at -1.
    int failed = GuardedRegion([&] {
        entries = read();
        if (entries.ids.empty())
            ThrowException(kGuiNoEngineData);
    });
    if (failed) {
        AddItem(nothing);
        SelectItem(1);
        *chosen = -1;
        return 0;
    }
    std::vector<const char *> texts;
    // With ids 4, 7, 9 and current id 7, position becomes 1 and item 2 is selected, as items count
    // from 1. With current id 5 nothing matches, so *chosen becomes 4 and item 1 is selected.
    int position = -1;
    for (std::size_t i = 0; i < entries.labels.size(); ++i) {
        // Only the pointer is stored, so entries must stay unchanged until SetItems has returned.
        texts.push_back(entries.labels[i].c_str());
        if (position < 0 && entries.ids[i] == currentId)
            position = static_cast<int>(i);
    }
    SetItems(texts.data(), static_cast<int>(texts.size()));
    if (position < 0) {
        position = 0;
        *chosen = entries.ids[0];
    }
    SelectItem(position + 1);
    return 1;
}

void OptionMenu::Notify(GwForm *form, char *text, void *menu, const char *error) {
    if (menu && form) {
        auto *self = static_cast<OptionMenu *>(menu);
        if (form->owner) {
            if (self->handler)
                self->handler(form->owner, text);
        } else {
            gwErrorReporter.Error("%s", error);
        }
    }
    // The text is freed here even when no handler ran, so a handler must copy what it wants to
    // keep.
    std::free(text);
}

namespace {

// The labels and ids of a list of values read from the engine; none raises.
template <class Value, class Label> OptionMenu::Entries EntriesOf(std::unique_ptr<GwObjectList> list, Label label) {
    if (!list || list->count == 0)
        ThrowException(kGuiNoEngineData);
    OptionMenu::Entries entries;
    GwListIterator next(*list);
    while (GwObject *object = next.Next()) {
        // The cast is unchecked: Value must be the type that the list really holds.
        auto *value = static_cast<Value *>(object);
        entries.labels.push_back(label(*value));
        entries.ids.push_back(value->id);
    }
    return entries;
}

void ProgramNotify(GwForm *form, char *text, void *menu) {
    OptionMenu::Notify(form, text, menu, "ProgramOptMenuSelectedCB : Parent object not found");
}
void SpaceNotify(GwForm *form, char *text, void *menu) {
    OptionMenu::Notify(form, text, menu, "SpaceOptMenuSelectedCB : Parent object not found");
}
void TaskNotify(GwForm *form, char *text, void *menu) {
    OptionMenu::Notify(form, text, menu, "TaskOptMenu::TaskSelected : Parent object not found");
}

} // namespace

ProgramOptMenu::ProgramOptMenu(GwForm *form, int id, int placeKind, int placeValue, int edgeKind, int edgeValue,
                               OptMenuHandler handler)
    : OptionMenu(form, id, placeKind, placeValue, edgeKind, edgeValue, handler, 140, 25, true, ProgramNotify) {}

int ProgramOptMenu::Fill(int currentId, int *chosen, int spaceId) {
    return FillWith(currentId, chosen, "(No program)", [&] {
        return EntriesOf<GuiProgram>(ReadProgramList(spaceId), [](const GuiProgram &p) { return p.GetLabel(); });
    });
}

void ProgramOptMenu::FillAndTake(ProgramOptMenu *menu, GuiProgram &program, int spaceId) {
    int chosen = program.id;
    if (menu)
        menu->Fill(program.id, &chosen, spaceId);
    // Without a menu, chosen still equals the program's id, so the function ends here and the
    // context is untouched.
    if (chosen == program.id)
        return;
    program.id = chosen;
    GuardedRegion([&] {
        program.Refresh();
        SetContextProgram(program.id);
    });
}

SpaceOptMenu::SpaceOptMenu(GwForm *form, int id, int placeKind, int placeValue, int edgeKind, int edgeValue,
                           OptMenuHandler handler)
    : OptionMenu(form, id, placeKind, placeValue, edgeKind, edgeValue, handler, 155, 30, true, SpaceNotify) {}

int SpaceOptMenu::Fill(int currentId, int *chosen) {
    return FillWith(currentId, chosen, "(No space)", [&] {
        return EntriesOf<GuiSpace>(ReadSpaceList(), [](const GuiSpace &s) { return s.GetLabel(1); });
    });
}

TaskOptMenu::TaskOptMenu(GwForm *form, int id, int placeKind, int placeValue, int edgeKind, int edgeValue,
                         OptMenuHandler handler)
    : OptionMenu(form, id, placeKind, placeValue, edgeKind, edgeValue, handler, 140, 25, false, TaskNotify) {}

int TaskOptMenu::Fill(int currentId, int *chosen, int spaceId) {
    return FillWith(currentId, chosen, "(No task)", [&] {
        return EntriesOf<GuiTask>(ReadTaskList(spaceId, 0, 1), [](const GuiTask &t) { return t.GetLabel(); });
    });
}

void TaskOptMenu::FillAndTake(TaskOptMenu *menu, GuiTask &task, const GuiSpace &space) {
    int chosen = task.id;
    // A space that is not connected is not asked for its tasks: the empty entries make FillWith
    // show the placeholder and set chosen to -1.
    if (menu && space.state == GuiSpace::kNotConnected)
        menu->FillWith(task.id, &chosen, "(No task)", [] { return Entries(); });
    else if (menu)
        menu->Fill(task.id, &chosen, space.id);
    if (chosen == task.id)
        return;
    task.id = chosen;
    GuardedRegion([&] {
        task.Refresh(1);
        // After a placeholder fill the id is -1; the record is still refreshed, but no context
        // task is set.
        if (task.id != -1)
            SetContextTask(task.id);
    });
}
