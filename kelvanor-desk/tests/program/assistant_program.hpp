#pragma once
// The real kelvanor_desk as one assistant reaches it: a single client identity that paces its
// polling, so that a test stays within the program's limits on active clients and on each
// client's request rate, and the assistant's own road to an outing (the file inspected, then
// loaded at its revision).

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "kelvanor-application/ipc/endpoint.hpp"
#include "program/desk_process.hpp"
#include "program/desk_program_fixture.hpp"

namespace kelvanor::desk {

struct AssistantProgram : DeskProgram {
    static constexpr auto poll_interval = std::chrono::milliseconds(100);
    const application::Uuid client = application::Uuid::random_v4();

    application::Outcome ask(std::string_view feature, std::string_view operation,
                             application::Json arguments = application::Json::object()) {
        const application::Json request{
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

// Waits for a job that the program answered with a handle, through the feature's own wait; the
// job's result, else its error.
inline application::Outcome finished(AssistantProgram& program, const char* waiter,
                                     application::Outcome answer) {
    for (int round = 0; round < 12 && answer && answer->contains("state") &&
                        (answer->at("state") == "queued" || answer->at("state") == "running");
         ++round)
        answer =
            program.ask(waiter, "wait_for_job", {{"id", answer->at("id")}, {"timeout_ms", 5000}});
    return answer;
}

inline application::Outcome job_value(AssistantProgram& program, application::Outcome answer) {
    answer = finished(program, "analysis", std::move(answer));
    if (!answer || !answer->contains("result"))
        return answer;
    return answer->at("result").at("value");
}

// The assistant's own road to an outing: the file is inspected, then loaded at its revision; the
// new source's identity, else the first refusal on the way.
inline std::expected<std::string, std::string> load_outing(AssistantProgram& program,
                                                           const std::filesystem::path& file) {
    using namespace std::chrono_literals;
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

}  // namespace kelvanor::desk
