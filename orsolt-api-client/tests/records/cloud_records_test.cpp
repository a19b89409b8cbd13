/*
 * Checks that outings, pages, outing details and upload part tickets survive a trip from JSON text
 * to record and back, and that malformed texts are refused with the expected message. A single
 * table holds the rows; its loop calls the row's reader and compares the returned string, by
 * prefix for errors and in full otherwise. The larger texts are spliced together from shared
 * fragments that come in pairs, one as read and one as written, so a change to a record's members
 * usually has to be made in both.
 */
#include <gtest/gtest.h>

#include "support/record_reread.hpp"

#include <functional>

#include "kelvanor-application/records/record_codec.hpp"
#include "orsolt-api-client/records/outing_detail.hpp"
#include "orsolt-api-client/records/resource_page.hpp"
#include "orsolt-api-client/records/upload_part_ticket.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace orsolt::api::records {
namespace {

using kelvanor::application::read_text_value;
using kelvanor::application::records::cloud_catalog::EventSummary;

using OutingPage = ResourcePage<OutingSummary>;
using EventPage = ResourcePage<EventSummary>;

using orsolt::api::testing::reread;

const std::string access = R"({"tier":"owner","capabilities":[],"sources":[]})";
// Leaves out logoUrl, so it differs from the written form and may stand in input texts alone. It
// has to be defined above minimal_outing, which copies it: strings at namespace scope are
// constructed in the order they appear, and a later one would be read before it exists.
const std::string organization = R"({"id":"org-1","name":"Team"})";
const std::string organization_written = R"({"id":"org-1","name":"Team","logoUrl":null})";

// An outing with only its nine required members, and as the writer gives it
// back: all nineteen keys, absent values as null, empty lists as [].
const std::string minimal_outing =
    R"({"id":"o-1","organization":)" + organization +
    R"(,"startTimestamp":"2026-05-01T10:00:00Z","durationSeconds":90,"lapCount":4294967295,)"
    R"("uploadStatus":"complete","createdAt":"2026-05-01T11:00:00Z",)"
    R"("updatedAt":"2026-05-01T12:00:00Z","access":{"tier":"owner"},"futureMember":{"x":[1]}})";
// Differs from the input in more than added nulls: the duration 90 comes back as 90.0, access
// gains its two lists, and futureMember is dropped together with its nested value. The lap count
// 4294967295, the largest 32-bit value, returns unchanged.
const std::string minimal_outing_written =
    R"({"id":"o-1","organization":)" + organization_written +
    R"(,"event":null,"session":null,"device":null,"name":null,"tags":[],"drivers":[],)"
    R"("startTimestamp":"2026-05-01T10:00:00Z","durationSeconds":90.0,"trackName":null,)"
    R"("location":null,"totalDistanceM":null,"lapCount":4294967295,"fastestLapMs":null,)"
    R"("uploadStatus":"complete","createdAt":"2026-05-01T11:00:00Z",)"
    R"("updatedAt":"2026-05-01T12:00:00Z","access":)" +
    access + "}";

// A short array form names the position of the first required member it lacks.
struct Case {
    const char* name;
    // Holds one instantiation of reread, which lets pages, details and tickets share a table
    // although their record types differ.
    std::function<std::string(const std::string&)> reread;
    std::string text;
    std::string expected;  // the written text, or the start of "error: …"
};

// Six elements of OutingSummary give length 8: tags and drivers at positions 6 and 7 default to
// empty, and startTimestamp at 8 has no default. In the same way a part ticket of two elements
// gives length 3, since headers at position 2 may be absent and expiresAt at 3 may not.
TEST(CloudRecords, ReadAndWriteTheirJsonForms) {
    // Omits timezone and track, which the page row then expects as nulls between endsAt and
    // archived.
    const std::string event =
        R"({"id":"e-1","organization":)" + organization +
        R"(,"name":"Spring","startsAt":"2026-04-01","endsAt":"2026-04-02","archived":false,)"
        R"("access":)" +
        access + "}";
    // Output follows the record's own member order, not the input's: a lap read with startTimeMs
    // first is written with lapTimeMs first. Header names keep their case and are sorted by byte
    // value, so X-A comes before x-b. An error inside a nested record surfaces without its path,
    // so a page with one bad item just reports the missing `organization`. Optional cursors accept
    // null, while items and tags must be lists when present.
    const Case cases[] = {
        {"minimal outing", reread<OutingSummary>, minimal_outing, minimal_outing_written},
        {"outing page", reread<OutingPage>,
         R"({"items":[)" + minimal_outing + R"(],"nextCursor":"c2","revision":"r7","x":null})",
         R"({"items":[)" + minimal_outing_written +
             R"(],"nextCursor":"c2","previousCursor":null,"revision":"r7"})"},
        {"empty page", reread<EventPage>, R"({"items":[],"revision":"r"})",
         R"({"items":[],"nextCursor":null,"previousCursor":null,"revision":"r"})"},
        {"page array of four", reread<EventPage>, "[[" + event + R"(],null,"p","r"])",
         R"({"items":[{"id":"e-1","organization":)" + organization_written +
             R"(,"name":"Spring","startsAt":"2026-04-01","endsAt":"2026-04-02","timezone":null,)"
             R"("track":null,"archived":false,"access":)" +
             access + R"(}],"nextCursor":null,"previousCursor":"p","revision":"r"})"},
        {"page without revision", reread<OutingPage>, R"({"items":[]})",
         "error: missing field `revision`"},
        {"page with a cursor but no revision", reread<OutingPage>,
         R"({"items":[],"nextCursor":"c"})", "error: missing field `revision`"},
        {"page of only a revision", reread<OutingPage>, R"({"revision":"r"})",
         "error: missing field `items`"},
        {"page with a numeric revision", reread<OutingPage>, R"({"items":[],"revision":7})",
         "error: invalid type: integer `7`, expected a string"},
        {"page with a total and a null cursor", reread<EventPage>,
         R"({"items":[],"nextCursor":null,"total":3,"revision":"r"})",
         R"({"items":[],"nextCursor":null,"previousCursor":null,"revision":"r"})"},
        {"page with a repeated cursor", reread<OutingPage>,
         R"({"items":[],"nextCursor":null,"revision":"r","nextCursor":"c"})",
         "error: duplicate field `nextCursor`"},
        {"page array of three", reread<OutingPage>, R"([[],null,null])",
         "error: invalid length 3, expected struct ResourcePage with 4 elements"},
        {"page with null items", reread<OutingPage>, R"({"items":null,"revision":"r"})",
         "error: invalid type: null"},
        {"page with one bad item", reread<OutingPage>, R"({"items":[{"id":"o"}],"revision":"r"})",
         "error: missing field `organization`"},
        {"items as a bare array", reread<Items<ArtifactSummary>>, R"([{"id":"a"}])",
         "error: invalid type"},
        {"outing with null tags", reread<OutingSummary>,
         minimal_outing.substr(0, minimal_outing.size() - 1) + R"(,"tags":null})",
         "error: invalid type: null"},
        {"outing lap count too large", reread<OutingSummary>,
         [] {
             // Works on a copy, because minimal_outing is const and other rows splice it in
             // unchanged.
             std::string text = minimal_outing;
             // Raises the lap count from 2^32 - 1 to 2^32, the first value beyond 32 unsigned
             // bits. Both numbers have ten digits, so the length 10 covers the old one exactly.
             // The digits must occur in minimal_outing, as replace throws std::out_of_range when
             // find returns npos.
             text.replace(text.find("4294967295"), 10, "4294967296");
             return text;
         }(),
         "error: invalid value: integer `4294967296`"},
        {"outing summary as six elements", reread<OutingSummary>,
         R"(["o",)" + organization + R"(,null,null,null,null])",
         "error: invalid length 8, expected struct OutingSummary with 19 elements"},
        {"outing detail of one element", reread<OutingDetail>, "[" + minimal_outing + "]",
         R"({"outing":)" + minimal_outing_written +
             R"(,"mainVideoId":null,"laps":[],"drivers":[],"recordings":[],"artifacts":[]})"},
        {"outing detail of no element", reread<OutingDetail>, "[]",
         "error: invalid length 0, expected struct OutingDetail with 6 elements"},
        {"outing detail with laps and a recording", reread<OutingDetail>,
         R"({"outing":)" + minimal_outing +
             R"(,"mainVideoId":"v-1","laps":[{"lapType":"timed","lapNumber":2,"startTimeMs":0,)"
             R"("endTimeMs":61234,"lapTimeMs":61234,"sectors":[{"timeMs":20000}]}],)"
             R"("recordings":[{"id":"v-1","sceneName":"Onboard","quality":"hd",)"
             R"("lengthSeconds":61,"sizeBytes":1024,"state":"ready"}]})",
         R"({"outing":)" + minimal_outing_written +
             R"(,"mainVideoId":"v-1","laps":[{"lapType":"timed","lapNumber":2,)"
             R"("lapTimeMs":61234,"startTimeMs":0,"endTimeMs":61234,)"
             R"("sectors":[{"name":null,"timeMs":20000}]}],"drivers":[],)"
             R"("recordings":[{"id":"v-1","sceneName":"Onboard","quality":"hd",)"
             R"("lengthSeconds":61.0,"sizeBytes":1024,"state":"ready"}],"artifacts":[]})"},
        {"part ticket of four elements", reread<UploadPartTicket>,
         R"(["https://u.example/p1","PUT",{},"2026-05-01T10:00:00Z"])",
         R"({"url":"https://u.example/p1","method":"PUT","headers":{},)"
         R"("expiresAt":"2026-05-01T10:00:00Z"})"},
        {"part ticket of two elements", reread<UploadPartTicket>,
         R"(["https://u.example/p1","PUT"])",
         "error: invalid length 3, expected struct UploadPartTicket with 4 elements"},
        {"part ticket with headers", reread<UploadPartTicket>,
         R"({"url":"u","method":"PUT","expiresAt":"t","headers":{"x-b":"2","X-A":"1"}})",
         R"({"url":"u","method":"PUT","headers":{"X-A":"1","x-b":"2"},"expiresAt":"t"})"},
    };
    for (const Case& c : cases) {
        const std::string got = c.reread(c.text);
        // The expected text alone selects the comparison, so a row that expects a record but gets
        // an error falls to the exact branch and prints the message there.
        if (c.expected.starts_with("error: ")) {
            EXPECT_TRUE(got.starts_with(c.expected)) << c.name << ": " << got;
        } else {
            EXPECT_EQ(got, c.expected) << c.name;
        }
    }
}

}  // namespace
}  // namespace orsolt::api::records
