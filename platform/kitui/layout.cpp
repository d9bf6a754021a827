/*
 * Turns layout dictionaries into items and places them by springs. KindRegistry maps a class name
 * to a creator and a type test, and LoadContext uses both to make an item and words the errors
 * with the layout and tag. ItemHost::LoadItemList drives the work: it appends the items, lets them
 * read their own entries, then compiles one spring solution from the rectangles of the whole host.
 * The kinds must be registered before a layout is loaded, and the application resources set before
 * images are looked up.
 */
#include "platform/kitui/layout.h"
#include "platform/kitui/ruler.h"

#include "platform/kit/exceptions.h"
#include "platform/kitui/items.h"
#include "platform/kitui/listview.h"
#include "platform/kitui/slider.h"
#include "platform/kitui/menus.h"
#include "platform/kitui/window.h"

#include <map>

namespace kitui {

namespace {

// The test stands beside the creator because an item may also come ready-made from the dialog, and
// then it has to be checked against the class its entry names.
struct Kind {
    KindRegistry::Creator creator;
    KindRegistry::Test test;
};
// A static inside the function is built on first use, so a registration made during static
// initialization finds the map ready. std::less<> lets a string_view be looked up without building
// a string.
std::map<std::string, Kind, std::less<>> &Kinds() {
    static std::map<std::string, Kind, std::less<>> kinds;
    return kinds;
}
// Borrowed, not owned: the dictionary must outlive the lookups made through it.
const kit::ResDict *applicationResources = nullptr;

} // namespace

const kit::ResDict *ApplicationResources() { return applicationResources; }
void SetApplicationResources(const kit::ResDict *resources) { applicationResources = resources; }

void KindRegistry::Add(std::string_view name, Creator creator, Test test) {
    Kinds()[std::string(name)] = Kind{std::move(creator), std::move(test)};
}

std::unique_ptr<Item> KindRegistry::Create(std::string_view name) {
    auto it = Kinds().find(name);
    return it == Kinds().end() ? nullptr : it->second.creator();
}

bool KindRegistry::IsKnown(std::string_view name) { return Kinds().find(name) != Kinds().end(); }

// An unknown name matches no item.
bool KindRegistry::IsKindOf(const Item &item, std::string_view name) {
    auto it = Kinds().find(name);
    return it != Kinds().end() && it->second.test(item);
}

// Has to run before the first layout is loaded, since MakeItem refuses names the registry lacks.
// "menubar" is absent on purpose: LoadItemList handles that class itself, as a menu bar goes to
// the dialog and not into the item list.
void RegisterKitKinds() {
    KindRegistry::Register<Label>("label");
    KindRegistry::Register<Line>("line");
    KindRegistry::Register<Box>("box");
    KindRegistry::Register<TextItem>("text");
    KindRegistry::Register<TextView>("textview");
    KindRegistry::Register<Button>("button");
    KindRegistry::Register<Toggle>("toggle");
    KindRegistry::Register<OptionMenu>("optionmenu");
    KindRegistry::Register<Container>("container");
    KindRegistry::Register<ExclusiveGroup>("group");
    KindRegistry::Register<NotebookPage>("page");
    KindRegistry::Register<Notebook>("notebook");
    KindRegistry::Register<Ruler>("ruler");
    KindRegistry::Register<Slider>("slider");
    KindRegistry::Register<ListView>("list");
}

const kit::ResDict &FindLayout(const kit::ResDict &resources, std::string_view name) {
    const kit::ResDict *layout = resources.FindDict(name);
    if (!layout)
        throw kit::MissingResourceError("there is no layout '" + std::string(name) + "'");
    return *layout;
}

// ---- LoadContext

void LoadContext::Fail(std::string_view tag, const std::string &why) const {
    // LoadItemList recognizes these messages by their opening "layout '" and passes them on
    // unchanged. Change the wording here and there together, or errors get wrapped twice.
    throw kit::BadArgumentError("layout '" + name_ + "', item '" + std::string(tag) + "': " + why);
}

void LoadContext::Enter(std::string_view tag) {
    // Counts first and tests after, so the 32nd level still loads and the 33rd fails. Each
    // successful Enter needs its Leave, or sibling lists would count as nested.
    if (++depth_ > kMaxDepth)
        Fail(tag, "item lists nest deeper than " + std::to_string(kMaxDepth) + " levels");
}

std::unique_ptr<Item> LoadContext::MakeItem(const kit::ResDict &entry, std::string_view defaultClass) {
    const std::string *tag = entry.FindString("Tag");
    if (!tag)
        Fail("", "an item has no \"Tag\"");
    const std::string *className = entry.FindString("Class");
    std::string_view cls = className ? std::string_view(*className) : defaultClass;
    if (cls.empty())
        Fail(*tag, "it has no \"Class\"");
    // Checked before the dialog is asked for a sub-load, so even an entry served by a ready-made
    // object must name a registered class.
    if (!KindRegistry::IsKnown(cls))
        Fail(*tag, "the class '" + std::string(cls) + "' is unknown");
    std::unique_ptr<Item> item = dialog_.TakeSubLoad(kit::Name(*tag));
    if (item && !KindRegistry::IsKindOf(*item, cls))
        Fail(*tag, "the object registered for it is not of the class '" + std::string(cls) + "'");
    if (!item)
        item = KindRegistry::Create(cls);
    // Tagged before the item reads its entry, because Item::LoadInit names the tag in its errors
    // and attachments find items by it.
    item->SetTag(kit::Name(*tag));
    return item;
}

std::optional<Image> LoadContext::FindImage(std::string_view name) const {
    if (!applicationResources)
        return std::nullopt;
    return Image::Find(*applicationResources, name);
}

// ---- Items of a layout

void Item::LoadInit(const kit::ResDict &entry, LoadContext &context) {
    // A missing key leaves the item as it is, so an object supplied as a sub-load keeps what it
    // was given beforehand.
    if (const std::string *title = entry.FindString("Title"))
        SetTitle(*title);
    if (const auto *rect = entry.FindIntegers("Rect")) {
        // Width and height may be zero but not negative; x and y may be negative.
        if (rect->size() != 4 || (*rect)[2] < 0 || (*rect)[3] < 0)
            context.Fail(Tag().Text(), "its \"Rect\" is not x, y, width and height");
        SetBounds({(*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]});
    }
    if (const bool *enabled = entry.FindBoolean("Enabled"))
        SetEnabled(*enabled);
    // Only an explicit false acts; true does not show an item that is already hidden.
    if (const bool *shown = entry.FindBoolean("Shown"); shown && !*shown)
        Hide();
}

namespace {

// Any value other than left, right and bottom reads as the top edge.
int EdgeOf(const Rect &r, int edge) {
    switch (edge) {
    case kEdgeLeft:
        return r.Left();
    case kEdgeRight:
        return r.Right();
    case kEdgeBottom:
        return r.Bottom();
    default:
        return r.Top();
    }
}

std::unique_ptr<MenuBar> LoadMenuBar(const kit::ResDict &entry, LoadContext &context) {
    auto bar = std::make_unique<MenuBar>();
    // LoadItemList has already checked that the entry has a "Tag".
    bar->SetTag(kit::Name(entry.GetString("Tag")));
    if (const auto *menus = entry.FindDicts("Menus"))
        for (const kit::ResDict &m : *menus) {
            const std::string *title = m.FindString("Title");
            const std::string *tag = m.FindString("Tag");
            if (!title || !tag)
                context.Fail(bar->Tag().Text(), "a menu needs a \"Title\" and a \"Tag\"");
            auto menu = std::make_unique<Menu>(*title, kit::Name(*tag));
            try {
                LoadMenuEntries(*menu, m, 0);
            } catch (const kit::ArgumentError &e) {
                // LoadMenuEntries gets no context, so its errors know neither layout nor tag; both
                // are added here, with the menu's tag rather than the bar's.
                context.Fail(*tag, e.what());
            }
            bar->AppendMenu(std::move(menu));
        }
    return bar;
}

} // namespace

// Works in two passes: first all items are made and loaded, then their springs are read. An
// attachment may therefore name an item that comes later in the list.
void ItemHost::LoadItemList(const kit::ResDict &layout, LoadContext &context) {
    const kit::ResDict *list = layout.FindDict("ItemList");
    const auto *objects = list ? list->FindDicts("Objects") : nullptr;
    if (!objects)
        return;
    // The host may hold items already. Entry n belongs to the item at firstLoaded + n: with two
    // items present, the third entry is item 4. Menu bars are kept out of entries so that this
    // stays true.
    int firstLoaded = ItemCount();
    std::vector<const kit::ResDict *> entries;
    for (const kit::ResDict &entry : *objects) {
        const std::string *className = entry.FindString("Class");
        if (className && *className == "menubar") {
            if (!entry.FindString("Tag"))
                context.Fail("", "a menu bar has no \"Tag\"");
            context.GetDialog().SetMenuBar(LoadMenuBar(entry, context));
            continue;
        }
        std::unique_ptr<Item> made = context.MakeItem(entry);
        // Appended before LoadInit, so the item is already in its host while it reads its entry.
        // The host owns it from here on; the raw pointer only serves the next call.
        Item *item = AppendItem(std::move(made));
        item->LoadInit(entry, context);
        entries.push_back(&entry);
    }

    // The springs: every item as loaded, then the attachments and stretching its entry names.
    std::vector<Rect> rects;
    // Covers the host's earlier items too, so that an index into rects is also the item's index in
    // the host and in the spring domain.
    for (int i = 0; i < ItemCount(); ++i)
        rects.push_back(ItemAt(i)->Bounds());
    SpringDomain domain = SpringSolution::FromRects(rects, HostWidth(), HostHeight()).Edit();
    for (std::size_t n = 0; n < entries.size(); ++n) {
        int index = firstLoaded + static_cast<int>(n);
        const kit::ResDict &entry = *entries[n];
        std::string tag = ItemAt(index)->Tag().Text();
        try {
            if (const auto *attach = entry.FindDicts("Attach"))
                for (const kit::ResDict &a : *attach) {
                    const int32_t *connection = a.FindInteger("Connection");
                    const int32_t *edge = a.FindInteger("Edge");
                    if (!connection || !edge || *connection < 0 || *connection > 7)
                        context.Fail(tag, "an attachment needs a \"Connection\" (0 to 7) and an \"Edge\"");
                    if (*connection != 0 && *connection != 3 && *connection != 4 && *connection != 7)
                        context.Fail(tag, "only the connections 0, 3, 4 and 7 attach to other edges");
                    int target = kNoObject;
                    Rect host{0, 0, HostWidth(), HostHeight()};
                    Rect targetRect = host;
                    // A missing or empty "Tag" keeps the host itself as the target.
                    if (const std::string *to = a.FindString("Tag"); to && !to->empty()) {
                        Item *other = FindItem(*to);
                        if (!other)
                            context.Fail(tag, "it is attached to '" + *to + "', which the item list lacks");
                        target = IndexOf(other);
                        targetRect = rects[static_cast<std::size_t>(target)];
                    }
                    const Rect &me = rects[static_cast<std::size_t>(index)];
                    int at = EdgeOf(targetRect, *edge);
                    // The distance as loaded becomes the spring's base, signed so that a gap
                    // between neighbours or inside the host is positive. An item with its right
                    // edge at 190, attached by connection 3 to a host edge at 200, gets 200 - 190
                    // = 10.
                    int base = *connection == 0   ? me.Left() - at
                               : *connection == 3 ? at - me.Right()
                               : *connection == 4 ? me.Bottom() - at
                                                  : at - me.Top();
                    domain.Attach(index, *connection, target, *edge, base);
                }
            if (const auto *stretch = entry.FindIntegers("Stretch")) {
                // The list replaces the defaults instead of adding to them: [3] leaves connection
                // 3 as the only one that stretches, and an empty list leaves none.
                for (int c = 0; c < 8; ++c)
                    domain.SetStretches(index, c, false);
                for (int32_t c : *stretch) {
                    if (c < 0 || c > 7)
                        context.Fail(tag, "\"Stretch\" names no connection");
                    domain.SetStretches(index, c, true);
                }
            }
        } catch (const kit::ArgumentError &e) {
            // Errors from Fail already name the layout and item; others come from the spring
            // domain and get both added.
            if (std::string_view(e.what()).starts_with("layout '"))
                throw;
            context.Fail(tag, e.what());
        }
    }
    try {
        // Compiled once, after all entries are in, since springs of different items depend on each
        // other. An error here concerns no single item, so it carries the host's tag.
        solution_ = domain.Compile();
    } catch (const kit::ArgumentError &e) {
        context.Fail(HostObject()->Tag().Text(), e.what());
    }
    ApplySolution();
}

} // namespace kitui
