#include "telemetry-lib/recorded/recorded_header_json.hpp"

#include <gtest/gtest.h>

#include "recorded/recorded_fixture.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"

namespace kelvanor::telemetry {
namespace {

using json::Json;
using testing::rich_file;
using testing::test_identity;

TEST(RecordedHeaderJson, ReadsBackWhatTheWriterWrites) {
    const TelemetryFile file = rich_file(40, 3);
    auto snapshot = RecordedSnapshot::capture(file.storage(), test_identity);
    ASSERT_TRUE(snapshot) << snapshot.error();
    RecordedHeader header = snapshot->header();
    header.publication_generation = 7;
    header.configuration = RecordedConfiguration{.assignments = {},
                                                 .requires_import_units = true,
                                                 .time_unit = TimeUnit::Milliseconds,
                                                 .channel_units = {}};
    auto read = recorded_header_from_json(recorded_header_to_json(header));
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, header);
}

TEST(RecordedHeaderJson, NamesWhatIsMissingAndIgnoresWhatItDoesNotKnow) {
    const TelemetryFile file = rich_file(10, 0);
    const Json written =
        recorded_header_to_json(RecordedSnapshot::capture(file.storage(), test_identity)->header());
    Json extra = written;
    extra["projection_source_records"] = 12;
    extra.erase("publication_generation");
    auto lenient = recorded_header_from_json(extra);
    ASSERT_TRUE(lenient) << lenient.error().message;
    EXPECT_EQ(lenient->publication_generation, 0u);
    for (const char* key : {"format", "stream", "rows", "events", "source", "revision"}) {
        Json missing = written;
        missing.erase(key);
        auto refused = recorded_header_from_json(missing);
        ASSERT_FALSE(refused) << key;
        EXPECT_EQ(refused.error().message, std::string("missing field `") + key + "`");
    }
    Json negative = written;
    negative["rows"] = -1;
    EXPECT_FALSE(recorded_header_from_json(negative));
    EXPECT_FALSE(recorded_header_from_json(Json::array()));
}

}  // namespace
}  // namespace kelvanor::telemetry
