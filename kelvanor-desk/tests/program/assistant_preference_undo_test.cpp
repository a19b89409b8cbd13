// The real kelvanor_desk takes back the assistant's display changes: its units, its font size and
// its comparison reference each enter the assistant's history, and undo and redo move them back
// and forth as the published state then shows.

#include <signal.h>

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kelvanor-application/ipc/endpoint.hpp"
#include "program/desk_process.hpp"
#include "program/desk_program_fixture.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
using application::Json;

// One assistant, as a real one is: a single client identity that paces its polling, so that the
// test stays within the program's limits on active clients and on each client's request rate.
struct AssistantUndo : DeskProgram {
    static constexpr auto poll_interval = std::chrono::milliseconds(100);
    const application::Uuid client = application::Uuid::random_v4();

    application::Outcome ask(std::string_view feature, std::string_view operation,
                             Json arguments = Json::object()) {
        const Json request{
            {"feature", feature}, {"operation", operation}, {"arguments", std::move(arguments)}};
        return application::ipc_connect_and_call(endpoint, client, "feature.execute", request);
    }

    bool soon(const std::function<bool()>& probe, std::chrono::milliseconds limit) {
        return testing::eventually(
            [&] {
                std::this_thread::sleep_for(poll_interval);
                return probe();
            },
            limit);
    }
};

// An answer as a failure message shows it.
std::string text(const application::Outcome& answer) {
    return answer ? answer->dump() : answer.error().message;
}

// The labels of the assistant's history, oldest first.
std::vector<std::string> history_labels(const application::Outcome& history) {
    std::vector<std::string> labels;
    if (history)
        for (const Json& entry : history->at("entries"))
            labels.push_back(entry.at("label"));
    return labels;
}

// Whether the window had ended by the time a call failed, and how: a closed connection alone does
// not tell a window that dropped the call from one that died.
std::string ended(testing::DeskProcess& desk) {
    const auto status = desk.wait(std::chrono::milliseconds(0));
    return status ? " (the window had ended with status " + std::to_string(*status) + ")"
                  : " (the window still runs)";
}

TEST_F(AssistantUndo, AnAssistantsUnitAndFontSizeChangesAreUndoneAndRedone) {
    testing::DeskProcess desk(home, {});
    ASSERT_TRUE(testing::eventually([&] { return attached(); }, start_limit)) << last_error;
    struct Case {
        const char* feature;
        const char* operation;
        const char* setting;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"unit_system", "set", "unit_set", "Metric", "Imperial"},
        {"app_settings", "set_font_size", "font_size", "Medium", "Large"},
    };
    std::vector<std::string> recorded;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feature);
        auto setting_is = [&](const char* wanted) {
            return soon(
                [&] {
                    auto now = ask("app_settings", "inspect");
                    return now && now->at("settings").at(c.setting) == wanted;
                },
                5s);
        };
        application::Outcome settings;
        ASSERT_TRUE(
            soon([&] { return (settings = ask("app_settings", "inspect")).has_value(); }, 5s));
        ASSERT_EQ(settings->at("settings").at(c.setting), c.before);
        auto changed = ask(c.feature, c.operation,
                           {{"expected_revision", settings->at("revision")}, {c.setting, c.after}});
        ASSERT_TRUE(changed.has_value()) << changed.error().message;
        ASSERT_TRUE(setting_is(c.after));
        // Each change is recorded after the ones before it, and a redo leaves it on top.
        recorded.push_back(std::string(c.feature) + " " + c.operation);
        EXPECT_EQ(history_labels(ask("history", "inspect")), recorded);

        auto undone = ask("history", "undo");
        ASSERT_TRUE(undone.has_value()) << undone.error().message << ended(desk);
        EXPECT_TRUE(setting_is(c.before));
        auto redone = ask("history", "redo");
        ASSERT_TRUE(redone.has_value()) << redone.error().message << ended(desk);
        EXPECT_TRUE(setting_is(c.after));
    }
    desk.signal(SIGTERM);
    ASSERT_EQ(desk.wait(10s), 0);
}

// Waits for a job that the program answered with a handle, through the feature's own wait; the
// job's result, else its error.
application::Outcome finished(AssistantUndo& program, const char* waiter,
                              application::Outcome answer) {
    for (int round = 0; round < 12 && answer && answer->contains("state") &&
                        (answer->at("state") == "queued" || answer->at("state") == "running");
         ++round)
        answer =
            program.ask(waiter, "wait_for_job", {{"id", answer->at("id")}, {"timeout_ms", 5000}});
    return answer;
}

