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
#include "program/assistant_program.hpp"
#include "program/desk_process.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
using application::Json;

// One assistant, as a real one is.
struct AssistantUndo : AssistantProgram {};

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
