/*
 * Gives each test a private home, a settings file that lets the assistant in, and calls to the
 * program's endpoint. SetUp has to finish before a DeskProcess starts, because the child needs the
 * folders, variables and settings it leaves behind. Calls return an Outcome holding either a JSON
 * value or an error, and attached turns one such call into a probe that eventually can repeat.
 * TearDown puts the environment back for the next test.
 */
#pragma once
// The fixture of the tests that start the real kelvanor_desk: a private home whose settings let
// the assistant in, and calls over the program's endpoint as the assistant side makes them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "program/desk_process.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::desk {

inline constexpr auto start_limit = std::chrono::seconds(20);

struct DeskProgram : ::testing::Test {
    testing::TemporaryFolder folder{"kd-"};
    testing::DeskHome home{folder.path()};
    std::string endpoint;

    // The test changes this process's variables for the program; the next test gets them back.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_environment;

    void SetUp() override {
        for (const char* name :
             {"HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_STATE_HOME", "TMPDIR"}) {
            // The value is copied into a string at once, since a later setenv may invalidate the
            // pointer getenv returned. An unset variable is kept as nullopt, apart from one set to
            // empty.
            const char* value = std::getenv(name);
            saved_environment.emplace_back(
                name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        // This comes before the endpoint name, which is computed under the variables prepare sets.
        home.prepare();
        endpoint = *application::ipc_endpoint_name(
            std::filesystem::path(KELVANOR_DESK_PROGRAM).parent_path());
        // The stream is a temporary, so the file is flushed and closed when this statement ends,
        // before a test can start the program.
        std::ofstream(home.persistence() / "app-settings.json") << telemetry::json::write_json(
            PersistedForm<AppSettings>::encode(AppSettings{.assistant_access = true}));
    }

    void TearDown() override {
        for (const auto& [name, value] : saved_environment) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

    application::Outcome call(std::string_view method) {
        return application::ipc_connect_and_call(endpoint, application::Uuid::random_v4(), method,
                                                 application::Json::object());
    }

    application::Outcome execute(
        std::string_view feature, std::string_view operation,
        application::Json operation_arguments = application::Json::object()) {
        application::Json arguments{{"feature", feature},
                                    {"operation", operation},
                                    {"arguments", std::move(operation_arguments)}};
        return application::ipc_connect_and_call(endpoint, application::Uuid::random_v4(),
                                                 "feature.execute", arguments);
    }

    bool attached() {
        auto outcome = call("capabilities.list");
        last_error = outcome ? "" : outcome.error().message;
        return outcome.has_value();
    }
    std::string last_error;

    std::vector<std::string> endpoint_files() {
        std::vector<std::string> names;
        // With an error code the iterator does not throw on a missing folder, so the list is then
        // empty.
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator(home.runtime() / "kelvanor", error)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

}  // namespace kelvanor::desk
