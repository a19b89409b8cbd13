/*
 * Checks how a batch of telemetry queries is read from JSON: one required list, given by key or by
 * position, whose elements are not inspected. One table of cases drives both the reader test and
 * the schema test, so a change to a case reaches both. A repeated key needs a parse of its own and
 * is tested apart.
 */
#include "kelvanor-application/records/worker/telemetry_batch.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "records/record_table.hpp"
#include "telemetry-lib/util/json_reader.hpp"

namespace kelvanor::application::records::worker {
namespace {

using namespace kelvanor::application::testing;

// The queries pass through unread: the batch reads each one as a query.
const std::vector<RecordCase>& batch_cases() {
    // Built on first use and then shared by both tests. The list holding the number 3 and a text
    // reads, which shows that an element need not even be an object at this stage.
    static const std::vector<RecordCase> cases = {
        reads(R"({"queries": []})", R"({"queries":[]})"),
        reads(R"({"queries": [{"query": "raw"}, 3, "x"]})",
              R"({"queries":[{"query":"raw"},3,"x"]})"),
        reads(R"([[{"query": "laps"}]])", R"({"queries":[{"query":"laps"}]})"),
        fails(R"({})", "missing field `queries`"),
        fails(R"({"queries": {}})", "invalid type: map, expected a sequence"),
        fails(R"({"queries": [], "math": []})", "unknown field `math`, expected `queries`"),
        fails(R"([])", "invalid length 0, expected struct Batch with 1 element"),
        fails(R"([[], []])", "invalid length 2, expected fewer elements in array"),
    };
    return cases;
}

TEST(TelemetryBatchRecord, ReadsItsQueriesAsTheyAreAndRefusesEverythingElse) {
    expect_record_cases<Record<Batch>>(batch_cases());
}

// Arguments parsed as the IPC layer parses them keep a repeated key.
TEST(TelemetryBatchRecord, ARepeatedQueriesKeyIsRefused) {
    // Both options are needed: the parser must neither refuse the second key nor fold it into the
    // first, or the record reader would have no repetition to report.
    auto value = kelvanor::telemetry::json::read_json(
        R"({"queries": [], "queries": []})",
        {.refuse_duplicate_keys = false, .keep_duplicate_keys = true});
    ASSERT_TRUE(value);
    const auto read = read_value<Record<Batch>>(Json(*value));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "duplicate field `queries`");
}

TEST(TelemetryBatchRecord, SchemaAgreesWithTheReader) {
    // Uses the reader's own cases, so a text that the schema and the reader judge differently is
    // found without a second table.
    expect_schema_verdicts({probe<Record<Batch>>(batch_cases())});
}

}  // namespace
}  // namespace kelvanor::application::records::worker
