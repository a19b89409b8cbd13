#include "kelvanor-application/telemetry_sources/recorded_source_query.hpp"

#include <gtest/gtest.h>

#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace kelvanor::application {
namespace {

telemetry::TelemetryFile recording() {
    auto file = telemetry::open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) +
                                               "/vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    if (!file) {
        ADD_FAILURE() << file.error().text();
        std::abort();
    }
    return std::move(*file);
}

Json first_channel(const telemetry::TelemetryFile& file) {
    const auto name = file.channels()[0];
    return Json::array({Json{{"system", name.system}, {"name", name.name}}});
}

// Only the five kinds are answered: any other text, a capitalised one
// included, is left to whoever asked.
TEST(RecordedSourceQuery, AnUnknownKindHasNoJob) {
    const auto file = recording();
    for (const char* kind : {"Raw", "resampled", "laps"}) {
        const Json page = {
            {"query", kind}, {"offset", 0}, {"limit", 4}, {"channels", first_channel(file)}};
        auto answered = query_recorded_source(file.storage(), page);
        ASSERT_TRUE(answered) << kind << ": " << answered.error().message;
        EXPECT_FALSE(*answered) << kind;
    }
}

// The window's size is not checked for an export: a million rows pass the
// argument checks and meet only the projection's own bound.
TEST(RecordedSourceQuery, AnExportCountIsLeftToTheProjection) {
    const auto file = recording();
    const Json page = {{"query", "export"},
                       {"offset", 0},
                       {"count", 1'000'000},
                       {"channels", first_channel(file)}};
    auto answered = query_recorded_source(file.storage(), page);
    ASSERT_FALSE(answered);
    EXPECT_EQ(answered.error().message,
              "Use 1–16 channels, 1–100000 rows and at most 200000 values.");
}

// A page may be given as its five values in order; stepping it ends with
// the end mark and then nothing.
TEST(RecordedSourceQuery, APageInArrayFormIsSteppedToItsEnd) {
    const auto file = recording();
    const Json page = Json::array({"raw", 10, 3, nullptr, first_channel(file)});
    auto answered = query_recorded_source(file.storage(), page);
    ASSERT_TRUE(answered) << answered.error().message;
    ASSERT_TRUE(*answered);
    std::size_t chunks = 0;
    for (;;) {
        auto chunk = next_page_chunk(**answered);
        ASSERT_TRUE(chunk) << chunk.error().message;
        if (!*chunk) {
            break;
        }
        ++chunks;
    }
    EXPECT_EQ(chunks, 3u);  // header, rows, end
}

// A channel of a page is named by its system and name; members beside them, its unit say, are
// passed over, while a channel without its name is refused.
TEST(RecordedSourceQuery, AChannelIsNamedBySystemAndNameAlone) {
    const auto file = recording();
    Json channels = first_channel(file);
    channels[0]["unit"] = "km/h";
    const Json page = {{"query", "raw"}, {"offset", 0}, {"limit", 3}, {"channels", channels}};
    auto answered = query_recorded_source(file.storage(), page);
    ASSERT_TRUE(answered) << answered.error().message;
    EXPECT_TRUE(*answered);

    channels[0].erase("name");
    Json nameless = page;
    nameless["channels"] = channels;
    auto refused = query_recorded_source(file.storage(), nameless);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::invalid_arguments);
    EXPECT_EQ(refused.error().message, "missing field `name`");
}

}  // namespace
}  // namespace kelvanor::application
