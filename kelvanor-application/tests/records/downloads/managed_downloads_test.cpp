/*
 * Checks the records kept for downloaded files and cached events, together with the cloud catalog
 * records nested in them. Short JSON inputs are read and written back in full, which shows the
 * default of an absent member, and failing inputs are matched by message. The shared texts for
 * organization, access, track, definition and key are already in the full written form, so they
 * can stand in an input and in an expected output alike. Three of the case lists are also put to
 * the schema test at the end.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/records/downloads/managed_downloads.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::downloads {
namespace {

using namespace kelvanor::application::testing;
using namespace cloud_catalog;

const std::string org = R"({"id":"o","name":"Team","logoUrl":null})";
const std::string access = R"({"tier":"owner","capabilities":[],"sources":[]})";
const std::string track =
    R"({"id":"t","scope":"public","catalogId":null,"name":"Spa","location":{"lat":50.4,"lon":5.9},"timezone":null})";
// Joined from org, track and access, which must stay declared above it: constants in one source
// file are initialized from top to bottom.
const std::string definition =
    R"({"id":"d","organization":)" + org + R"(,"track":)" + track +
    R"(,"name":"Spa GP","originalFileName":"spa.ktrck","sizeBytes":120,"sha256":null,"finishPoint":null,"sectorCount":3,"lengthM":null,"previewPolyline":[],"createdAt":"2025-01-01T00:00:00Z","updatedAt":"2025-01-02T00:00:00Z","access":)" +
    access + "}";
const std::string key =
    R"({"environment":"prod","userId":"u","teamId":"o","kind":"lap","resourceId":"r"})";

// The input leaves out logoUrl, sha256, finishPoint, lengthM, previewPolyline and the two access
// lists, and must come back as the full definition text. The failing case lacks nearly everything,
// and the message names organization, the first required member after id.
const std::vector<RecordCase>& definition_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"id":"d","organization":{"id":"o","name":"Team"},"track":)" + track +
                R"(,"name":"Spa GP","originalFileName":"spa.ktrck","sizeBytes":120,"sectorCount":3,"createdAt":"2025-01-01T00:00:00Z","updatedAt":"2025-01-02T00:00:00Z","access":{"tier":"owner"},"extra":[1]})",
            definition),
        fails(R"({"id":"d"})", "missing field `organization`"),
    };
    return cases;
}

// An absent cacheInstance leaves no key in the output, while an absent trackName or resource is
// written as null. User and team names default to empty text, but null is refused for userName. A
// resource may give its value before its kind, though the value can only be understood by the
// kind; it is written kind first. In the array form relativePath at index 7 must be there, so
// seven elements fail with length 7, while eight or nine are enough. The key accepts
// trackDefinition but not track_definition.
const std::vector<RecordCase>& download_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"key":)" + key +
                R"(,"name":"Lap 3","importedAt":"2025-05-03","sizeBytes":9,"relativePath":"laps/r.kln"})",
            R"({"key":)" + key +
                R"(,"userName":"","teamName":"","name":"Lap 3","trackName":null,"importedAt":"2025-05-03","sizeBytes":9,"relativePath":"laps/r.kln","resource":null})"),
        reads(
            R"([)" + key + R"(,"Ann","Team","Lap 3",null,"2025-05-03",9,"laps/r.kln",null,null])",
            R"({"key":)" + key +
                R"(,"userName":"Ann","teamName":"Team","name":"Lap 3","trackName":null,"importedAt":"2025-05-03","sizeBytes":9,"relativePath":"laps/r.kln","resource":null})",
            positional_form),
        reads(
            R"({"key":)" + key +
                R"(,"name":"D","importedAt":"x","sizeBytes":1,"relativePath":"d.ktrck","resource":{"value":)" +
                definition + R"(,"kind":"trackDefinition"}})",
            R"({"key":)" + key +
                R"(,"userName":"","teamName":"","name":"D","trackName":null,"importedAt":"x","sizeBytes":1,"relativePath":"d.ktrck","resource":{"kind":"trackDefinition","value":)" +
                definition + "}}"),
        reads(
            R"({"key":)" + key +
                R"(,"name":"L","importedAt":"x","sizeBytes":1,"relativePath":"a","cacheInstance":"copy-2"})",
            R"({"key":)" + key +
                R"(,"userName":"","teamName":"","name":"L","trackName":null,"importedAt":"x","sizeBytes":1,"relativePath":"a","cacheInstance":"copy-2","resource":null})"),
        fails(
            R"({"key":)" + key +
                R"(,"userName":null,"name":"L","importedAt":"x","sizeBytes":1,"relativePath":"a"})",
            "invalid type: null, expected a string"),
        fails(R"([)" + key + R"(,"Ann","Team","Lap 3",null,"2025-05-03",9])",
              "invalid length 7, expected struct ManagedDownload with 10 elements"),
        // The cache instance and the snapshot may be left off the end of the array.
        reads(
            R"([)" + key + R"(,"Ann","Team","Lap 3",null,"2025-05-03",9,"laps/r.kln"])",
            R"({"key":)" + key +
                R"(,"userName":"Ann","teamName":"Team","name":"Lap 3","trackName":null,"importedAt":"2025-05-03","sizeBytes":9,"relativePath":"laps/r.kln","resource":null})",
            positional_form),
        reads(
            R"([)" + key + R"(,"Ann","Team","Lap 3",null,"2025-05-03",9,"laps/r.kln","copy-2"])",
            R"({"key":)" + key +
                R"(,"userName":"Ann","teamName":"Team","name":"Lap 3","trackName":null,"importedAt":"2025-05-03","sizeBytes":9,"relativePath":"laps/r.kln","cacheInstance":"copy-2","resource":null})",
            positional_form),
        fails(
            R"({"key":)" + key + R"(,"name":"L","importedAt":"x","sizeBytes":1,"relativePath":4})",
            "invalid type: integer `4`, expected path string"),
        fails(
            R"({"key":)" + key +
                R"(,"name":"L","importedAt":"x","sizeBytes":1,"relativePath":"a","resource":{"kind":"lap"}})",
            "missing field `value`"),
        // A key without the account and team reads them as empty.
        reads(
            R"({"key":{"environment":"prod","kind":"lap","resourceId":"r"},"name":"L","importedAt":"x","sizeBytes":1,"relativePath":"a"})",
            R"({"key":{"environment":"prod","userId":"","teamId":"","kind":"lap","resourceId":"r"},"userName":"","teamName":"","name":"L","trackName":null,"importedAt":"x","sizeBytes":1,"relativePath":"a","resource":null})"),
        fails(
            R"({"key":{"environment":"prod","kind":"lap"},"name":"L","importedAt":"x","sizeBytes":1,"relativePath":"a"})",
            "missing field `resourceId`"),
        fails(
            R"({"key":{"environment":"prod","userId":"u","teamId":"o","kind":"track_definition","resourceId":"r"},"name":"L","importedAt":"x","sizeBytes":1,"relativePath":"a"})",
            "unknown variant `track_definition`, expected one of `trackDefinition`, `lap`, "
            "`outing`"),
    };
    return cases;
}

// An absent detailsLoaded is read as true, not false, and is written out first. Setting it to
// false does not make the detail optional. The two lists are separate pages with their own
// revision and cursors: only the laps have a next cursor, and it must not turn up in the track
// definitions.
const std::vector<RecordCase>& event_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"detail":{"event":{"id":"e","organization":)" + org +
                R"(,"name":"Round 1","startsAt":"a","endsAt":"b","track":null,"archived":false,"access":)" +
                access +
                R"(}},"trackDefinitions":{"items":[],"revision":"1"},"laps":{"items":[],"nextCursor":"c","revision":"2"}})",
            R"({"detailsLoaded":true,"detail":{"event":{"id":"e","organization":)" + org +
                R"(,"name":"Round 1","startsAt":"a","endsAt":"b","timezone":null,"track":null,"archived":false,"access":)" +
                access +
                R"(},"generalInfo":null,"sessions":[],"schedule":[],"trackDefinitionIds":[],"referenceLapIds":[]},"trackDefinitions":{"items":[],"nextCursor":null,"previousCursor":null,"revision":"1"},"laps":{"items":[],"nextCursor":"c","previousCursor":null,"revision":"2"}})"),
        fails(R"({"detailsLoaded":false})", "missing field `detail`"),
    };
    return cases;
}

TEST(ManagedDownloads, AnEmptyRecordHoldsNoDownloadsAndNoCache) {
    // An empty object is a valid record with two empty lists, but a list given as null is an
    // error.
    expect_record_cases<Record<ManagedDownloads>>(
        {reads("{}", R"({"items":[],"cachedScopes":[]})"),
         fails(R"({"items":null})", "invalid type: null, expected a sequence")});
}

TEST(ManagedDownloads, DownloadsReadTheirDefaultsAndSnapshotsInEitherKeyOrder) {
    expect_record_cases<Record<TrackDefinitionSummary>>(definition_cases());
    expect_record_cases<Record<ManagedDownload>>(download_cases());
}

TEST(ManagedDownloads, CachedEventsAreLoadedUnlessTheySayNot) {
    expect_record_cases<Record<CachedCurrentEvent>>(event_cases());
}

TEST(CloudCatalogRecords, SmallRecordsReadTheirArrayFormsAndSkipUnknownKeys) {
    expect_record_cases<Record<OrganizationRef>>(
        {reads(R"(["o","Team",null])", R"({"id":"o","name":"Team","logoUrl":null})")});
    // The array form has no room for a missing name: one element of two fails with length 1.
    expect_record_cases<Record<DeviceRef>>(
        {fails(R"(["dev"])", "invalid length 1, expected struct DeviceRef with 2 elements")});
    // In the array form the latitude comes first, so [48,11] is latitude 48 and longitude 11. An
    // altitude is dropped.
    expect_record_cases<Record<GeoPoint>>(
        {reads("[48,11]", R"({"lat":48.0,"lon":11.0})"),
         reads(R"({"lat":1,"lon":2,"alt":300})", R"({"lat":1.0,"lon":2.0})")});
    // The times, notes and session of a schedule item may be absent and become null. The flag
    // isOnTrackSession has no default, so leaving it out is an error and not read as false.
    expect_record_cases<Record<EventScheduleItem>>(
        {reads(
             R"({"id":"i","title":"FP1","isOnTrackSession":true})",
             R"({"id":"i","time":null,"startTime":null,"endTime":null,"title":"FP1","notes":null,"isOnTrackSession":true,"sessionId":null})"),
         fails(R"({"id":"i","title":"FP1"})", "missing field `isOnTrackSession`")});
    // The cursor may be absent, but the items may not be null, and a listed device must have a
    // name that is text.
    expect_record_cases<Record<LiveDevices>>(
        {reads(R"({"items":[]})", R"({"items":[],"nextCursor":null})"),
         fails(R"({"items":null})", "invalid type: null, expected a sequence"),
         fails(R"({"items":[{"deviceId":"d","deviceName":null}]})",
               "invalid type: null, expected a string")});
}

TEST(CloudCatalogRecords, OutingCountsRefuseNegativeAndFractionalNumbers) {
    // Left without its closing brace, so that each case can add its own lapCount and close the
    // object.
    const std::string head =
        R"({"id":"x","organization":)" + org +
        R"(,"startTimestamp":"s","durationSeconds":60,"uploadStatus":"done","createdAt":"c","updatedAt":"u","access":)" +
        access;
    // The duration is a decimal, so 60 comes back as 60.0, while the lap count stays the integer
    // 3. The two refusals differ in kind: -1 is an integer outside the u32 range and so an invalid
    // value, whereas 2.5 is an invalid type and is not rounded.
    expect_record_cases<Record<OutingSummary>>(
        {reads(
             head + R"(,"lapCount":3,"fastestLapMs":null})",
             R"({"id":"x","organization":)" + org +
                 R"(,"event":null,"session":null,"device":null,"name":null,"tags":[],"drivers":[],"startTimestamp":"s","durationSeconds":60.0,"trackName":null,"location":null,"totalDistanceM":null,"lapCount":3,"fastestLapMs":null,"uploadStatus":"done","createdAt":"c","updatedAt":"u","access":)" +
                 access + "}"),
         fails(head + R"(,"lapCount":-1})", "invalid value: integer `-1`, expected u32"),
         fails(head + R"(,"lapCount":2.5})", "invalid type: floating point `2.5`, expected u32")});
}

// Puts the same inputs to the schemas that the readers have judged above. The small catalog
// records and the outing summary have inline cases and are not probed here.
TEST(ManagedDownloads, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts({
        probe<Record<TrackDefinitionSummary>>(definition_cases()),
        probe<Record<ManagedDownload>>(download_cases()),
        probe<Record<CachedCurrentEvent>>(event_cases()),
    });
}

}  // namespace
}  // namespace kelvanor::application::records::downloads
