/*
 * Checks the defaults, written form and refusals of the labeled channel history record, then
 * compares the schema's verdicts on a smaller set of the same cases.
 */
#include "kelvanor-application/records/channels/import_mapping_records.hpp"

#include <gtest/gtest.h>

#include "records/record_table.hpp"

namespace kelvanor::application::records::channels {
namespace {

using namespace kelvanor::application::testing;

// The remembered choices default to none; the last time unit may be null but
// keeps its place in the positional form.
TEST(ImportMappingRecords, TheChannelHistoryDefaultsItsChoicesAndKeepsThePlaceOfItsTimeUnit) {
    // Leaving `choices` out gives an empty list, but an explicit null is refused because it is not
    // a sequence; the time unit accepts both. An unknown member such as `recent` is skipped and
    // not written back.
    expect_record_cases<Record<LabeledChannelHistory>>({
        reads("{}", R"({"choices":[],"pi_xls_time_unit":null})"),
        reads(R"({"pi_xls_time_unit":"Seconds","recent":[1]})",
              R"({"choices":[],"pi_xls_time_unit":"Seconds"})"),
        reads(R"([[],null])", R"({"choices":[],"pi_xls_time_unit":null})", positional_form),
        fails("[[]]", "invalid length 1, expected struct LabeledChannelHistory with 2 elements"),
        fails(R"({"pi_xls_time_unit":"Hours"})",
              "unknown variant `Hours`, expected one of `Microseconds`, `Milliseconds`, "
              "`Seconds`, `Minutes`"),
        fails(R"({"choices":null})", "invalid type: null, expected a sequence"),
    });
    // This list repeats one accepted and two refused cases by hand, so a change to one of them
    // above has to be made here as well.
    expect_schema_verdicts({probe<Record<LabeledChannelHistory>>({
        reads("{}", R"({"choices":[],"pi_xls_time_unit":null})"),
        fails("[[]]", "invalid length 1, expected struct LabeledChannelHistory with 2 elements"),
        fails(R"({"pi_xls_time_unit":"Hours"})",
              "unknown variant `Hours`, expected one of `Microseconds`, `Milliseconds`, "
              "`Seconds`, `Minutes`"),
    })});
}

}  // namespace
}  // namespace kelvanor::application::records::channels
