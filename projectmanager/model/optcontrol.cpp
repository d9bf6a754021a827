// The option descriptions' values in the items of an option window: read from an item and put into
// one, each kind through the item kind it is shown by.
#include "projectmanager/model/option.h"

namespace pwb {

optionControlItem::~optionControlItem() = default;

namespace {

// A text item's text as a value: the leading blanks skipped, every line feed a blank.
std::string TextValue(const optionControlItem &item) {
    std::string text = item.GetText();
    std::size_t start = text.find_first_not_of(' ');
    text.erase(0, start == std::string::npos ? text.size() : start);
    for (char &c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

} // namespace

// ---- switchOption: a toggle, on when the value is given

Value switchOption::GetControlValue(const optionControlItem &item) const {
    if (!item.IsControl() || item.GetControlValue() == 0)
        return std::nullopt;
    return switchText_;
}

void switchOption::SetControlValue(optionControlItem &item, const Value &value) const {
    if (item.IsControl())
        item.SetControlValue(value ? 1 : 0);
}

// ---- menuOption: an option menu, its entry chosen

Value menuOption::GetControlValue(const optionControlItem &item) const {
    if (!item.IsControl())
        return std::nullopt;
    return CopyValueAt(item.GetControlValue());
}

void menuOption::SetControlValue(optionControlItem &item, const Value &value) const {
    if (!item.IsControl())
        return;
    int index = IndexOf(value);
    item.SetControlValue(index == kNoEntry ? 0 : index);
}

// ---- the two selection kinds: a combo view's check flags

namespace {

Value SelectionControlValue(const option &o, const optionControlItem &item) {
    if (!item.IsComboView())
        return std::nullopt;
    return o.SelectionToValue(item.GetCheckFlags());
}

void SetSelectionControlValue(const option &o, optionControlItem &item, const Value &value) {
    if (item.IsComboView())
        item.SetValueTable(o.ValueToSelection(value));
}

} // namespace

Value listOption::GetControlValue(const optionControlItem &item) const { return SelectionControlValue(*this, item); }

void listOption::SetControlValue(optionControlItem &item, const Value &value) const {
    SetSelectionControlValue(*this, item, value);
}

Value stringListOption::GetControlValue(const optionControlItem &item) const {
    return SelectionControlValue(*this, item);
}

void stringListOption::SetControlValue(optionControlItem &item, const Value &value) const {
    SetSelectionControlValue(*this, item, value);
}

// ---- textOption: a text item

Value textOption::GetControlValue(const optionControlItem &item) const {
    if (!item.IsTextItem())
        return std::nullopt;
    return TextValue(item);
}

void textOption::SetControlValue(optionControlItem &item, const Value &value) const {
    if (item.IsTextItem())
        item.SetText(value ? *value : std::string());
}

// ---- toggleTextOption: a text item and its toggle

optionControlItem *toggleTextOption::FindToggle(const optionControlItem &textItem) {
    kit::Name tag = textItem.ItemTag();
    if (!tag)
        return nullptr;
    return textItem.FindWindowItem(kit::Name(tag.Text() + "Toggle"));
}

Value toggleTextOption::GetControlValue(const optionControlItem &item) const {
    if (!item.IsTextItem())
        return std::nullopt;
    const optionControlItem *toggle = FindToggle(item);
    if (!toggle || !toggle->IsToggle())
        return std::nullopt;
    if (toggle->GetControlValue() == 0)
        return std::string();
    std::string text = TextValue(item);
    return text.empty() ? switchText_ : text;
}

void toggleTextOption::SetControlValue(optionControlItem &item, const Value &value) const {
    if (!item.IsTextItem())
        return;
    optionControlItem *toggle = FindToggle(item);
    if (!toggle || !toggle->IsTextToggle())
        return;
    Value text = TextOf(value);
    if (text) {
        toggle->SetState(1);
        item.SetText(*text);
    } else {
        toggle->SetState(0);
    }
}

} // namespace pwb
