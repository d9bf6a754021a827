/*
 * Checks the list of detach hooks and the search directories that attaching sets up. Hooks are
 * registered with a user data value, and an attach or detach calls them with a notification, which
 * Hook records in calls. The hook list outlives a test, so each test that adds hooks removes them
 * again; otherwise the counts in the next one would be off.
 */
#include "targetmodules/monitor/modulelibrary.h"

#include "support/base/searchpath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::pair<LibraryNotification, int>> calls;

void Hook(LibraryNotification notification, void *userData) {
    // The pointer is not an address: Data packs a small number into it and this line takes it out
    // again.
    calls.emplace_back(notification, static_cast<int>(reinterpret_cast<std::intptr_t>(userData)));
}
void OtherHook(LibraryNotification, void *) {}

void *Data(int n) { return reinterpret_cast<void *>(static_cast<std::intptr_t>(n)); }

TEST(ModuleLibraryTest, TenDetachHooksAtMost) {
    for (int i = 0; i < 11; ++i)
        AddDetachHook(Hook, Data(i));
    EXPECT_EQ(DetachHookCount(), 10);
    calls.clear();
    ModuleLibraryDetach();
    ASSERT_EQ(calls.size(), 10u);
    EXPECT_EQ(calls.back().second, 9); // the eleventh was not registered
    EXPECT_EQ(calls.back().first, LibraryNotification::kProcessDetach);
    for (int i = 0; i < 10; ++i)
        RemoveDetachHook(Hook, Data(i));
    EXPECT_EQ(DetachHookCount(), 0);
}

TEST(ModuleLibraryTest, RemovingClearsEveryEqualEntryOnly) {
    AddDetachHook(Hook, Data(1));
    AddDetachHook(OtherHook, Data(1));
    AddDetachHook(Hook, Data(1));
    AddDetachHook(Hook, Data(2));
    // Both entries with this hook and this data go, while the same hook with 2 and the other hook
    // with 1 stay. An entry matches on function and data together.
    RemoveDetachHook(Hook, Data(1));
    EXPECT_EQ(DetachHookCount(), 2);
    calls.clear();
    ModuleLibraryAttach();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(LibraryNotification::kProcessAttach, 2));
    RemoveDetachHook(Hook, Data(2));
    RemoveDetachHook(OtherHook, Data(1));
    EXPECT_EQ(DetachHookCount(), 0);
}

TEST(ModuleLibraryTest, AttachSetsTheSearchListFromTheRoot) {
    // The process id keeps runs that happen at the same time out of each other's directory.
    fs::path root = fs::temp_directory_path() / ("tmlib-" + std::to_string(::getpid()));
    fs::create_directories(root / "lib");
    std::ofstream(root / "lib" / "tmzeb.rcu") << "x";
    ::setenv("QP44ROOT", root.c_str(), 1);
    ModuleLibraryAttach();
    int count = 0;
    const char *const *dirs = GetSearchDirectories(&count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(fs::path(dirs[0]), root / "stdcfg");
    EXPECT_EQ(FindOnSearchPath("tmzeb.rcu"), (root / "lib" / "tmzeb.rcu").string());
    EXPECT_EQ(FindOnSearchPath("tapmntrs.btl"), "");
    EXPECT_EQ(FindOnSearchPath("lib"), ""); // no directory is a boot image
    ::unsetenv("QP44ROOT");
    ModuleLibraryAttach();
    // With the variable gone, a new attach empties the list instead of keeping the old
    // directories.
    GetSearchDirectories(&count);
    EXPECT_EQ(count, 0);
    fs::remove_all(root);
}

} // namespace
