/*
 * Turns a caller's ArgType list into checked values for the parsers. A reader walks the span with
 * one index: Next takes a number and remembers it, then Value or Skip takes the word after it, so
 * a parser has to call one of them once per accepted number to stay in step with the pairs. Value
 * looks the remembered number up in the table and lets the word through if its kind fits;
 * otherwise it reports the number and answers null.
 */
#include "debugger/gui/gw/argtypes.h"

#include "debugger/gui/gw/gw.h"

#include <array>

// Text and objects share pointer_, so one conversion serves both. A null word gives 0, and a
// negative number stays negative in the wider type.
std::intptr_t GwArg::Word() const {
    switch (kind_) {
    case Kind::kNumber:
        return number_;
    case Kind::kText:
    case Kind::kObject:
        return reinterpret_cast<std::intptr_t>(pointer_);
    case Kind::kFunction:
        return reinterpret_cast<std::intptr_t>(function_);
    case Kind::kNull:
        break;
    }
    return 0;
}

namespace {

using enum GwValueKind;
// Value checks words against the middle column; kWord entries pass unchecked. 64 and 65 have no
// entry, so looking them up gives null.
constexpr GwArgTypeInfo kArgTypes[] = {
    {1, kFunction, "callback"},
    {2, kWord, "client data passed to the callback"},
    {3, kText, "help text (kept)"},
    {10, kNumber, "attachment of the left edge"},
    {11, kNumber, "attachment of the right edge"},
    {12, kNumber, "attachment of the top edge"},
    {13, kNumber, "attachment of the bottom edge"},
    {14, kNumber, "percentage of the left edge"},
    {15, kNumber, "percentage of the right edge"},
    {16, kNumber, "percentage of the top edge"},
    {17, kNumber, "percentage of the bottom edge"},
    {18, kObject, "left neighbour"},
    {19, kObject, "right neighbour"},
    {20, kObject, "upper neighbour"},
    {21, kObject, "lower neighbour"},
    {22, kWord, "accepted and ignored"},
    {23, kWord, "accepted and ignored"},
    {24, kWord, "accepted and ignored"},
    {25, kWord, "accepted and ignored"},
    {26, kText, "caption, label or title"},
    {27, kWord, "accepted and ignored"},
    {28, kNumber, "maximum number of items"},
    {29, kFunction, "Delete-key callback"},
    {30, kNumber, "selection mode"},
    {31, kNumber, "scroll bars"},
    {32, kFunction, "caret callback"},
    {33, kFunction, "resize callback"},
    {34, kNumber, "keep the text within 204,800 characters"},
    {35, kFunction, "mouse-over callback"},
    {36, kObject, "button table"},
    {37, kObject, "right of a control"},
    {38, kWord, "skipped"},
    {39, kObject, "below a control"},
    {40, kWord, "skipped"},
    {41, kWord, "skipped"},
    {42, kWord, "skipped"},
    {43, kWord, "skipped"},
    {44, kText, "one item"},
    {45, kNumber, "item count"},
    {46, kObject, "item array"},
    {47, kNumber, "label placement"},
    {48, kWord, "skipped"},
    {49, kWord, "skipped"},
    {50, kWord, "ignored"},
    {51, kNumber, "left position or x"},
    {52, kNumber, "top position or y"},
    {53, kNumber, "editable"},
    {54, kNumber, "frame visible"},
    {55, kNumber, "button width"},
    {56, kNumber, "drop-down width"},
    {57, kText, "filter pattern"},
    {58, kNumber, "file mode or button set"},
    {59, kText, "message or prompt"},
    {60, kObject, "tab stops"},
    {61, kNumber, "return mode"},
    {62, kText, "default text or initial value"},
    {63, kNumber, "modal"},
    {66, kText, "resource name"},
    {67, kNumber, "option item"},
    {68, kNumber, "option item"},
    {69, kNumber, "option item"},
    {70, kNumber, "option item"},
    {71, kText, "option label"},
    {72, kNumber, "option item"},
    {73, kNumber, "option item"},
    {74, kNumber, "option item"},
    {75, kObject, "owner dialog"},
    {76, kNumber, "browse button"},
    {77, kFunction, "Enter-key callback"},
    {78, kNumber, "icon selector"},
};

} // namespace

// The search is linear, so the table's order is free. The pointer leads into the static table and
// stays valid for the whole run.
const GwArgTypeInfo *GwArgTypeDescription(int argType) {
    for (const GwArgTypeInfo &info : kArgTypes)
        if (info.number == argType)
            return &info;
    return nullptr;
}

int GwArgReader::Next() {
    if (next_ >= args_.size())
        return current_ = 0;
    // A word that is not a number reads as 0 here and so ends a loop such as the one in
    // GwRadioWindow::Init. With {55, 80, 0}, Next gives 55, Value gives 80, and Next gives 0.
    current_ = args_[next_++].Number();
    return current_;
}

void GwArgReader::Unrecognised(int argType) { gwErrorReporter.Error(format_, argType); }

void GwArgReader::Skip() {
    if (next_ < args_.size())
        ++next_;
}

GwArg GwArgReader::Value() {
    if (next_ >= args_.size())
        return GwArg(nullptr);
    GwArg value = args_[next_++];
    const GwArgTypeInfo *info = GwArgTypeDescription(current_);
    if (!info || info->value == GwValueKind::kWord)
        return value;
    bool fits;
    switch (info->value) {
    case GwValueKind::kNumber:
        fits = value.kind() == GwArg::Kind::kNumber || value.kind() == GwArg::Kind::kNull;
        break;
    case GwValueKind::kText:
        // A plain 0 written for a text arrives as kNumber, and IsNull lets it through; Text() then
        // answers a null pointer.
        fits = value.kind() == GwArg::Kind::kText || value.IsNull();
        break;
    case GwValueKind::kObject:
        fits = value.kind() == GwArg::Kind::kObject || value.IsNull();
        break;
    case GwValueKind::kFunction:
        fits = value.kind() == GwArg::Kind::kFunction || value.IsNull();
        break;
    default:
        fits = true;
        break;
    }
    if (!fits) {
        // The word is already consumed, so the next pair is still read correctly: {77, 5, 55, 80}
        // reports 77, answers null for its callback and goes on with 55.
        Unrecognised(current_);
        return GwArg(nullptr);
    }
    return value;
}
