/*
 * Writes values through one PreferencesStore and reads them with another on the same folder, as
 * the next run would. A key's value lives in a JSON file named after the key, and a file that does
 * not parse is renamed.
 */
#include "kelvanor-desk/main/preferences_store.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temporary_folder.hpp"

namespace kelvanor::desk {
namespace {

TEST(PreferencesStore, WrittenValuesAreFlushedAndReadBackByTheNextRun) {
    testing::TemporaryFolder folder;
    {
        // This store ends with the block, so the next one sees only what reached the folder.
        PreferencesStore store(folder.path());
        EXPECT_FALSE(store.read("main_window_position"));
        store.write("main_window_position", application::Json{{"bounds", nullptr}});
        store.write("app-settings", application::Json{{"assistant_access", false}});
        // Replaces the value just written; the later one must win.
        store.write("app-settings", application::Json{{"assistant_access", true}});
        EXPECT_TRUE(store.flush_with_deadline(std::chrono::seconds(30)));
        store.write("../escape", application::Json(1));  // refused: not a plain key
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path().parent_path() / "escape.json"));
    PreferencesStore next(folder.path());
    EXPECT_EQ(next.read("app-settings"), (application::Json{{"assistant_access", true}}));
    EXPECT_EQ(next.read("main_window_position"), (application::Json{{"bounds", nullptr}}));
}

TEST(PreferencesStore, ADamagedFileIsSetAsideAndItsKeyStartsEmpty) {
    testing::TemporaryFolder folder;
    // The text breaks off inside a literal, so it is not valid JSON. The temporary stream closes
    // at the end of the statement, before the store looks.
    std::ofstream(folder.path() / "app-settings.json") << "{\"assistant_access\": tr";
    PreferencesStore store(folder.path());
    EXPECT_FALSE(store.read("app-settings"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "app-settings.json.damaged"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "app-settings.json"));
}

}  // namespace
}  // namespace kelvanor::desk
