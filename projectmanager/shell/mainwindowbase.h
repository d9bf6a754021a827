// The class the main window derives from: the main layout window (the button bar, the left and right
// lists, the output pane and their splitter bars).
#pragma once

#include "projectmanager/shell/mainlayout.h"

namespace pwb {

using mainWindowBase = adjustWindow;

} // namespace pwb
