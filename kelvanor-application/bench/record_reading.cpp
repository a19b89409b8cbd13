// Reading a typical telemetry query argument (a raw query of ten channels with
// one math channel) from its parsed value and from its text, and generating
// every operation's argument and result documents as start-up does.
#include <benchmark/benchmark.h>

#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/telemetry/query_arguments.hpp"
#include "kelvanor-application/records/workspace/page_settings.hpp"
#include "telemetry-lib/util/json_reader.hpp"

namespace {

using namespace kelvanor::application;

std::string raw_query_text() {
    std::string text =
        R"({"source":"6f1c2a4e-8b3d-4f5a-9c7e-1d2b3c4d5e6f",)"
        R"("snapshot":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","offset":0,"limit":2000,"channels":[)";
    const char* names[] = {
        "Speed", "Throttle",  "Brake Pressure Front", "Steering Angle",  "RPM",
        "Gear",  "Lateral G", "Longitudinal G",       "Oil Temperature", "Combined G"};
    for (int i = 0; i < 10; ++i) {
        text += std::string(i ? "," : "") + R"({"system":")" + (i == 9 ? "math" : "Logger") +
                R"(","name":")" + names[i] + R"("})";
    }
    text +=
        R"(],"math":[{"name":"Combined G","script":"math/combined_g.luau","arguments":{"scale":1}}]})";
    return text;
}

void ReadRawArgumentsFromValue(benchmark::State& state) {
    const Json value = *kelvanor::telemetry::json::read_json(raw_query_text());
    for (auto _ : state) {
        auto read = read_value<Record<records::telemetry::RawArguments>>(value);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(ReadRawArgumentsFromValue);

void ParseAndReadRawArguments(benchmark::State& state) {
    const std::string text = raw_query_text();
    for (auto _ : state) {
        auto value = kelvanor::telemetry::json::read_json(text);
        auto read = read_value<Record<records::telemetry::RawArguments>>(*value);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(ParseAndReadRawArguments);

void GenerateEveryRootDocument(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t members = 0;
        for (const auto& root : operation_schema_roots()) {
            members += root_schema_document(root.arguments).size();
            members += root_schema_document(root.result).size();
        }
        members += workspace_setting_descriptors().size();
        benchmark::DoNotOptimize(members);
    }
}
BENCHMARK(GenerateEveryRootDocument)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
