/*
 * Checks the set of example scripts and support files that is installed into a user's folder. Some
 * tests inspect the table of entries and validate its scripts, while the fixture's tests install
 * into a temporary folder and compare the files on disk with the table. An install must tell its
 * own earlier files from those a user edited or placed there. A user's copy stays as it is, and
 * the kit's version is written beside an edited one under a name that carries the kit version.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "telemetry-lib/scripting/kit/script_kit.hpp"
#include "telemetry-lib/scripting/validation/script_validation.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    // Binary mode here and in write keeps line endings unchanged, so that files can be compared
    // with the entries byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write(const fs::path& path, const std::string& text) {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before an install looks at the file.
    std::ofstream(path, std::ios::binary) << text;
}

class ScriptKitFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test name keeps tests apart. The seed can repeat between runs, so whatever an
        // aborted run left behind is removed before the folder is made.
        folder = fs::temp_directory_path() /
                 ("kit-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST(ScriptKit, TableAndFingerprint) {
    auto entries = script_kit_entries();
    // The order is fixed as well as the count: a later test takes entries 7 and 13 by position, so
    // inserting an entry shifts what it compares.
    ASSERT_EQ(entries.size(), 15u);
    EXPECT_EQ(entries[0].path, "examples/distance-integral.luau");
    EXPECT_EQ(entries[4].path, ".luaurc");
    EXPECT_EQ(entries[14].path, "examples/speed-while-braking.luau");
    EXPECT_EQ(script_kit_version().size(), 16u);
    EXPECT_EQ(script_kit_beside_path("examples/rms.luau", "00ff"), "examples/rms.00ff.luau");
    // The version goes before the last extension, so "kelvanor.d.luau" keeps its ".d" in front of
    // the version.
    EXPECT_EQ(script_kit_beside_path("kelvanor.d.luau", "v"), "kelvanor.d.v.luau");
}

TEST(ScriptKit, EveryScriptValidates) {
    // filters.luau is the one module of the kit. Its source is offered to all the scripts, so that
    // those which require it can load it.
    script_modules::ModuleSources sources;
    for (const auto& entry : script_kit_entries()) {
        if (entry.path == "examples/filters.luau")
            sources.emplace(std::string(entry.path),
                            std::make_shared<const std::string>(entry.content));
    }
    for (const auto& entry : script_kit_entries()) {
        if (!entry.path.ends_with(".luau") || entry.path == "kelvanor.d.luau")
            continue;
        ValidationOptions options;
        options.modules = script_modules::ScriptModules(std::string(entry.path), sources);
        ScriptValidation result = validate_script(entry.path, entry.content, nullptr, options);
        std::string errors;
        for (const auto& e : result.errors)
            errors += e.stage + ": " + e.message + "\n";
        EXPECT_TRUE(result.valid) << entry.path << "\n" << errors;
        EXPECT_EQ(result.module, entry.path == "examples/filters.luau") << entry.path;
    }
}

TEST(ScriptKit, TimeAboveDescribesItselfAndItsThreshold) {
    const auto entries = script_kit_entries();
    const auto entry = std::ranges::find(
        entries, std::string_view("examples/time-above-threshold.luau"), &ScriptKitEntry::path);
    // This has to stop the test, because a missing entry would make the dereference below invalid.
    ASSERT_NE(entry, entries.end());
    ScriptValidation result = validate_script(entry->path, entry->content, nullptr);
    ASSERT_TRUE(result.summary);
    EXPECT_EQ(result.summary->name, "Time Above");
    EXPECT_EQ(result.summary->description, "Seconds above the threshold, interpolating crossings");
    ASSERT_EQ(result.summary->inputs.size(), 1u);
    EXPECT_EQ(result.summary->inputs[0].description, "Threshold in the aggregated channel's unit");
}

TEST_F(ScriptKitFolder, InstallCreatesFoldersAndKeepsOtherFiles) {
    write(folder / "mine.luau", "return 1");
    auto installed = install_script_kit(folder);
    ASSERT_TRUE(installed) << installed.error();
    // mine.luau is not a path of the kit, so it does not count as a kept copy even though it is
    // left alone.
    EXPECT_TRUE(installed->kept_user_copies.empty());
    for (const auto& entry : script_kit_entries())
        EXPECT_EQ(read(folder / fs::path(entry.path)), entry.content) << entry.path;
    EXPECT_EQ(read(folder / "mine.luau"), "return 1");
}

TEST_F(ScriptKitFolder, UserEditedCopiesAreKeptAndTheNewVersionGoesBeside) {
    ASSERT_TRUE(install_script_kit(folder));
    fs::path edited = folder / "examples/rms.luau";
    write(edited, "-- my own rms\n");
    // A file that was never changed since the last install is replaced.
    fs::path untouched = folder / "examples/combined-g.luau";
    auto again = install_script_kit(folder);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(read(edited), "-- my own rms\n");
    EXPECT_EQ(again->kept_user_copies, std::vector<std::string>{"examples/rms.luau"});
    std::string beside = script_kit_beside_path("examples/rms.luau", script_kit_version());
    EXPECT_EQ(again->written_beside, std::vector<std::string>{beside});
    // Entry 13 is examples/rms.luau, whose kit content lands beside the edited file instead of
    // over it.
    EXPECT_EQ(read(folder / beside), script_kit_entries()[13].content);
    EXPECT_EQ(read(untouched), script_kit_entries()[7].content);
    // Still edited on the next install: still kept.
    auto third = install_script_kit(folder);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->kept_user_copies, std::vector<std::string>{"examples/rms.luau"});
}

TEST_F(ScriptKitFolder, CopiesNoInstallRecordedAreKept) {
    // The folder and README.md exist before the first install. With no record of having written
    // that file, the install treats it as the user's.
    fs::create_directories(folder / "examples");
    write(folder / "README.md", "my notes");
    auto installed = install_script_kit(folder);
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->kept_user_copies, std::vector<std::string>{"README.md"});
    EXPECT_EQ(read(folder / "README.md"), "my notes");
}

TEST_F(ScriptKitFolder, FailureIsReturned) {
    // A plain file blocks the creation of the examples folder, and the failure must come back as a
    // value and not as an exception.
    write(folder / "examples", "a file where a folder belongs");
    auto installed = install_script_kit(folder);
    EXPECT_FALSE(installed);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
