// The class the main window derives from.
#pragma once

#include "projectmanager/widgets/menuwindow.h"

namespace pwb {

using mainWindowBase = menuWindow;

} // namespace pwb
