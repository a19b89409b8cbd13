// A lap table's saved metric column: the defaults of absent keys, the empty aggregation list
// that differs from an absent one, nulls, unknown keys and the positional form.

#include <gtest/gtest.h>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::widgets {
namespace {

using namespace kelvanor::application::testing;

// Leaves out display_unit_override and gives whole numbers; channel_out below is the same trace as
// written, with the override as null and 0 as 0.0.
const std::string channel_in =
    R"({"id":$1,"channel":{"Base":"Speed"},"fill_opacity":0,"smoothness":0,"line_style":"Solid","show_value":false})";
const std::string channel_out =
    R"({"id":$1,"channel":{"Base":"Speed"},"display_unit_override":null,"fill_opacity":0.0,"smoothness":0.0,"line_style":"Solid","show_value":false})";

// An absent aggregations key gives ["current"], while an empty list stays empty, null is refused
// and a repeated max is kept twice. For name and better, null counts as absent and is not written.
// The output keeps its own key order whatever the order of the input. In an array the places start
// with channel and name; the places after them take defaults, but [] fails at place 0 because the
// channel has none.
const std::vector<RecordCase>& metric_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"channel":)" + channel_in + "}",
              R"({"channel":)" + channel_out + R"(,"aggregations":["current"]})"),
        reads(R"({"channel":)" + channel_in + R"(,"aggregations":[]})",
              R"({"channel":)" + channel_out + R"(,"aggregations":[]})"),
        reads(R"({"channel":)" + channel_in + R"(,"name":null,"better":null,"extra":[1,2]})",
              R"({"channel":)" + channel_out + R"(,"aggregations":["current"]})"),
        reads(R"({"better":"higher","aggregations":["max","max"],"name":"Top","channel":)" +
                  channel_in + "}",
              R"({"channel":)" + channel_out +
                  R"(,"name":"Top","aggregations":["max","max"],"better":"higher"})"),
        fails(R"({"channel":)" + channel_in + R"(,"aggregations":null})",
              "invalid type: null, expected a sequence"),
        fails(R"({"name":"a"})", "missing field `channel`"),
        fails(R"({"channel":)" + channel_in + R"(,"name":3})",
              "invalid type: integer `3`, expected a string"),
        fails("[]", "invalid length 0, expected struct PersistedTableMetric with 4 elements",
              positional_form),
        reads("[" + channel_in + R"(,"Lap"])",
              R"({"channel":)" + channel_out + R"(,"name":"Lap","aggregations":["current"]})",
              positional_form),
    };
    return cases;
}

TEST(PersistedTableMetricRecord, ReadsAndRefusesAsTheSavedColumnFormSays) {
    expect_record_cases<Record<PersistedTableMetric>>(metric_cases());
}

}  // namespace
}  // namespace kelvanor::application::records::widgets
