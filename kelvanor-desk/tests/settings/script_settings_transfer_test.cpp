// The script settings carried out through "Export…" and back in through "Import…" in the
// Settings dialog of the real main window, the file dialog answered by the test.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk-model/state/script_settings_file.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "orsolt-ui/root/root.hpp"
#include "settings/settings_window_fixture.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;

struct TransferWindow : testing::SettingsWindowFixture {
    TransferWindow() {
        app.set_global(FileDialogs{.chooser = [this](const FileDialogRequest& request,
                                                     FileDialogAnswer answer, kui::App&) {
            asked.push_back(request);
            answer(answer_with ? std::vector{*answer_with} : std::vector<std::filesystem::path>{});
        }});
        app.update(app.global<ScriptSettingsEntity>().entity,
                   [](ScriptSettingsStore& store, kui::Context<ScriptSettingsStore>& cx) {
                       (void)store.replace_values(
                           {{"Ballast", SettingValue::make(12.5, "kg")},
                            {"Shift", SettingValue::make(7200, std::nullopt)}},
                           cx);
                   });
        open(SettingsTab::script_settings);
    }
    std::vector<std::string> notifications() {
        std::vector<std::string> messages;
        const auto& list = orsolt::ui::Root::read(window(), app).notification_list();
        for (const auto& note : list.read(app).notifications()) {
            if (note.read(app).message)
                messages.emplace_back(note.read(app).message->view());
        }
        return messages;
    }
    // Runs the UI thread until the window notifies (the file work runs in the background); the
    // last notification.
    std::string notified() {
        for (int i = 0; i < 400; ++i) {
            settle();
            if (auto shown = notifications(); shown.size() > seen) {
                seen = shown.size();
                return shown.back();
            }
            std::this_thread::sleep_for(5ms);
        }
        return "nothing notified";
    }
    std::size_t seen = 0;
    std::vector<FileDialogRequest> asked;
    std::optional<std::filesystem::path> answer_with;
};

TEST(ScriptSettingsTransfer, ExportWritesTheSettingsAndImportMergesAFileOverThem) {
    TransferWindow w;
    const auto file = w.folder.path() / "exported" / "script-settings.json";
    std::filesystem::create_directories(file.parent_path());
    w.answer_with = file;
    ASSERT_TRUE(w.click_text("Export…"));
    ASSERT_EQ(w.notified(), "Exported script settings to " + file.string() + ".");
    ASSERT_EQ(w.asked.size(), 1U);
    EXPECT_EQ(w.asked[0].title, "Export Script Settings");
    EXPECT_EQ(w.asked[0].suggested_name, "script-settings.json");
    EXPECT_EQ(w.asked[0].filter_name, "Script settings (.json)");
    EXPECT_TRUE(w.asked[0].save);
    auto written = read_script_settings_file(file);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, *script_settings_snapshot(w.app));
    EXPECT_EQ(LastUsedFolders::get(w.app, LastUsedFolderKind::Settings), file.parent_path());

    // A file of two settings: one replaces the current value, one is new; the third stays.
    const auto incoming = w.folder.path() / "incoming.json";
    std::ofstream(incoming) << R"({"Ballast": {"value": 20, "unit": "kg"}, "Fuel": 3})";
    w.answer_with = incoming;
    ASSERT_TRUE(w.click_text("Import…"));
    ASSERT_EQ(w.notified(), "Imported 2 script settings.");
    EXPECT_EQ(w.asked.back().title, "Import Script Settings");
    EXPECT_FALSE(w.asked.back().save);
    EXPECT_EQ(w.asked.back().start_folder, file.parent_path());
    const ScriptSettings expected = {{"Ballast", SettingValue::make(20, "kg")},
                                     {"Fuel", SettingValue::make(3, std::nullopt)},
                                     {"Shift", SettingValue::make(7200, std::nullopt)}};
    EXPECT_EQ(*script_settings_snapshot(w.app), expected);
}

TEST(ScriptSettingsTransfer, AFailedImportSaysWhyAndChangesNothing) {
    TransferWindow w;
    const ScriptSettings before = *script_settings_snapshot(w.app);
    const auto foreign = w.folder.path() / "foreign.json";
    std::ofstream(foreign) << R"({"format": "other", "version": 1, "settings": {}})";
    w.answer_with = foreign;
    ASSERT_TRUE(w.click_text("Import…"));
    ASSERT_EQ(w.notified(),
              "Could not import script settings: This is not a Kelvanor settings file.");
    EXPECT_EQ(*script_settings_snapshot(w.app), before);

    // A cancelled dialog does nothing at all.
    w.answer_with.reset();
    ASSERT_TRUE(w.click_text("Export…"));
    w.settle();
    EXPECT_EQ(w.asked.size(), 2U);
    EXPECT_FALSE(LastUsedFolders::get(w.app, LastUsedFolderKind::Settings));

    // A folder that cannot be written is the system's reason; nothing is left behind.
    const auto missing = foreign / "script-settings.json";  // under a file, not a folder
    w.answer_with = missing;
    ASSERT_TRUE(w.click_text("Export…"));
    EXPECT_TRUE(w.notified().starts_with("Could not export script settings: "));
    EXPECT_FALSE(std::filesystem::exists(missing));

    // A file that was read but makes too many settings with the current ones is refused; the
    // next dialog still starts in its folder.
    const auto crowded = w.folder.path() / "crowded" / "script-settings.json";
    std::filesystem::create_directories(crowded.parent_path());
    {
        std::ofstream out(crowded);
        out << "{";
        for (int i = 0; i < 255; ++i)
            out << (i ? ", " : "") << "\"Extra " << i << "\": " << i;
        out << "}";
    }
    w.answer_with = crowded;
    ASSERT_TRUE(w.click_text("Import…"));
    ASSERT_EQ(w.notified(), "Could not import script settings: Use at most 256 settings.");
    EXPECT_EQ(*script_settings_snapshot(w.app), before);
    EXPECT_EQ(LastUsedFolders::get(w.app, LastUsedFolderKind::Settings), crowded.parent_path());
}

}  // namespace
}  // namespace kelvanor::desk
