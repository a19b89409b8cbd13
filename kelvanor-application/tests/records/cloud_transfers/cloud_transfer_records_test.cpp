/*
 * Checks cloud transfer records against their JSON text. Requests are built in C++ and compared
 * with the exact text they write. Answers go the other way: reads pairs an input text with the
 * text written back from the record, and fails pairs it with the error message. Most answer cases
 * sit in functions that hold a static list, so the reading tests and the schema test at the end
 * judge the same inputs.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/records/cloud_transfers/cloud_transfer_records.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::cloud_transfers {
namespace {

using namespace kelvanor::application::testing;

// Only the id varies, so a file written by these tests differs from file_json in clientFileId
// alone.
FileDescriptor file(std::string id) {
    return {std::move(id), "lap.kln", "application/octet-stream", 12, "ab"};
}

// Equals what file("f") writes, in this member order. A change to the values in file() has to be
// made here too, and in the outing test, which spells out the text for id "v".
const std::string file_json =
    R"({"clientFileId":"f","fileName":"lap.kln","contentType":"application/octet-stream","sizeBytes":12,"sha256":"ab"})";

TEST(CloudTransferRecords, LapImportsWriteTheirTrackDefinitionByKind) {
    CreateLapImportRequest existing{
        {"organization", "o"}, {ExistingDefinition{"d"}}, file("f"), {}};
    EXPECT_EQ(
        written_text(write_value<Record<CreateLapImportRequest>>(existing)),
        R"({"target":{"kind":"organization","organizationId":"o"},"trackDefinition":{"kind":"existing","trackDefinitionId":"d"},"telemetry":)" +
            file_json + R"(,"videos":[]})");
    // Two absent values come out differently here: the missing timezone of the new track leaves no
    // key behind, while the missing definition name is written as null.
    UploadedDefinition upload{{NewTrack{"Spa", cloud_catalog::GeoPoint{50.4, 5.9}, std::nullopt}},
                              std::nullopt,
                              true,
                              file("f")};
    EXPECT_EQ(
        written_text(write_value<TaggedEnum<LapTrackDefinition>>({upload})),
        R"({"kind":"upload","track":{"kind":"new","name":"Spa","location":{"lat":50.4,"lon":5.9}},"definitionName":null,"useEmbeddedName":true,"file":)" +
            file_json + "}");
}

TEST(CloudTransferRecords, NewTracksLeaveOutWhatIsNotGiven) {
    EXPECT_EQ(written_text(write_value<TaggedEnum<TrackChoice>>({NewTrack{"Spa", {}, {}}})),
              R"({"kind":"new","name":"Spa"})");
    // Whole coordinates still get a decimal point, so 1 and 2 come out as 1.0 and 2.0.
    EXPECT_EQ(
        written_text(write_value<TaggedEnum<TrackChoice>>(
            {NewTrack{"Spa", cloud_catalog::GeoPoint{1, 2}, "Europe/Brussels"}})),
        R"({"kind":"new","name":"Spa","location":{"lat":1.0,"lon":2.0},"timezone":"Europe/Brussels"})");
    EXPECT_EQ(written_text(write_value<TaggedEnum<TrackChoice>>({CatalogTrack{"c", "Spa"}})),
              R"({"kind":"catalog","catalogId":"c","name":"Spa"})");
}

// An outing target keeps its absent ids as null keys, unlike the new track above, whose absent
// members vanish. It also has no kind member, whereas the target of a track definition import is
// tagged with one.
TEST(CloudTransferRecords, OutingAndTrackDefinitionImportsWriteNoneAsNull) {
    EXPECT_EQ(
        written_text(write_value<Record<CreateOutingImportRequest>>(
            {{"o", {}, {}, {}}, file("f"), {file("v")}})),
        R"({"target":{"organizationId":"o","eventId":null,"sessionId":null,"deviceId":null},"telemetry":)" +
            file_json +
            R"(,"videos":[{"clientFileId":"v","fileName":"lap.kln","contentType":"application/octet-stream","sizeBytes":12,"sha256":"ab"}]})");
    EXPECT_EQ(
        written_text(write_value<Record<CreateTrackDefinitionImportRequest>>(
            {{OutingTarget{"x"}}, {TeamTrack{"t", "Spa"}}, "GP", false, file("f")})),
        R"({"target":{"kind":"outing","outingId":"x"},"track":{"kind":"team","trackId":"t","name":"Spa"},"definitionName":"GP","useEmbeddedName":false,"file":)" +
            file_json + "}");
}

// The first two cases show the defaults: absent completedParts become [], and a part without
// sizeBytes gets null. The key extra is dropped. The failing total, 4294967296, is one above the
// largest u32 value.
const std::vector<RecordCase>& upload_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"id":"u","importId":"i","clientFileId":"f","state":"open","partSizeBytes":8,"totalParts":2,"expiresAt":"t","extra":1})",
            R"({"id":"u","importId":"i","clientFileId":"f","state":"open","partSizeBytes":8,"totalParts":2,"completedParts":[],"expiresAt":"t"})"),
        reads(
            R"({"id":"u","importId":"i","clientFileId":"f","state":"open","partSizeBytes":8,"totalParts":2,"completedParts":[{"partNumber":1,"etag":"e"}],"expiresAt":"t"})",
            R"({"id":"u","importId":"i","clientFileId":"f","state":"open","partSizeBytes":8,"totalParts":2,"completedParts":[{"partNumber":1,"etag":"e","sizeBytes":null}],"expiresAt":"t"})"),
        fails(
            R"({"id":"u","importId":"i","clientFileId":"f","state":"open","partSizeBytes":8,"totalParts":4294967296,"expiresAt":"t"})",
            "invalid value: integer `4294967296`, expected u32", integer_width),
    };
    return cases;
}

// Headers are written sorted by key, so b then a comes back as a then b, and absent headers become
// an empty object. An absent sha256 becomes null, but sizeBytes has no default and its absence is
// an error.
const std::vector<RecordCase>& ticket_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"url":"https://x","method":"GET","expiresAt":"t","fileName":"a","contentType":"c","sizeBytes":3,"sha256":null})",
            R"({"url":"https://x","method":"GET","headers":{},"expiresAt":"t","fileName":"a","contentType":"c","sizeBytes":3,"sha256":null})"),
        reads(
            R"({"url":"u","method":"GET","headers":{"b":"2","a":"1"},"expiresAt":"t","fileName":"a","contentType":"c","sizeBytes":3})",
            R"({"url":"u","method":"GET","headers":{"a":"1","b":"2"},"expiresAt":"t","fileName":"a","contentType":"c","sizeBytes":3,"sha256":null})"),
        fails(R"({"url":"u","method":"GET","expiresAt":"t","fileName":"a","contentType":"c"})",
              "missing field `sizeBytes`"),
    };
    return cases;
}

// The written form adds the two members that the body leaves out, an empty fieldErrors and a null
// retryAfterSeconds. import_cases nests the same pair as the error of an import.
const std::string problem_body =
    R"({"type":"about:blank","title":"Unprocessable","status":422,"code":"invalid_file","detail":"The file is not a lap.","requestId":"r-1"})";
const std::string problem_written =
    R"({"type":"about:blank","title":"Unprocessable","status":422,"code":"invalid_file","detail":"The file is not a lap.","requestId":"r-1","fieldErrors":[],"retryAfterSeconds":null})";

// The members text must begin with a comma, since it is put straight after the requestId value,
// and it must not close the object, since the brace is added here.
const std::string problem_with(const std::string& members) {
    return R"({"type":"t","title":"T","status":0,"code":"c","detail":"d","requestId":"r")" +
           members + "}";
}

const std::vector<RecordCase>& problem_cases() {
    const std::string empty_tail = R"(,"fieldErrors":[],"retryAfterSeconds":null})";
    const std::string head =
        R"({"type":"t","title":"T","status":0,"code":"c","detail":"d","requestId":"r")";
    // Keys are matched by case, so Title is skipped as unknown and does not clash with title. In
    // the array form, six and seven elements both fail with length 7, because the number is the
    // index of the element that could not be filled: fieldErrors at index 6 may be left off,
    // retryAfterSeconds at index 7 may not. An explicit null for fieldErrors is refused, although
    // its absence is fine. Status 70000 exceeds the u16 limit of 65535, while 0 passes.
    static const std::vector<RecordCase> cases = {
        reads(problem_body, problem_written),
        reads(problem_with(R"(,"instance":"/x","Title":"other")"), head + empty_tail),
        reads(
            problem_with(
                R"(,"fieldErrors":[{"field":"name","code":"short","message":"Too short."},["lap","bad","No."]],"retryAfterSeconds":30)"),
            head +
                R"(,"fieldErrors":[{"field":"name","code":"short","message":"Too short."},{"field":"lap","code":"bad","message":"No."}],"retryAfterSeconds":30})",
            positional_form),
        reads(R"(["t","T",0,"c","d","r",[],null])", head + empty_tail, positional_form),
        fails(R"(["t","T",0,"c","d","r"])",
              "invalid length 7, expected struct Problem with 8 elements"),
        fails(R"(["t","T",0,"c","d","r",[]])",
              "invalid length 7, expected struct Problem with 8 elements"),
        fails(R"({"type":"t","title":"T","status":0,"code":"c","detail":"d"})",
              "missing field `requestId`"),
        fails(R"({"type":"t","title":"T","status":0,"code":"c","detail":null,"requestId":"r"})",
              "invalid type: null, expected a string"),
        fails(problem_with(R"(,"fieldErrors":null)"), "invalid type: null, expected a sequence"),
        fails(problem_with(R"(,"retryAfterSeconds":1.5)"),
              "invalid type: floating point `1.5`, expected u64"),
        fails(problem_with(R"(,"retryAfterSeconds":-1)"),
              "invalid value: integer `-1`, expected u64"),
        fails(R"({"type":"t","title":"T","status":70000,"code":"c","detail":"d","requestId":"r"})",
              "invalid value: integer `70000`, expected u16", integer_width),
        fails(problem_with(R"(,"fieldErrors":[{"field":"name","message":"m"}])"),
              "missing field `code`"),
    };
    return cases;
}

TEST(CloudTransferRecords, ProblemDocumentsNeedTheirSixTextsAndStatus) {
    expect_record_cases<Record<Problem>>(problem_cases());
    // The second title is refused when it is met, before the missing code, detail and other
    // members could be reported. Column 33, counted from 1, is where its value begins.
    const auto repeated =
        read_text_value<Record<Problem>>(R"({"type":"t","title":"T","title":"U"})");
    ASSERT_FALSE(repeated.has_value());
    EXPECT_EQ(repeated.error(), "duplicate field `title` at line 1 column 33");
}

// The error of a single file is plain text, but the error of the whole import is a problem
// document with its own defaults, so problem_body goes in and problem_written comes out.
const std::vector<RecordCase>& import_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"id":"i","kind":"lap","state":"done","error":null,"createdAt":"a","updatedAt":"b","expiresAt":"c"})",
            R"({"id":"i","kind":"lap","state":"done","files":[],"jobId":null,"createdResourceIds":[],"error":null,"createdAt":"a","updatedAt":"b","expiresAt":"c"})"),
        reads(
            R"({"id":"i","kind":"lap","state":"failed","files":[{"clientFileId":"f","state":"failed","error":"bad"}],"error":)" +
                problem_body + R"(,"createdAt":"a","updatedAt":"b","expiresAt":"c"})",
            R"({"id":"i","kind":"lap","state":"failed","files":[{"clientFileId":"f","state":"failed","artifactId":null,"error":"bad"}],"jobId":null,"createdResourceIds":[],"error":)" +
                problem_written + R"(,"createdAt":"a","updatedAt":"b","expiresAt":"c"})"),
        // Any error other than null is a problem document.
        fails(
            R"({"id":"i","kind":"lap","state":"failed","error":{"type":"about:blank","status":422},"createdAt":"a","updatedAt":"b","expiresAt":"c"})",
            "missing field `title`"),
    };
    return cases;
}

TEST(CloudTransferRecords, AnswersReadTheirDefaultsAndSkipUnknownKeys) {
    expect_record_cases<Record<UploadSession>>(upload_cases());
    expect_record_cases<Record<DownloadTicket>>(ticket_cases());
    expect_record_cases<Record<ImportSummary>>(import_cases());
    expect_record_cases<Record<ArtifactSummary>>({reads(
        R"({"id":"a","kind":"export","state":"ready","fileName":"x.csv","contentType":"text/csv"})",
        R"({"id":"a","kind":"export","state":"ready","fileName":"x.csv","contentType":"text/csv","sizeBytes":null,"sha256":null,"recordingId":null,"error":null})")});
}

// Takes the lists of the reading tests, so a case added to one of them is also put to the schema.
// The artifact case above is inline and stays out of this check.
TEST(CloudTransferRecords, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts({
        probe<Record<UploadSession>>(upload_cases()),
        probe<Record<DownloadTicket>>(ticket_cases()),
        probe<Record<ImportSummary>>(import_cases()),
        probe<Record<Problem>>(problem_cases()),
    });
}

}  // namespace
}  // namespace kelvanor::application::records::cloud_transfers
