// Layouts and the kind registry. A layout is a resource dictionary: "Class", "Title", "Size" (ints
// [width, height] of the area inside the window), and "ItemList" with "Objects", a list of item
// dictionaries. Each item has "Class", "Tag", "Title", "Rect" (ints [x, y, width, height], kit
// coordinates inside its host), its springs ("Attach": dictionaries of "Connection", "Tag" (none: the
// host) and "Edge"; "Stretch": the connections that stretch, by default 3 and 4), and what its class
// reads: an "ItemList" of its own for containers and pages, "Menus" for a menu bar, "Entries" for an
// option menu, "Image" for a button's picture, "Lines" and "Modifiable" for text.
//
// Item classes are looked up by name in the kind registry, so a layout may name a class of the program
// that registered it.
#pragma once

#include "platform/kit/resource.h"
#include "platform/kitui/graphics.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kitui {

class Dialog;
class Item;

class KindRegistry {
  public:
    using Creator = std::function<std::unique_ptr<Item>()>;
    using Test = std::function<bool(const Item &)>;

    // Registers T under the name (a later registration of the name replaces the earlier).
    template <class T> static void Register(std::string_view name) {
        Add(name, [] { return std::make_unique<T>(); }, [](const Item &i) { return dynamic_cast<const T *>(&i); });
    }
    // A new item of the class (none for an unknown name).
    static std::unique_ptr<Item> Create(std::string_view name);
    static bool IsKnown(std::string_view name);
    // Whether the item is of the named class or one derived from it.
    static bool IsKindOf(const Item &item, std::string_view name);

  private:
    static void Add(std::string_view name, Creator creator, Test test);
};

// The state of one layout being loaded: its name, the dialog, and the nesting depth.
class LoadContext {
  public:
    static constexpr int kMaxDepth = 32;
    LoadContext(Dialog &dialog, std::string layoutName) : dialog_(dialog), name_(std::move(layoutName)) {}
    Dialog &GetDialog() { return dialog_; }
    const std::string &LayoutName() const { return name_; }
    int Depth() const { return depth_; }
    // The kit's argument exception naming the layout and the tag.
    [[noreturn]] void Fail(std::string_view tag, const std::string &why) const;
    // Enters a nested item list (an argument exception past kMaxDepth levels).
    void Enter(std::string_view tag);
    void Leave() { --depth_; }
    // A new item for a layout entry: the object registered for its "Tag" as a sub-load, else one of
    // its "Class" (defaultClass when it names none) from the registry; tagged.
    std::unique_ptr<Item> MakeItem(const kit::ResDict &entry, std::string_view defaultClass = {});
    // The image of the application's resources under the name; none when there is no such entry.
    std::optional<Image> FindImage(std::string_view name) const;

  private:
    Dialog &dialog_;
    std::string name_;
    int depth_ = 0;
};

// The application resource file that layouts take their images from (none before it is set).
const kit::ResDict *ApplicationResources();
void SetApplicationResources(const kit::ResDict *resources);

// The kit's own item classes under their layout names.
void RegisterKitKinds();

// The layout under the name in the resources; the kit's MissingResourceError when there is none.
const kit::ResDict &FindLayout(const kit::ResDict &resources, std::string_view name);

} // namespace kitui
