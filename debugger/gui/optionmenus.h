// Drop-down lists from which a window picks its address space, program or task. Each fills itself
// from the engine's lists, selects the current value and hands a picked entry to its window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "debugger/gui/gw/gw.h"

class GuiProgram;
class GuiSpace;
class GuiTask;

// Called with the form's owner and the picked entry's text.
using OptMenuHandler = void (*)(void *owner, const char *text);

class OptionMenu : public GwComboBox {
  public:
    // The combo box made in the form with the placement ArgTypes: 10 with the place kind, then the
    // place value under 37 (kind 16), 51 (kind 51, where pixels are allowed) or 14; 11 with the edge
    // kind and the edge value under 38 (kind 16) or 15; not editable.
    OptionMenu(GwForm *form, int id, int placeKind, int placeValue, int edgeKind, int edgeValue,
               OptMenuHandler handler, int width, int height, bool pixelsAllowed, GwComboCallback notify);

    OptMenuHandler handler = nullptr;
    int placeKind = 0, placeValue = 0, edgeKind = 0, edgeValue = 0;

    // The entries and ids of the values, or an exception kGuiNoEngineData when there are none.
    struct Entries {
        std::vector<std::string> labels;
        std::vector<int> ids;
    };
    // Steps of every Fill: the entries shown, the current one selected (the first when the current
    // id is gone); "nothing" alone, chosen -1 and 0 when the list cannot be read.
    int FillWith(int currentId, int *chosen, const char *nothing, const std::function<Entries()> &read);
    // The notification: the handler with the form's owner, else the error text reported; the text
    // is freed on every path.
    static void Notify(GwForm *form, char *text, void *menu, const char *error);
};

class ProgramOptMenu : public OptionMenu {
  public:
    ProgramOptMenu(GwForm *form, int id, int placeKind, int placeValue, int edgeKind, int edgeValue,
                   OptMenuHandler handler);
    int Fill(int currentId, int *chosen, int spaceId);
    // Fills the menu for the space; when it settles on another program, that program is taken, read
    // and made the context program (failures ignored). A window without menu keeps its program.
    static void FillAndTake(ProgramOptMenu *menu, GuiProgram &program, int spaceId);
};

class SpaceOptMenu : public OptionMenu {
  public:
    SpaceOptMenu(GwForm *form, int id, int placeKind, int placeValue, int edgeKind, int edgeValue,
                 OptMenuHandler handler);
    int Fill(int currentId, int *chosen);
};

class TaskOptMenu : public OptionMenu {
  public:
    TaskOptMenu(GwForm *form, int id, int placeKind, int placeValue, int edgeKind, int edgeValue,
                OptMenuHandler handler);
    int Fill(int currentId, int *chosen, int spaceId);
    // The same for the tasks of the space, none when the space is no longer connected (the tasks of
    // its last stop run no more): a task it settles on is read and made the context task.
    static void FillAndTake(TaskOptMenu *menu, GuiTask &task, const GuiSpace &space);
};
