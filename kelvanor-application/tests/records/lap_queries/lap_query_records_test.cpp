/*
 * Checks how lap queries are read from JSON and written back, and that their published schemas
 * judge the same inputs alike. Tables of cases feed two tests, one for the reader and writer and
 * one for the schemas. Most tables also cover the positional form, an array holding the fields in
 * declared order, which is written back as an object with keys. The later tables build on the
 * earlier types: a referenced query holds a reference source and a tagged selection, and a
 * combined optimal holds outings.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/records/lap_queries/lap_references.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::lap_queries {
namespace {

using namespace kelvanor::application::testing;

// The modules and settings a preview carries to the worker are filled in by the program; the
// published schema leaves them out.
constexpr const char* program_filled = "modules and settings are the program's own";

// Giving predefined together with system matches neither shape, so no preference between the two
// is applied. The array is refused too, although the records below do accept arrays.
const std::vector<RecordCase>& channel_selection_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"predefined": "speed"})", R"({"predefined":"speed"})"),
        reads(R"({"system": "Logger", "name": "Brake Front"})",
              R"({"system":"Logger","name":"Brake Front"})"),
        fails(R"({"system": "Logger"})",
              "data did not match any variant of untagged enum ChannelSelection"),
        fails(R"({"predefined": "speed", "system": "Logger"})",
              "data did not match any variant of untagged enum ChannelSelection"),
        fails(R"(["Logger", "Brake Front"])",
              "data did not match any variant of untagged enum ChannelSelection"),
    };
    return cases;
}

// In [[$2], $1] the inner array is laps and the second element is reference. Too few and too many
// elements give different messages: one element is measured against the 2 fields, three are
// reported as surplus. The id "x" fails on its length of 1.
const std::vector<RecordCase>& comparison_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"laps": [], "reference": $1})", R"({"laps":[],"reference":$1})"),
        reads(R"([[$2], $1])", R"({"laps":[$2],"reference":$1})"),
        fails(R"([[$2]])", "invalid length 1, expected struct Comparison with 2 elements"),
        fails(R"([[$2], $1, 3])", "invalid length 3, expected fewer elements in array"),
        fails(R"({"laps": [], "reference": $1, "axis": "time"})",
              "unknown field `axis`, expected `laps` or `reference`"),
        fails(R"({"laps": ["x"], "reference": $1})", "UUID parsing failed: invalid length: found 1",
              uuid_text),
    };
    return cases;
}

// In [[$1]] the outer array is the record and the inner one its laps field, so the brackets are
// not redundant.
const std::vector<RecordCase>& optimal_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"laps": [$1, $2]})", R"({"laps":[$1,$2]})"),
        reads(R"([[$1]])", R"({"laps":[$1]})"),
        fails(R"({"laps": [$1], "reference": $2})", "unknown field `reference`, expected `laps`"),
        fails("{}", "missing field `laps`"),
    };
    return cases;
}

// The positional form has six slots and reference keeps its own. Leaving it out of [[$1], [],
// "distance", 1, 2] moves the empty channel list into that slot, so the error is about a UUID and
// not about the length. An input with offset -1 and no axis reports the offset, because values are
// checked as they are read and absent fields only afterwards.
const std::vector<RecordCase>& channels_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"laps": [$1], "channels": [{"predefined": "throttle"}], "axis": "track_distance", "offset": 0, "limit": 10})",
            R"({"laps":[$1],"reference":null,"channels":[{"predefined":"throttle"}],"axis":"track_distance","offset":0,"limit":10})"),
        reads(
            R"([[$1], $2, [], "distance", 1, 2])",
            R"({"laps":[$1],"reference":$2,"channels":[],"axis":"distance","offset":1,"limit":2})"),
        reads(R"({"laps": [], "channels": [], "axis": {"time": null}, "offset": 0, "limit": 1})",
              R"({"laps":[],"reference":null,"channels":[],"axis":"time","offset":0,"limit":1})",
              unit_object_form),
        fails(R"([[$1], [], "distance", 1, 2])",
              "invalid type: sequence, expected a formatted UUID string"),
        fails(
            R"({"laps": [], "channels": [], "axis": "time", "offset": 0, "limit": 1, "selection": 1})",
            "unknown field `selection`, expected one of `laps`, `reference`, `channels`, `axis`, "
            "`offset`, `limit`"),
        fails(R"({"laps": [], "channels": [], "axis": "time", "offset": 0, "limit": 100.0})",
              "invalid type: floating point `100.0`, expected usize", whole_float),
        fails(R"({"laps": [], "channels": [], "axis": "Time", "offset": 0, "limit": 1})",
              "unknown variant `Time`, expected one of `time`, `distance`, `track_distance`"),
        fails(R"({"laps": [], "channels": [], "offset": -1, "limit": 1})",
              "invalid value: integer `-1`, expected usize"),
        fails(R"({"laps": [], "channels": [], "offset": 0, "limit": 1})", "missing field `axis`"),
    };
    return cases;
}

// Reference is the fifth and last element, and the positional form needs it even when it is null:
// the same array without the final null has length 4 and is refused.
const std::vector<RecordCase>& optimal_samples_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"([[], "time", 0, 5, null])",
              R"({"channels":[],"axis":"time","offset":0,"limit":5,"reference":null})"),
        fails(R"([[], "time", 0, 5])",
              "invalid length 4, expected struct OptimalSamples with 5 elements"),
        reads(R"({"channels": [], "axis": "distance", "offset": 0, "limit": 5, "reference": $1})",
              R"({"channels":[],"axis":"distance","offset":0,"limit":5,"reference":$1})"),
    };
    return cases;
}

// The tag is the query key of an object or the first element of an array, and it is not counted in
// the lengths. ["channels", [$1], [], "time", 0] has five elements, so 4 remain for the 5 fields;
// with two more elements 6 remain. The channels variant has no reference, which a referenced query
// holds beside its selection. In the preview case the sources given as b, a are written as a, b,
// and the absent lap becomes null.
const std::vector<RecordCase>& referenced_selection_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"query": "channels", "laps": [$1], "channels": [], "axis": "time", "offset": 0, "limit": 2})",
            R"({"query":"channels","laps":[$1],"channels":[],"axis":"time","offset":0,"limit":2})"),
        reads(
            R"(["channels", [$1], [], "time", 0, 2])",
            R"({"query":"channels","laps":[$1],"channels":[],"axis":"time","offset":0,"limit":2})"),
        fails(R"(["channels", [$1], [], "time", 0])",
              "invalid length 4, expected struct variant ReferencedSelection::Channels with 5 "
              "elements"),
        fails(R"(["channels", [$1], [], "time", 0, 2, 3])",
              "invalid length 6, expected 5 elements in sequence"),
        fails(
            R"({"query": "channels", "laps": [], "channels": [], "axis": "time", "offset": 0, "limit": 2, "reference": $1})",
            "unknown field `reference`, expected one of `laps`, `channels`, `axis`, `offset`, "
            "`limit`"),
        reads(R"({"query": "compare", "laps": [$1]})", R"({"query":"compare","laps":[$1]})"),
        // A preview binds its inputs explicitly; module sources are published with it.
        fails(R"({"query": "preview", "script": "return 1", "max_points": 10})",
              "missing field `overrides`"),
        reads(
            R"({"query": "preview", "script": "s", "max_points": 1, "overrides": {}, "modules": {"sources": {"b": "2", "a": "1"}}})",
            R"({"query":"preview","script":"s","modules":{"sources":{"a":"1","b":"2"}},"lap":null,"overrides":{},"max_points":1})",
            program_filled),
        fails(R"({"laps": []})", "missing field `query`"),
        fails(R"({"query": "raw"})",
              "unknown variant `raw`, expected one of `channels`, `compare`, `preview`"),
        fails("3",
              "invalid type: integer `3`, expected internally tagged enum ReferencedSelection"),
    };
    return cases;
}

// A snapshot may be left out of an object but not out of an array, where [$1, $2] is simply one
// element short. The id "nope" is refused for its length of 4.
const std::vector<RecordCase>& reference_source_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"source": $1, "lap": $2})", R"({"source":$1,"snapshot":null,"lap":$2})"),
        reads(R"([$1, null, $2])", R"({"source":$1,"snapshot":null,"lap":$2})"),
        fails(R"([$1, $2])", "invalid length 2, expected struct ReferenceSource with 3 elements"),
        fails(R"({"source": $1, "lap": "nope"})", "UUID parsing failed: invalid length: found 4",
              uuid_text),
    };
    return cases;
}

// As with a reference source, the positional form needs the null snapshot to hold its place, so
// that the lap list is the third element.
const std::vector<RecordCase>& outing_laps_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"source": $1, "laps": [$2]})", R"({"source":$1,"snapshot":null,"laps":[$2]})"),
        reads(R"([$1, null, [$2]])", R"({"source":$1,"snapshot":null,"laps":[$2]})"),
        fails(R"([$1, null])", "invalid length 2, expected struct OutingLaps with 3 elements"),
        fails(R"({"source": $1, "laps": [], "limit": 1})",
              "unknown field `limit`, expected one of `source`, `snapshot`, `laps`"),
    };
    return cases;
}

// Holds no $ marks, so it can be embedded in the queries below without clashing with the ids they
// number themselves.
const std::string referenced_channels =
    R"({"query": "channels", "laps": [], "channels": [], "axis": "time", "offset": 0, "limit": 1})";

// The first array has four elements for a record of 5 fields and still reads, because math comes
// last and is filled with an empty list. Dropping the selection as well leaves 3 elements, which
// is refused. The reference is itself given as an array and is written back with keys.
const std::vector<RecordCase>& referenced_query_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"([$1, null, [$2, null, $3], )" + referenced_channels + "]",
            R"({"source":$1,"snapshot":null,"reference":{"source":$2,"snapshot":null,"lap":$3},)"
            R"("selection":{"query":"channels","laps":[],"channels":[],"axis":"time","offset":0,"limit":1},"math":[]})"),
        fails(R"([$1, null, [$2, null, $3]])",
              "invalid length 3, expected struct ReferencedQuery with 5 elements"),
        fails(R"({"source": $1, "selection": )" + referenced_channels + "}",
              "missing field `reference`"),
        fails(R"({"selection": )" + referenced_channels + "}", "missing field `source`"),
    };
    return cases;
}

// The same lack of outings is reported differently by form: {} is missing a field, while [] has an
// invalid length of 0.
const std::vector<RecordCase>& combined_optimal_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"outings": []})", R"({"outings":[]})"),
        fails("{}", "missing field `outings`"),
        fails(R"({"outings": [], "laps": []})", "unknown field `laps`, expected `outings`"),
        fails("[]", "invalid length 0, expected struct CombinedOptimal with 1 element"),
    };
    return cases;
}

// An outing given as an array inside a keyed object is also written back with keys. In the second
// case both the outing and the empty selection are faulty, and the error is the outing's, which
// comes first in the input. An absent reference in the selection is written as null, unlike in the
// positional form of the same type.
const std::vector<RecordCase>& combined_optimal_channels_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"outings": [[$1, null, []]], "selection": {"channels": [], "axis": "time", "offset": 0, "limit": 1}})",
            R"({"outings":[{"source":$1,"snapshot":null,"laps":[]}],"selection":{"channels":[],"axis":"time","offset":0,"limit":1,"reference":null}})",
            positional_form),
        fails(R"({"outings": [{"source": $1, "laps": [], "limit": 1}], "selection": {}})",
              "unknown field `limit`, expected one of `source`, `snapshot`, `laps`"),
        fails(R"({"outings": []})", "missing field `selection`"),
    };
    return cases;
}

// The referenced selection goes through TaggedEnum because its query tag picks the variant,
// whereas the channel choice is UntaggedEnum and is picked by shape.
TEST(LapQueryRecordsTest, ReadAndWriteByTheirTables) {
    expect_record_cases<UntaggedEnum<ChannelSelection>>(channel_selection_cases());
    expect_record_cases<Record<Comparison>>(comparison_cases());
    expect_record_cases<Record<Optimal>>(optimal_cases());
    expect_record_cases<Record<Channels>>(channels_cases());
    expect_record_cases<Record<OptimalSamples>>(optimal_samples_cases());
    expect_record_cases<TaggedEnum<ReferencedSelection>>(referenced_selection_cases());
    expect_record_cases<Record<ReferenceSource>>(reference_source_cases());
    expect_record_cases<Record<OutingLaps>>(outing_laps_cases());
    expect_record_cases<Record<ReferencedQuery>>(referenced_query_cases());
    expect_record_cases<Record<CombinedOptimal>>(combined_optimal_cases());
    expect_record_cases<Record<CombinedOptimalChannels>>(combined_optimal_channels_cases());
}

// Each table is paired with the same codec kind as in the test above. A table left out here would
// still be read and written, but its schema would go unchecked.
TEST(LapQueryRecordsTest, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts({
        probe<UntaggedEnum<ChannelSelection>>(channel_selection_cases()),
        probe<Record<Comparison>>(comparison_cases()),
        probe<Record<Optimal>>(optimal_cases()),
        probe<Record<Channels>>(channels_cases()),
        probe<Record<OptimalSamples>>(optimal_samples_cases()),
        probe<TaggedEnum<ReferencedSelection>>(referenced_selection_cases()),
        probe<Record<ReferenceSource>>(reference_source_cases()),
        probe<Record<OutingLaps>>(outing_laps_cases()),
        probe<Record<ReferencedQuery>>(referenced_query_cases()),
        probe<Record<CombinedOptimal>>(combined_optimal_cases()),
        probe<Record<CombinedOptimalChannels>>(combined_optimal_channels_cases()),
    });
}

}  // namespace
}  // namespace kelvanor::application::records::lap_queries
