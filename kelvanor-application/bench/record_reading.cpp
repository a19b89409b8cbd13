// Reading a typical telemetry query argument (a raw query of ten channels with
// one math channel) from its parsed value and from its text, reading a batch of
// twenty mixed queries, and generating every operation's argument and result
// documents as start-up does.
#include <benchmark/benchmark.h>

#include "kelvanor-application/records/channels/channel_records.hpp"
#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/pages/persisted_page_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/telemetry/batch_arguments.hpp"
#include "kelvanor-application/records/telemetry/query_arguments.hpp"
#include "kelvanor-application/records/workspace/page_settings.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"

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

// Reading consumes the value, so each read is given a fresh copy, made outside the timing.
void ReadRawArgumentsFromValue(benchmark::State& state) {
    const Json value = *kelvanor::telemetry::json::read_json(raw_query_text());
    for (auto _ : state) {
        state.PauseTiming();
        Json given = value;
        state.ResumeTiming();
        auto read = read_value<Record<records::telemetry::RawArguments>>(std::move(given));
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(ReadRawArgumentsFromValue);

void ParseAndReadRawArguments(benchmark::State& state) {
    const std::string text = raw_query_text();
    for (auto _ : state) {
        auto value = kelvanor::telemetry::json::read_json(text);
        auto read = read_value<Record<records::telemetry::RawArguments>>(std::move(*value));
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(ParseAndReadRawArguments);

// Twenty queries of one outing as a dashboard asks for them: plots, raw pages,
// resampled grids, lap lists, event windows, aggregates and lap channels, each
// naming a few channels, with one math channel shared by the batch.
std::string batch_query_text() {
    const std::string source = R"("source":"6f1c2a4e-8b3d-4f5a-9c7e-1d2b3c4d5e6f",)";
    const std::string channels =
        R"("channels":[{"system":"Logger","name":"Speed"},{"system":"Logger","name":"Throttle"},)"
        R"({"system":"Logger","name":"Brake Pressure Front"},{"system":"math","name":"Combined G"}])";
    const std::string lap = R"("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d")";
    const std::string selections[] = {
        R"({"query":"plot","offset":0,"count":40000,"max_points":1200,)" + channels + "}",
        R"({"query":"raw","offset":0,"limit":2000,)" + channels + "}",
        R"({"query":"resampled","start":0,"step":0.05,"count":2000,"interpolation":"linear",)" +
            channels + "}",
        R"({"query":"laps","offset":0,"limit":100,"sectors":true})",
        R"({"query":"events","start":0,"end":600,"offset":0,"limit":50,"filters":[{"types":[],"text":"pit"}]})",
        R"({"query":"aggregate","offset":0,"count":40000,)" + channels +
            R"(,"aggregations":["min","max","mean"]})",
        R"({"query":"lap_channels","selection":{"laps":[)" + lap + R"(],)" + channels +
            R"(,"axis":"distance","offset":0,"limit":4000}})",
        R"({"query":"compare_laps","selection":{"laps":[)" + lap + R"(],"reference":)" + lap + "}}",
        R"({"query":"inspect"})",
        R"({"query":"plot","offset":40000,"count":40000,"max_points":1200,)" + channels + "}",
    };
    std::string text = R"({"queries":[)";
    for (int i = 0; i < 20; ++i) {
        text += std::string(i ? "," : "") + "{" + source + R"("snapshot":null,"selection":)" +
                selections[i % 10] + "}";
    }
    text += R"(],"math":[{"name":"Combined G","script":"math/combined_g.luau","arguments":{}}]})";
    return text;
}

void ReadBatchOfTwentyQueries(benchmark::State& state) {
    const Json value = *kelvanor::telemetry::json::read_json(batch_query_text());
    if (!read_value<Record<records::telemetry::BatchArguments>>(Json(value))) {
        state.SkipWithError("the batch does not read");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        Json given = value;
        state.ResumeTiming();
        auto read = read_value<Record<records::telemetry::BatchArguments>>(std::move(given));
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(ReadBatchOfTwentyQueries)->Unit(benchmark::kMicrosecond);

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

// The pages of a saved workspace of 8 pages of 10 plot rows, each row with two
// axes of two traces, as the workspace file holds them: parsed and read, and
// written.
records::pages::WorkspaceLayout workspace_layout() {
    namespace pages = records::pages;
    namespace wd = records::workspace_document;
    const auto channel = read_value<records::channels::Channel>(Json{{"Base", "Speed"}});
    pages::WorkspaceLayout layout;
    for (int p = 0; p < 8; ++p) {
        pages::PersistedTelemetryPage page;
        page.name = "Page " + std::to_string(p);
        for (int r = 0; r < 10; ++r) {
            wd::PersistedTelemetryPlot plot;
            plot.height = 0.1F;
            for (int a = 0; a < 2; ++a) {
                records::plot::PersistedTelemetryPlotAxis axis;
                axis.name = "Axis " + std::to_string(a);
                axis.min_auto = axis.max_auto = true;
                for (int t = 0; t < 2; ++t) {
                    records::plot::PersistedTelemetryPlotChannel trace;
                    trace.channel = *channel;
                    trace.smoothness = 0.25;
                    axis.channels.push_back(trace);
                }
                plot.axes.push_back(axis);
            }
            page.rows.push_back(wd::PersistedTelemetryRow{plot});
        }
        layout.pages.push_back(std::move(page));
    }
    return layout;
}

std::string workspace_layout_text() {
    return kelvanor::telemetry::json::write_json(
        write_value<Record<records::pages::WorkspaceLayout>>(workspace_layout()));
}

void ReadWorkspaceOf8PagesBy10Rows(benchmark::State& state) {
    const std::string text = workspace_layout_text();
    for (auto _ : state) {
        auto read = read_text_value<Record<records::pages::WorkspaceLayout>>(text);
        if (!read || read->pages.size() != 8) {
            state.SkipWithError("the layout did not read");
            return;
        }
        benchmark::DoNotOptimize(read);
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(ReadWorkspaceOf8PagesBy10Rows)->Unit(benchmark::kMicrosecond);

// The same pages written into a value, as a workspace is before it is saved.
void WriteWorkspaceOf8PagesBy10Rows(benchmark::State& state) {
    const auto layout = workspace_layout();
    for (auto _ : state) {
        auto written = write_value<Record<records::pages::WorkspaceLayout>>(layout);
        benchmark::DoNotOptimize(written);
    }
}
BENCHMARK(WriteWorkspaceOf8PagesBy10Rows)->Unit(benchmark::kMicrosecond);

// The parse alone, to tell the reader's share from the JSON reader's.
void ParseWorkspaceOf8PagesBy10Rows(benchmark::State& state) {
    const std::string text = workspace_layout_text();
    for (auto _ : state) {
        auto value = parse_record_text(text);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(ParseWorkspaceOf8PagesBy10Rows)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
