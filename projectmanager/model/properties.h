// What an element's properties are shown in: pages of a set (1 a project, 2 a dependency, 3 a module or
// a source), each property a text put under the item of its name, a title, and the window shown. The
// elements fill it without knowing the window behind it.
#pragma once

#include "platform/kit/date.h"
#include "platform/kit/name.h"

#include <string>

namespace pwb {

class propertiesTarget {
  public:
    virtual ~propertiesTarget() = default;
    // Makes the pages of the set and selects the first.
    virtual void CreatePages(int set) = 0;
    // Puts the text under the item of the name: a new row of a list, the path of a path label, or
    // the item's title.
    virtual void AddProperty(kit::Name name, const std::string &text) = 0;
    virtual void SetPropertiesTitle(const std::string &title) = 0;
    virtual bool IsPropertiesShown() const = 0;
    virtual void ShowProperties() = 0;
};

// The date as the properties show it ("2026-12-13 21:53:39", local time).
std::string PropertyDateText(const kit::Date &date);

} // namespace pwb
