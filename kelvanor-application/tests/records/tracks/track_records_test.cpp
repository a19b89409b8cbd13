/*
 * Checks how a track choice is read and written, where `kind` selects a file, an inline definition
 * or no track. One table of inputs and expected results serves both tests, the first for the
 * reader and writer, the second for the schema.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/records/tracks/track_records.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::tracks {
namespace {

using namespace kelvanor::application::testing;

// `kind` may stand anywhere in an object but comes first in an array, and lengths are counted
// after it, so ["none",1] has length 1. Extra keys are dropped for `none` but refused for
// `definition`. Points read as [lat, lon] or as an object and are written as an object. Reading
// checks types, not ranges: a latitude of 120 is kept, while "48" as text is refused.
const std::vector<RecordCase>& choice_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"kind":"none"})", R"({"kind":"none"})"),
        reads(R"({"path":"/x","kind":"none"})", R"({"kind":"none"})",
              "the schema of a variant without data refuses its other keys"),
        reads(R"(["none"])", R"({"kind":"none"})"),
        reads(R"(["file","/t.ktrck","abc"])",
              R"({"kind":"file","path":"/t.ktrck","file_revision":"abc"})"),
        reads(
            R"({"kind":"definition","track":{"name":"T","finish_point":[48,2],"points":[],"sectors":[{"start_point":{"lat":120,"lon":0}}]}})",
            R"({"kind":"definition","track":{"name":"T","finish_point":{"lat":48.0,"lon":2.0},"points":[],"sectors":[{"name":null,"start_point":{"lat":120.0,"lon":0.0}}]}})",
            positional_form),
        fails(R"(["none",1])", "invalid length 1, expected 0 elements in sequence"),
        fails(R"({"kind":"file","path":"/t.ktrck"})", "missing field `file_revision`"),
        fails(R"({"kind":"File","path":"/t","file_revision":"r"})",
              "unknown variant `File`, expected one of `file`, `definition`, `none`"),
        fails(R"({"path":"/t"})", "missing field `kind`"),
        fails("[]", "missing field `kind`"),
        fails(R"("none")", "invalid type: string \"none\", expected internally tagged enum Choice"),
        fails(
            R"({"kind":"definition","track":{"name":"T","finish_point":[0,0],"points":[],"sectors":[]},"x":1})",
            "unknown field `x`, expected `track`"),
        fails(
            R"({"kind":"definition","track":{"name":"T","finish_point":{"lat":"48","lon":0},"points":[],"sectors":[]}})",
            R"(invalid type: string "48", expected f64)"),
        fails(
            R"({"kind":"definition","track":{"name":"T","finish_point":{"lat":1,"lon":0,"alt":3},"points":[],"sectors":[]}})",
            "unknown field `alt`, expected `lat` or `lon`"),
        fails(
            R"({"kind":"definition","track":{"name":"T","finish_point":[0,0],"points":[{"lat":1,"lon":0,"alt":3}],"sectors":[]}})",
            "unknown field `alt`, expected `lat` or `lon`"),
        fails(R"({"kind":"definition","track":["T",[0,0],[]]})",
              "invalid length 3, expected struct Definition with 4 elements"),
    };
    return cases;
}

TEST(TrackRecords, TrackChoicesReadEachOfTheirForms) {
    expect_record_cases<TaggedEnum<Choice>>(choice_cases());
}

// The table includes a case the reader takes and the schema refuses, `none` with a `path` key
// beside it. Its note states that difference, so it should stay with the case.
TEST(TrackRecords, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts({probe<TaggedEnum<Choice>>(choice_cases())});
}

}  // namespace
}  // namespace kelvanor::application::records::tracks
