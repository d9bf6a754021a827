// The names the windows' dialog templates are written with, and the style every one of their
// dialogs has (a modal popup with a caption and a system menu). A template file takes them with
// `using namespace dialogstyle;` inside its own unnamed namespace.
#pragma once

#include <cstdint>

#include "platform/window/window.h"

namespace dialogstyle {

using wsys::DialogControl;
using wsys::DialogItem;
using wsys::DialogTemplate;
using wsys::kIdCancel;
using wsys::kIdOk;
using wsys::kStyleBorder;
using wsys::kStyleGroup;
using wsys::kStyleTabStop;

inline constexpr std::uint32_t kDialogStyle =
    wsys::kDialogPopup | wsys::kDialogCaption | wsys::kDialogSystemMenu | wsys::kDialogModalFrame;
// An entry field that takes the keyboard in tab order.
inline constexpr std::uint32_t kEditStyle = kStyleBorder | kStyleTabStop;

} // namespace dialogstyle
