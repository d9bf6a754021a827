/*
 * Keeps a fixed table of hooks and calls them when a module library is loaded into or unloaded
 * from a process, and looks files up along the search list that attaching sets. Nothing here locks
 * the table.
 */
#include "targetmodules/monitor/modulelibrary.h"

#include "support/base/searchpath.h"

#include <cstdio>

namespace {

struct HookEntry {
    DetachHook hook = nullptr;
    void *userData = nullptr;
};

HookEntry hooks[kMaxDetachHooks];

void CallHooks(LibraryNotification notification) {
    for (const HookEntry &entry : hooks)
        if (entry.hook)
            entry.hook(notification, entry.userData);
}

} // namespace

void AddDetachHook(DetachHook hook, void *userData) {
    for (HookEntry &entry : hooks) {
        // A null function marks an entry free, so a removed hook's entry is taken again first.
        // Hooks run in table order, which after a removal need not be the order of registration.
        if (!entry.hook) {
            entry = HookEntry{hook, userData};
            return;
        }
    }
}

void RemoveDetachHook(DetachHook hook, void *userData) {
    for (HookEntry &entry : hooks)
        if (entry.hook == hook && entry.userData == userData)
            entry = HookEntry{};
}

int DetachHookCount() {
    int count = 0;
    for (const HookEntry &entry : hooks)
        count += entry.hook ? 1 : 0;
    return count;
}

void ModuleLibraryAttach() {
    InitSearchPath();
    CallHooks(LibraryNotification::kProcessAttach);
}

void ModuleLibraryDetach() { CallHooks(LibraryNotification::kProcessDetach); }

std::string FindOnSearchPath(const char *name) {
    std::string path;
    if (std::FILE *file = OpenOnSearchPath(name, "rb", &path)) {
        std::fclose(file);
        return path;
    }
    return {};
}
