/*
 * Checks the lookups that turn a JSON key into the index of its field, and then that reading a lap
 * summary matches keys in the same strict way. A lookup gives no index for a key it does not know.
 * The expected numbers are positions, so inserting or moving a field changes them.
 */
#include "kelvanor-application/records/cloud_catalog/cloud_record_keys.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"
#include "kelvanor-application/records/cloud_transfers/problem_records.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::cloud_catalog {
namespace {

using namespace kelvanor::application::testing;

TEST(CloudRecordKeys, KeysSelectTheirFieldsExactlyAndNothingElse) {
    EXPECT_EQ(problem_field("type"), 0u);
    EXPECT_EQ(problem_field("requestId"), 5u);
    EXPECT_EQ(problem_field("retryAfterSeconds"), 7u);
    // Matching is by exact spelling and case, so near misses of requestId and an empty key select
    // nothing.
    for (const auto* other : {"requestid", "request_id", "RequestId", ""}) {
        EXPECT_FALSE(problem_field(other).has_value()) << other;
    }
    EXPECT_EQ(job_summary_field("state"), 2u);
    EXPECT_EQ(job_summary_field("updatedAt"), 8u);
    EXPECT_FALSE(job_summary_field("progress").has_value());
    EXPECT_EQ(lap_summary_field("state"), 5u);
    EXPECT_EQ(lap_summary_field("access"), 13u);
    EXPECT_FALSE(lap_summary_field("lapTimeMS").has_value());
    EXPECT_EQ(track_ref_field("timezone"), 5u);
    for (auto field : {track_ref_field("id"), job_summary_field("id"), lap_summary_field("id")}) {
        EXPECT_EQ(field, 0u);
    }
}

TEST(CloudRecordKeys, TheProblemKeysAreTheDeclaredProblemsFieldsInOrder) {
    // Walks the keys declared by the record itself, so a key added or moved there without the same
    // change in problem_field fails here.
    const auto& keys = cloud_transfers::Problem::spec().keys;
    for (std::size_t index = 0; index < keys.size(); ++index)
        EXPECT_EQ(problem_field(keys[index]), index) << keys[index];
}

TEST(CloudRecordKeys, AMisspelledKeyIsSkippedAndOrderDoesNotMatter) {
    // Holds the members both inputs share and closes the object, so the two openings below end
    // with a comma.
    const std::string tail =
        R"("state":"ready","createdAt":"a","updatedAt":"b","access":{"tier":"t"}})";
    const auto misspelled = read_value<Record<LapSummary>>(parse_input(
        R"({"lapTimeMS":9,"id":"l","organization":{"id":"o","name":"T"},"name":"L","recordedAt":"r",)" +
        tail));
    ASSERT_TRUE(misspelled.has_value()) << misspelled.error();
    // lapTimeMS differs from the real key in one capital. It is skipped like any unknown member,
    // so the read succeeds and the optional time stays empty.
    EXPECT_FALSE(misspelled->lap_time_ms.has_value());
    const auto reordered = read_value<Record<LapSummary>>(parse_input(
        R"({"name":"L","recordedAt":"r","id":"l","organization":{"id":"o","name":"T"},"lapTimeMs":9,)" +
        tail));
    ASSERT_TRUE(reordered.has_value()) << reordered.error();
    // With the right spelling the value arrives even though `id` no longer comes first.
    EXPECT_EQ(reordered->lap_time_ms, 9u);
}

}  // namespace
}  // namespace kelvanor::application::records::cloud_catalog
