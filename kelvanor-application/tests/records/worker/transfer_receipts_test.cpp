/*
 * Runs tables of JSON texts through the readers of three receipt records and checks either the
 * text written back or the exact refusal. The lap-prefix rows live in a function because both
 * tests use them, first against the reader and then against the schema.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/records/worker/transfer_receipts.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::worker {
namespace {

using namespace kelvanor::application::testing;

// A missing `confirmed_prefix` is written as null, and an array fills the fields by position:
// [10,"ab",3,2] puts 2 into `confirmed_prefix`.
const std::vector<RecordCase>& prefix_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"bytes":10,"sha256":"ab","laps":3})",
              R"({"bytes":10,"sha256":"ab","laps":3,"confirmed_prefix":null})"),
        reads(R"([10,"ab",3,2])", R"({"bytes":10,"sha256":"ab","laps":3,"confirmed_prefix":2})"),
        fails(R"({"bytes":10,"sha256":"ab","laps":3,"hash":"x"})",
              "unknown field `hash`, expected one of `bytes`, `sha256`, `laps`, "
              "`confirmed_prefix`"),
        fails(R"({"bytes":-1,"sha256":"ab","laps":3})",
              "invalid value: integer `-1`, expected usize"),
    };
    return cases;
}

// The same extra key `hash` is refused by the prefix receipt but dropped by the counts receipt, so
// strictness belongs to each record.
TEST(TransferReceipts, ReceiptsReadTheirKeysAndRefuseOrSkipOthers) {
    expect_record_cases<Record<LapPrefixReceipt>>(prefix_cases());
    expect_record_cases<Record<LapCountsReceipt>>(
        {reads(R"({"bytes":1,"sha256":"c","lap_counts":[2,0],"hash":"x"})",
               R"({"bytes":1,"sha256":"c","lap_counts":[2,0]})"),
         fails(R"({"bytes":1,"sha256":"c"})", "missing field `lap_counts`")});
    expect_record_cases<Record<InputReceipt>>(
        {reads(R"([5,"d"])", R"({"bytes":5,"sha256":"d"})"),
         fails(R"({"bytes":5,"sha256":"d","laps":1})",
               "unknown field `laps`, expected `bytes` or `sha256`")});
}

TEST(TransferReceipts, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts({probe<Record<LapPrefixReceipt>>(prefix_cases())});
}

}  // namespace
}  // namespace kelvanor::application::records::worker
