// The window benchmarks' scenes: a tree with one large branch, and a virtual list that asks its
// owner for every text.
#pragma once

#include "platform/window/window.h"

#include <string>

namespace windowbench {

inline wsys::Handle MakeTop(int width = 640, int height = 480) {
    wsys::WindowSpec spec;
    spec.kind = wsys::Kind::kTopLevel;
    spec.text = "Window Bench";
    spec.rect = wsys::RectXYWH(0, 0, width, height);
    spec.style = wsys::kStyleVisible;
    return wsys::CreateWindow(spec);
}

inline wsys::Handle MakeChild(wsys::Handle parent, wsys::WindowClass c, std::uint32_t style) {
    wsys::WindowSpec spec;
    spec.windowClass = c;
    spec.parent = parent;
    spec.rect = wsys::GetClientRect(parent);
    spec.style = wsys::kStyleVisible | style;
    spec.id = 1;
    return wsys::CreateWindow(spec);
}

// The owner of a virtual list: every text is made when asked.
inline wsys::Word VirtualOwner(wsys::Handle h, wsys::MessageType type, wsys::Word w, wsys::Word l) {
    if (type == wsys::kMsgNotify) {
        auto *n = reinterpret_cast<wsys::NotifyData *>(l);
        if (n->code == wsys::kNotifyGetItemText)
            n->text = n->column == 0 ? "item " + std::to_string(n->item) : std::to_string(n->item * 16);
        return 0;
    }
    return wsys::DefaultProcedure(h, type, w, l);
}

inline wsys::Handle MakeVirtualList(wsys::Handle top, int count) {
    wsys::SetProcedure(top, VirtualOwner);
    wsys::Handle list = MakeChild(top, wsys::WindowClass::kReportList, wsys::kStyleOwnerData | wsys::kStyleTabStop);
    wsys::ReportInsertColumn(list, 0, "Item", wsys::ColumnAlign::kLeft, 200);
    wsys::ReportInsertColumn(list, 1, "Address", wsys::ColumnAlign::kRight, 120);
    wsys::ReportSetItemCount(list, count);
    wsys::SetFocus(list);
    return list;
}

inline void Pump() {
    WindowMessage m;
    while (wsys::IsMessagePending())
        if (wsys::TakeMessage(&m))
            wsys::TranslateAndDispatch(m);
}

// One page down from an item, and the paint it makes.
inline void PageDownFrom(wsys::Handle list, int item) {
    wsys::ReportSetFocus(list, item);
    wsys::ReportSetTop(list, item);
    wsys::SendMessage(list, wsys::kMsgKeyDown, wsys::kKeyPageDown, 0);
    wsys::UpdateWindow(list);
}

} // namespace windowbench
