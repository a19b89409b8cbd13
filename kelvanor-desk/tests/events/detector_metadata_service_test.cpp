// The process's detector metadata thread: started once however often it is asked to start, and
// answering with the very list a request carried when no detector's script changed.

#include "kelvanor-desk/events/detector_metadata_service.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kelvanor-application/records/workspace_document/page_row_records.hpp"
#include "support/test_app.hpp"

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

kui::Task<void> ask_into(std::optional<std::optional<PreparedDetectors>>& answer,
                         PreparationInputs inputs, PreparedDetectors previous, kui::App& app) {
    answer = co_await request_detector_metadata(std::move(inputs), std::move(previous), app);
}

// The service's answer for the configuration, waited for as a preparation job waits.
std::optional<PreparedDetectors> ask(kui::TestApp& test, const saved::PageEventConfig& config,
                                     PreparedDetectors previous) {
    std::optional<std::optional<PreparedDetectors>> answer;
    PreparationInputs inputs{
        .configuration = std::make_shared<const saved::PageEventConfig>(config),
        .library = nullptr,
        .settings = std::make_shared<const ts::ScriptSettings>()};
    // Held as a std::function: the task's frame keeps what makes it, and that type must not be
    // one of this file's own.
    std::function<kui::Task<void>()> make = [&answer, &test, inputs = std::move(inputs),
                                             previous = std::move(previous)]() mutable {
        return ask_into(answer, std::move(inputs), std::move(previous), test.app());
    };
    test.app().foreground().spawn(std::move(make)).detach();
    for (int i = 0; i < 2000 && !answer; ++i) {
        test.run_until_parked();
        if (!answer)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(answer.has_value()) << "the service answered";
    return answer.value_or(std::nullopt);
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
    kui::TestApp test;
    start_detector_metadata_service(test.app());
    const saved::PageEventConfig config = configuration_of({ticks, "return {"});
    // An answer means the thread has run (and named itself); threads of apps gone before may
    // still be ending, so a second start must only add none.
    ASSERT_TRUE(ask(test, config, nullptr).has_value());
    const long running = metadata_threads();
    EXPECT_GE(running, 1);
    start_detector_metadata_service(test.app());
    const auto first = ask(test, config, nullptr);
    ASSERT_TRUE(first.has_value());
    EXPECT_LE(metadata_threads(), running);
    ASSERT_EQ((*first)->size(), 2U);
    ASSERT_TRUE((*first)->at(0).has_value());
    EXPECT_EQ((*first)->at(0)->id, config.detectors[0].id);
    EXPECT_FALSE((*first)->at(1).has_value()) << "a script that cannot be read has no entry";
}

TEST(DetectorMetadataService, AnUnchangedListComesBackAsTheListTheRequestCarried) {
    kui::TestApp test;
    start_detector_metadata_service(test.app());
    saved::PageEventConfig config = configuration_of({ticks, ticks});
    const auto first = ask(test, config, nullptr);
    ASSERT_TRUE(first.has_value());
    // Resolved again from a copy of the configuration: equal entries, the same list.
    const auto again = ask(test, saved::PageEventConfig(config), *first);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *first);
    // One detector's script changed: a new list, though its other entry is equal.
    config.detectors[1].script->source = std::make_shared<const std::string>(
        R"luau(return { name = "other", kind = "events", on_sample = function() end })luau");
    const auto changed = ask(test, config, *first);
    ASSERT_TRUE(changed.has_value());
    EXPECT_NE(*changed, *first);
    EXPECT_FALSE(same_prepared_detectors(*changed, *first));
    // Fewer detectors are a change too.
    config.detectors.pop_back();
    const auto fewer = ask(test, config, *first);
    ASSERT_TRUE(fewer.has_value());
    EXPECT_EQ((*fewer)->size(), 1U);
    EXPECT_NE(*fewer, *first);
}

// Without the service a request gets no answer, and the job that asked ends.
TEST(DetectorMetadataService, NoServiceMeansNoAnswer) {
    kui::TestApp test;
    EXPECT_FALSE(ask(test, configuration_of({ticks}), nullptr).has_value());
}

}  // namespace
}  // namespace kelvanor::desk
