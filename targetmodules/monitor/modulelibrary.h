// What every module library does besides its module object: its own search list, set when the
// library is attached to a process, the library-detach hooks, and finding the unit's boot image.
#pragma once

#include <string>

// Why a hook is called.
enum class LibraryNotification { kProcessAttach, kProcessDetach };

using DetachHook = void (*)(LibraryNotification notification, void *userData);

inline constexpr int kMaxDetachHooks = 10;

// Registers a hook; nothing happens when all 10 entries are taken.
void AddDetachHook(DetachHook hook, void *userData);
// Clears every entry with this function and user data.
void RemoveDetachHook(DetachHook hook, void *userData);
// The number of registered hooks.
int DetachHookCount();

// Process attach: the search list becomes the root's stdcfg, lib and include directories (empty
// when QP44ROOT is unset), then every hook is called. Process detach: every hook is called.
void ModuleLibraryAttach();
void ModuleLibraryDetach();

// The path under which the file opens for reading: the name unchanged, then along the search
// list; a directory is never accepted. Empty when there is none.
std::string FindOnSearchPath(const char *name);

// Placed once in each module library's own source: the library's attach and detach run when the
// process loads and unloads it.
#define QP44_MODULE_LIBRARY                                                                                  \
    __attribute__((constructor)) static void ModuleLibraryAttached() { ModuleLibraryAttach(); }              \
    __attribute__((destructor)) static void ModuleLibraryDetached() { ModuleLibraryDetach(); }

// Marks a module library's factory for export (everything else stays inside the library).
#define QP44_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
