// The tree view's own pictures, compiled into the library: "Expanded Branch", "Collapsed Branch",
// "Leaf", "Expand Icon" and "Collapse Icon", under "Windows".
#pragma once

#include "platform/kit/resource.h"

namespace pwb {

// The pictures of the look in use (the kit's look is always "Windows").
const kit::ResDict &TreeViewImages();

} // namespace pwb
