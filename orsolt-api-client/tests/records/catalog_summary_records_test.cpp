/*
 * Feeds JSON texts to the catalog records, reads them into their types, writes them back and
 * compares the result with an expected text. A row's reader, reread<R>, answers with one string,
 * either the record as JSON or a message beginning "error: ", so acceptance and refusal are
 * checked along the same path. The tests fill local tables of Case rows and pass them one by one
 * to check, which picks exact or prefix comparison from the expected text alone. The access,
 * organization and track fragments are complete written forms, which lets longer texts use them
 * for both input and output.
 */
#include <gtest/gtest.h>

#include "support/record_reread.hpp"

#include <functional>

#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"
#include "kelvanor-application/records/cloud_transfers/problem_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application::records::cloud_catalog {
namespace {

using cloud_transfers::Problem;

using orsolt::api::testing::reread;

// The unnamed namespace keeps this type local to its source, so another test source can define its
// own Case without a clash.
struct Case {
    // Printed with a failure. The expectations sit in check, so many rows share one reported
    // source line and this text tells them apart.
    const char* name;
    // Type-erased so that readers of different records, such as reread<GeoPoint> and
    // reread<Problem>, fit one array. It must be set, because calling an empty std::function
    // throws std::bad_function_call.
    std::function<std::string(const std::string&)> reread;
    std::string text;
    std::string expected;  // the written text, or the start of "error: …"
};

// A written record begins with `{`, so it can't be mistaken for an error. The EXPECT macros don't
// end the test, so later rows still run after a failed one.
void check(const Case& c) {
    const std::string got = c.reread(c.text);
    if (c.expected.starts_with("error: ")) {
        // Compares the beginning alone, so an expectation may stop wherever the rest of the
        // message doesn't matter: "error: invalid type" accepts whatever follows it. got is
        // streamed because EXPECT_TRUE by itself doesn't show the string.
        EXPECT_TRUE(got.starts_with(c.expected)) << c.name << ": " << got;
    } else {
        // Exact, so key order, spacing and number form count: a coordinate written as 7 instead of
        // 7.0 fails. If the read was refused, its message appears here as the actual value.
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// Spells out both empty lists, which a reader would also fill in, because the writer puts them out
// as []. Without them the text couldn't stand in an expected result.
const std::string access = R"({"tier":"viewer","capabilities":[],"sources":[]})";
const std::string organization = R"({"id":"org","name":"Team","logoUrl":null})";
const std::string track = R"({"id":"t","scope":"catalog","catalogId":null,"name":"Ring",)"
                          R"("location":null,"timezone":null})";

// Array forms are positional and can demand more than objects. DeviceRef accepts {"id":"d"} and
// writes name as null, but ["d"] is refused with length 1, the index of the absent name. Problem
// likewise refuses seven elements for want of retryAfterSeconds, which an object may omit.
// ResourceAccess accepts ["owner"], since its two lists default to empty there too.
TEST(SharedCloudRecords, PointsDevicesAndAccessReadByTheirTables) {
    // Whole numbers are taken for a floating member and come back with a fraction, 7 as 7.0,
    // whereas an integer member refuses 1.5. Unknown keys such as alt are skipped, but a known key
    // given twice is an error even when both values are equal. Null isn't the same as absent:
    // capabilities may be left out, yet null for it is refused.
    const Case cases[] = {
        {"point of whole numbers", reread<GeoPoint>, R"({"lat":0,"lon":7,"alt":3})",
         R"({"lat":0.0,"lon":7.0})"},
        {"point of text", reread<GeoPoint>, R"({"lat":"1","lon":2})", "error: invalid type"},
        {"point with only lon", reread<GeoPoint>, R"({"lon":2})", "error: missing field `lat`"},
        {"point as two numbers", reread<GeoPoint>, "[123.0,-4.5]", R"({"lat":123.0,"lon":-4.5})"},
        {"point as one number", reread<GeoPoint>, "[1]",
         "error: invalid length 1, expected struct GeoPoint with 2 elements"},
        // Refused; the text reader reads a parsed tree, so its words are the tree's.
        {"point as three numbers", reread<GeoPoint>, "[1,2,3]", "error: trailing characters"},
        {"device of its id", reread<DeviceRef>, R"({"id":"d"})", R"({"id":"d","name":null})"},
        {"device as id and null", reread<DeviceRef>, R"(["d",null])", R"({"id":"d","name":null})"},
        {"device as its id alone", reread<DeviceRef>, R"(["d"])",
         "error: invalid length 1, expected struct DeviceRef with 2 elements"},
        {"device of a numeric id", reread<DeviceRef>, R"({"id":3})", "error: invalid type"},
        {"access of its tier", reread<ResourceAccess>, R"({"tier":"owner","x":{"y":[1]}})",
         R"({"tier":"owner","capabilities":[],"sources":[]})"},
        {"access with null capabilities", reread<ResourceAccess>,
         R"({"tier":"owner","capabilities":null})", "error: invalid type: null"},
        {"access without tier", reread<ResourceAccess>, R"({"capabilities":[],"sources":[]})",
         "error: missing field `tier`"},
        {"access with sources twice", reread<ResourceAccess>,
         R"({"tier":"t","sources":["a"],"sources":["a"]})", "error: duplicate field `sources`"},
        {"access as one text", reread<ResourceAccess>, R"(["owner"])",
         R"({"tier":"owner","capabilities":[],"sources":[]})"},
        {"access as no element", reread<ResourceAccess>, "[]",
         "error: invalid length 0, expected struct ResourceAccess with 3 elements"},
        {"problem of six texts and a status", reread<Problem>,
         R"({"type":"t","title":"T","status":0,"code":"c","detail":"d","requestId":"r","x":1})",
         R"({"type":"t","title":"T","status":0,"code":"c","detail":"d","requestId":"r",)"
         R"("fieldErrors":[],"retryAfterSeconds":null})"},
        {"problem with a null detail", reread<Problem>,
         R"({"type":"t","title":"T","status":1,"code":"c","detail":null,"requestId":"r"})",
         "error: invalid type: null"},
        {"problem of status 70000", reread<Problem>,
         R"({"type":"t","title":"T","status":70000,"code":"c","detail":"d","requestId":"r"})",
         "error: invalid value: integer `70000`"},
        {"problem retry after 1.5", reread<Problem>,
         R"({"type":"t","title":"T","status":1,"code":"c","detail":"d","requestId":"r",)"
         R"("retryAfterSeconds":1.5})",
         "error: invalid type: floating point `1.5`"},
        {"problem field error without code", reread<Problem>,
         R"({"type":"t","title":"T","status":1,"code":"c","detail":"d","requestId":"r",)"
         R"("fieldErrors":[{"field":"f","message":"m"}]})",
         "error: missing field `code`"},
        {"problem as seven elements", reread<Problem>, R"(["t","T",1,"c","d","r",[]])",
         "error: invalid length 7, expected struct Problem with 8 elements"},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

// A short array reports the first position that can't be filled in, not its own length. The
// definition of nine elements ends at sectorCount, index 8; lengthM at 9 and previewPolyline at 10
// have defaults, createdAt at 11 has none, so the message says length 11.
TEST(CatalogSummaryRecords, TrackDefinitionsLapsAndEventsReadByTheirTables) {
    // Stays open and ends in a comma, so a row can place its own members before the tail. Its
    // members are already in written order, so it also starts the expected texts.
    const std::string definition_head =
        R"({"id":"td","organization":)" + organization + R"(,"track":)" + track +
        R"(,"name":"GP","originalFileName":"gp.ktrck","sizeBytes":12,)";
    const std::string definition_tail =
        R"("createdAt":"c","updatedAt":"u","access":)" + access + "}";
    const std::string minimal_definition =
        definition_head + R"("sectorCount":3,)" + definition_tail;
    // Adds the four optional members at their written places, null for single values and [] for
    // the polyline. One row feeds this text back in and expects it unchanged.
    const std::string minimal_definition_written =
        definition_head + R"("sha256":null,"finishPoint":null,"sectorCount":3,"lengthM":null,)" +
        R"("previewPolyline":[],)" + definition_tail;
    // Can't start an expected text whole: the writer puts tags between name and recordedAt, so the
    // expected lap cuts this string just before recordedAt and continues from there.
    const std::string lap_head = R"({"id":"l","organization":)" + organization +
                                 R"(,"name":"Lap 3","recordedAt":"r","state":"ready",)";
    const std::string lap_tail = R"("createdAt":"c","updatedAt":"u","access":)" + access + "}";
    // Closes the inner event but leaves the outer object open, so a row adds "}" or a comma with
    // further members.
    const std::string event_detail_head =
        R"({"event":{"id":"e","organization":)" + organization +
        R"(,"name":"Spring","startsAt":"s","endsAt":"e","timezone":null,"track":null,)" +
        R"("archived":true,"access":)" + access + "}";
    // sectorCount has 32 bits, so 4294967296, which is 2^32, is one too many, and 3.0 is refused
    // although its value is whole. That expected message stops after the 3, so it matches with or
    // without a fraction. A bad value is reported before absent members: a null organization gives
    // a type error although track is missing too. Among absent members the first in table order is
    // named, name before access.
    const Case cases[] = {
        {"definition of its required members", reread<TrackDefinitionSummary>, minimal_definition,
         minimal_definition_written},
        {"definition written back reads the same", reread<TrackDefinitionSummary>,
         minimal_definition_written, minimal_definition_written},
        {"definition with a null polyline", reread<TrackDefinitionSummary>,
         definition_head + R"("sectorCount":3,"previewPolyline":null,)" + definition_tail,
         "error: invalid type: null"},
        {"definition whose second point fails", reread<TrackDefinitionSummary>,
         definition_head + R"("sectorCount":3,"previewPolyline":[{"lat":1,"lon":2},{"lat":"x",)" +
             R"("lon":2}],)" + definition_tail,
         "error: invalid type: string \"x\", expected f64"},
        {"definition with a null organization", reread<TrackDefinitionSummary>,
         R"({"id":"td","organization":null})", "error: invalid type: null"},
        {"definition of 2^32 sectors", reread<TrackDefinitionSummary>,
         definition_head + R"("sectorCount":4294967296,)" + definition_tail,
         "error: invalid value: integer `4294967296`"},
        {"definition of 3.0 sectors", reread<TrackDefinitionSummary>,
         definition_head + R"("sectorCount":3.0,)" + definition_tail,
         "error: invalid type: floating point `3"},
        {"definition length of a whole number", reread<TrackDefinitionSummary>,
         definition_head + R"("sectorCount":3,"lengthM":120,)" + definition_tail,
         definition_head + R"("sha256":null,"finishPoint":null,"sectorCount":3,"lengthM":120.0,)" +
             R"("previewPolyline":[],)" + definition_tail},
        {"definition without name and access", reread<TrackDefinitionSummary>,
         R"({"id":"td","organization":)" + organization + R"(,"track":)" + track +
             R"(,"originalFileName":"f","sizeBytes":1,"sectorCount":1,"createdAt":"c",)"
             R"("updatedAt":"u"})",
         "error: missing field `name`"},
        {"definition as nine elements", reread<TrackDefinitionSummary>,
         R"(["td",)" + organization + "," + track + R"(,"GP","f",12,null,null,3])",
         "error: invalid length 11, expected struct TrackDefinitionSummary with 14 elements"},
        {"lap of its required members", reread<LapSummary>, lap_head + lap_tail,
         lap_head.substr(0, lap_head.find(R"("recordedAt")")) + R"("tags":[],)" +
             R"("recordedAt":"r","state":"ready","track":null,"lapTimeMs":null,)" +
             R"("distanceM":null,"sectors":[],"sourceOutingId":null,)" + lap_tail},
        {"lap with a bad sector", reread<LapSummary>,
         lap_head + R"("sectors":[{"name":"S1","sectorIndex":0,"timeMs":1}],)" + lap_tail,
         "error: missing field `complete`"},
        {"lap with a track given as text", reread<LapSummary>,
         lap_head + R"("track":"Ring",)" + lap_tail, "error: invalid type"},
        {"event detail of its event", reread<EventDetail>, event_detail_head + "}",
         event_detail_head +
             R"(,"generalInfo":null,"sessions":[],"schedule":[],"trackDefinitionIds":[],)" +
             R"("referenceLapIds":[]})"},
        {"event detail with null sessions", reread<EventDetail>,
         event_detail_head + R"(,"sessions":null})", "error: invalid type: null"},
        {"event without archived", reread<EventSummary>,
         R"({"id":"e","organization":)" + organization +
             R"(,"name":"n","startsAt":"s","endsAt":"e","access":)" + access + "}",
         "error: missing field `archived`"},
        {"schedule item of its required members", reread<EventScheduleItem>,
         R"({"id":"i","title":"Qualifying","isOnTrackSession":false})",
         R"({"id":"i","time":null,"startTime":null,"endTime":null,"title":"Qualifying",)"
         R"("notes":null,"isOnTrackSession":false,"sessionId":null})"},
        {"schedule day with null items", reread<EventScheduleDay>,
         R"({"date":"2026-04-01","items":null})", "error: invalid type: null"},
        {"schedule day of only its date", reread<EventScheduleDay>, R"({"date":"2026-04-01"})",
         R"({"date":"2026-04-01","items":[]})"},
        {"schedule day without its date", reread<EventScheduleDay>, R"({"items":[]})",
         "error: missing field `date`"},
        {"schedule day as its date alone", reread<EventScheduleDay>, R"(["2026-04-01"])",
         R"({"date":"2026-04-01","items":[]})"},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

}  // namespace
}  // namespace kelvanor::application::records::cloud_catalog
