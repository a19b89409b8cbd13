/*
 * Hands schema cases to a node script through a temporary JSON file and turns the JSON it prints
 * into verdicts, kept in the order printed. A failed step is recorded as a test failure, and a
 * pipe that does not open or output that does not parse gives an empty list, so callers compare
 * sizes before they index.
 */
#include "records/schema_check.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <stdio.h>
#include <unistd.h>

#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application::testing {

std::vector<SchemaVerdict> check_with_validator(const std::vector<SchemaCase>& cases) {
    Json input = Json::array();
    for (const auto& c : cases) {
        input.push_back(Json{{"schema", c.schema}, {"values", Json(c.values)}});
    }
    // The process id in the name keeps test processes that run at once from overwriting each
    // other's cases.
    const auto path = std::filesystem::temp_directory_path() /
                      ("kelvanor_schema_cases_" + std::to_string(::getpid()) + ".json");
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before node opens it.
    std::ofstream(path) << telemetry::json::write_json(input);
    const std::string command = "NODE_PATH='" KELVANOR_JS_MODULES
                                "' node '" KELVANOR_TEST_SOURCE_DIR "/records/schema_check.js' '" +
                                path.string() + "'";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe == nullptr) {
        return {};
    }
    std::array<char, 65536> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        output.append(buffer.data(), n);
    }
    // Closing the pipe waits for node to exit; the case file may be removed only after that.
    EXPECT_EQ(::pclose(pipe), 0) << "the validator failed to run";
    std::filesystem::remove(path);
    auto parsed = telemetry::json::read_json(output);
    EXPECT_TRUE(parsed.has_value()) << output;
    std::vector<SchemaVerdict> verdicts;
    if (!parsed) {
        return verdicts;
    }
    for (const auto& v : *parsed) {
        SchemaVerdict verdict;
        verdict.schema_valid = v["schema_valid"].get<bool>();
        verdict.errors = v["errors"].get<std::string>();
        for (const auto& a : v["accepted"]) {
            verdict.accepted.push_back(a.get<bool>());
        }
        verdicts.push_back(std::move(verdict));
    }
    return verdicts;
}

}  // namespace kelvanor::application::testing