application::Outcome job_value(AssistantUndo& program, application::Outcome answer) {
    answer = finished(program, "analysis", std::move(answer));
    if (!answer || !answer->contains("result"))
        return answer;
    return answer->at("result").at("value");
}

// The assistant's own road to an outing: the file is inspected, then loaded at its revision.
std::expected<std::string, std::string> load_outing(AssistantUndo& program,
                                                    const std::filesystem::path& file) {
    auto inspected =
        job_value(program, program.ask("imports", "inspect_file", {{"path", file}, {"limit", 1}}));
    // Both revisions are published a moment after the program starts answering.
    application::Outcome workspace, tracks;
    program.soon(
        [&] {
            workspace = program.ask("workspace", "inspect");
            tracks = program.ask("tracks", "inspect");
            return workspace && tracks;
        },
        5s);
    for (const auto* read : {&inspected, &workspace, &tracks})
        if (!*read)
            return std::unexpected(read->error().message);
    auto loaded = finished(program, "commands",
                           program.ask("imports", "load_file",
                                       {{"path", file},
                                        {"file_revision", inspected->at("file_revision")},
                                        {"expected_revision", workspace->at("revision")},
                                        {"expected_track_revision", tracks->at("revision")},
                                        {"time_source_unit", nullptr}}));
    if (!loaded)
        return std::unexpected(loaded.error().message);
    return loaded->at("target").get<std::string>();
}

TEST_F(AssistantUndo, AnAssistantsReferenceChangeIsUndoneAndRedone) {
    testing::DeskProcess desk(home, {});
    ASSERT_TRUE(testing::eventually([&] { return attached(); }, start_limit)) << last_error;
    const auto loaded = load_outing(
        *this, std::filesystem::path(KELVANOR_TESTDATA_DIR) / "vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    const std::string source = *loaded;
    ASSERT_TRUE(soon(
        [&] {
            auto outings = ask("telemetry", "list_outings");
            return outings && !outings->at("outings").empty() &&
                   outings->at("outings").at(0).at("lap_metadata") == "published";
        },
        start_limit));
    auto laps = job_value(
        *this, ask("telemetry", "list_laps",
                   {{"source", source}, {"offset", 0}, {"limit", 8}, {"sectors", false}}));
    ASSERT_TRUE(laps.has_value()) << laps.error().message;
    const Json& listed = laps->at("result").at("laps");
    ASSERT_GE(listed.size(), 2u) << laps->dump();
    const std::string first = listed.at(0).at("id");
    const std::string second = listed.at(1).at("id");

    auto selection = ask("selection", "inspect");
    ASSERT_TRUE(selection.has_value()) << selection.error().message;
    auto selected = ask("lap_selection", "set",
                        {{"expected_revision", selection->at("revision")},
                         {"laps", Json::array({{{"source", source}, {"id", first}},
                                               {{"source", source}, {"id", second}}})}});
    ASSERT_TRUE(selected.has_value()) << selected.error().message;
    // The reference as the published selection names it, once both laps are selected.
    auto reference_is = [&](const std::string& wanted) {
        return soon(
            [&] {
                selection = ask("selection", "inspect");
                return selection && selection->at("state").at("selected").size() == 2 &&
                       selection->at("state").at("reference").is_object() &&
                       selection->at("state").at("reference").at("id") == wanted;
            },
            10s);
    };
    ASSERT_TRUE(reference_is(first));

    auto changed = ask("reference", "set",
                       {{"expected_revision", selection->at("revision")}, {"lap", second}});
    ASSERT_TRUE(changed.has_value()) << changed.error().message;
    ASSERT_TRUE(reference_is(second));
    EXPECT_EQ(history_labels(ask("history", "inspect")),
              (std::vector<std::string>{"lap_selection set", "reference set"}));

    auto undone = ask("history", "undo");
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    EXPECT_TRUE(reference_is(first)) << text(undone) << "\n" << text(selection);
    auto redone = ask("history", "redo");
    ASSERT_TRUE(redone.has_value()) << redone.error().message;
    EXPECT_TRUE(reference_is(second)) << text(redone) << "\n"
                                      << text(selection) << "\n"
                                      << text(ask("history", "inspect"));
    desk.signal(SIGTERM);
    ASSERT_EQ(desk.wait(10s), 0);
}

}  // namespace
}  // namespace kelvanor::desk
