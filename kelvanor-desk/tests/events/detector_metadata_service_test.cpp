// The process's detector metadata thread: started once however often it is asked to start, and
// answering with the very list a request carried when no detector's script changed.

#include "kelvanor-desk/events/detector_metadata_service.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kelvanor-application/records/workspace_document/page_row_records.hpp"

namespace kelvanor::desk {
namespace {

namespace saved = application::records::workspace_document;
namespace ts = telemetry::scripting;

constexpr const char* ticks = R"luau(
return { name = "ticks", kind = "events",
    on_sample = function(state, sample, emit) end }
)luau";

saved::PageEventConfig configuration_of(std::vector<const char*> sources) {
    saved::PageEventConfig config;
    for (const char* source : sources) {
        application::records::script_settings::SavedDetector made;
        ts::ScriptedMathChannel script;
        script.source = std::make_shared<const std::string>(source);
        made.script = script;
        config.detectors.push_back(std::move(made));
    }
    return config;
}

// How many of the process's threads carry the metadata thread's name (the system keeps 15 bytes).
long metadata_threads() {
    const std::string name = std::string(detector_metadata_thread_name).substr(0, 15);
    long count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        count += line == name ? 1 : 0;
    }
    return count;
}

TEST(DetectorMetadataService, StartingTwiceLeavesOneThreadThatAnswersEveryRequest) {
    start_detector_metadata_service();
    start_detector_metadata_service();
    const saved::PageEventConfig config = configuration_of({ticks, "return {"});
    // An answer means the thread has run (and named itself).
    const auto first = request_detector_metadata(config, nullptr, nullptr, nullptr);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(metadata_threads(), 1);
    ASSERT_EQ((*first)->size(), 2U);
    ASSERT_NE((*first)->at(0), nullptr);
    EXPECT_EQ((*first)->at(0)->id, config.detectors[0].id);
    EXPECT_EQ((*first)->at(1), nullptr) << "a script that cannot be read has no entry";
}

TEST(DetectorMetadataService, AnUnchangedListComesBackAsTheListTheRequestCarried) {
    start_detector_metadata_service();
    saved::PageEventConfig config = configuration_of({ticks, ticks});
    const auto first = request_detector_metadata(config, nullptr, nullptr, nullptr);
    ASSERT_TRUE(first.has_value());
    // Resolved again from a copy of the configuration: equal entries, the same list.
    const saved::PageEventConfig copy = config;
    const auto again = request_detector_metadata(copy, nullptr, nullptr, *first);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *first);
    // One detector's script changed: a new list, though its other entry is equal.
    config.detectors[1].script->source = std::make_shared<const std::string>(
        R"luau(return { name = "other", kind = "events", on_sample = function() end })luau");
    const auto changed = request_detector_metadata(config, nullptr, nullptr, *first);
    ASSERT_TRUE(changed.has_value());
    EXPECT_NE(*changed, *first);
    EXPECT_FALSE(same_prepared_detectors(*changed, *first));
    // Fewer detectors are a change too.
    config.detectors.pop_back();
    const auto fewer = request_detector_metadata(config, nullptr, nullptr, *first);
    ASSERT_TRUE(fewer.has_value());
    EXPECT_EQ((*fewer)->size(), 1U);
    EXPECT_NE(*fewer, *first);
}

}  // namespace
}  // namespace kelvanor::desk
