#include "kelvanor-desk/util/window_position_tracker.hpp"
#include "kelvanor-desk/util/write_file_atomically.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/temporary_folder.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::desk {
namespace {

TEST(WindowPositionTracker, WritesTheStoredFormAndReadsItBack) {
    const WindowPositionTracker maximized{
        WindowPlacement{WindowState::maximized, kui::Bounds{{10, 20}, {1280, 800}}}, 1};
    const std::string text = telemetry::json::write_json(window_position_to_json(maximized));
    EXPECT_EQ(text,
              R"({"bounds":{"Maximized":{"origin":{"x":10.0,"y":20.0},"size":{"width":1280.0,)"
              R"("height":800.0}}},"display":1})");
    for (const WindowPositionTracker& tracker :
         {maximized, WindowPositionTracker{},
          WindowPositionTracker{WindowPlacement{WindowState::fullscreen, {{0, 0}, {800, 500}}},
                                std::nullopt}}) {
        auto back = window_position_from_json(window_position_to_json(tracker));
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(*back, tracker);
    }
}

TEST(WindowPositionTracker, RefusesWhatIsNotTheStoredForm) {
    for (const char* text : {R"([])", R"({"bounds":{"Minimized":{}}})",
                             R"({"bounds":{"Windowed":{"origin":{"x":1},"size":{}}}})",
                             R"({"bounds":{"Windowed":{},"Maximized":{}}})", R"({"display":-1})"}) {
        auto value = telemetry::json::read_json(text);
        ASSERT_TRUE(value.has_value());
        EXPECT_FALSE(window_position_from_json(*value).has_value()) << text;
    }
}

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(WriteFileAtomically, ReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    testing::TemporaryFolder folder;
    const auto target = folder.path() / "new" / "value.json";
    const auto first = write_file_atomically(target, "first");
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(write_file_atomically(target, "second").has_value());
    EXPECT_EQ(contents(target), "second");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_EQ(write_file_atomically("value.json", "x").error(), "the file has no directory");
}

TEST(WriteFileAtomically, AFailedWriteKeepsTheOldFile) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "the superuser writes into read-only folders";
    }
    testing::TemporaryFolder folder;
    const auto target = folder.path() / "value.json";
    ASSERT_TRUE(write_file_atomically(target, "old").has_value());
    ::chmod(folder.path().c_str(), 0500);
    EXPECT_FALSE(write_file_atomically(target, "new").has_value());
    ::chmod(folder.path().c_str(), 0700);
    EXPECT_EQ(contents(target), "old");
}

}  // namespace
}  // namespace kelvanor::desk
