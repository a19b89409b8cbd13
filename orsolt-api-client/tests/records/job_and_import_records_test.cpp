/*
 * Pins down the JSON of cloud jobs, lap candidates, uploads and imports in two ways. Records that
 * are received go through reread, which reads a text and writes it again or returns an "error: "
 * message, and check compares that string with the row's expectation. Requests go through written,
 * which starts from a C++ value and exercises the writer alone. The minimal job texts are shared
 * beyond the job test, because upload and import completions embed a whole job, so changing a job
 * member affects those rows as well.
 */
#include <gtest/gtest.h>

#include "support/record_reread.hpp"

#include <functional>

#include "kelvanor-application/records/record_codec.hpp"
#include "orsolt-api-client/records/cloud_job.hpp"
#include "orsolt-api-client/records/completion_replies.hpp"
#include "orsolt-api-client/records/lap_candidate.hpp"
#include "orsolt-api-client/records/resource_page.hpp"
#include "orsolt-api-client/records/upload_requests.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace orsolt::api::records {
namespace {

using kelvanor::application::read_text_value;
using kelvanor::application::records::cloud_transfers::DownloadTicket;
using kelvanor::application::records::cloud_transfers::ImportSummary;
using kelvanor::application::records::cloud_transfers::UploadSession;

using orsolt::api::testing::reread;

// Goes one way, from a filled record to text, so it shows what a request sends even for states
// that no input text produced. R needs a Record<R> whose write result write_json accepts.
template <typename R>
std::string written(const R& record) {
    return kelvanor::telemetry::json::write_json(Record<R>::write(record));
}

// Local to this source through the unnamed namespace; without it, a second Case in
// orsolt::api::records defined by another source would break the one-definition rule.
struct Case {
    const char* name;
    // Takes the JSON text and returns the outcome as a string, so a refused read is ordinary data
    // for the table and not an exception that check must catch.
    std::function<std::string(const std::string&)> reread;
    std::string text;
    std::string expected;  // the written text, or the start of "error: …"
};

// Nonfatal expectations let one run report several broken rows. The row's name goes into both
// messages, since the failing line is the same for many rows.
void check(const Case& c) {
    const std::string got = c.reread(c.text);
    if (c.expected.starts_with("error: ")) {
        // A prefix match leaves the tail of a message free. For totalParts given as 2.0 the
        // expectation ends after the digit 2, so it holds whether the number is printed as `2` or
        // `2.0`.
        EXPECT_TRUE(got.starts_with(c.expected)) << c.name << ": " << got;
    } else {
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// Ends in a comma and stays open, so a member must follow. The strings below copy it, so it has to
// remain above them: objects at namespace scope are constructed in order of definition.
const std::string job_head = R"({"id":"j-1","kind":"lapExport","state":"running",)";
// Has no comma at either end; the text before it must supply one and the row adds the closing
// brace. The value "u" comes back as it was, which shows that times are carried as text and not
// parsed.
const std::string job_times = R"("createdAt":"2026-05-01T10:00:00Z","updatedAt":"u")";
const std::string minimal_job = job_head + R"("progressPermille":250,)" + job_times + "}";
// The three optional members stand as nulls between the progress and the times, the place the
// writer gives them whatever order the input used.
const std::string minimal_job_written =
    job_head + R"("progressPermille":250,"statusText":null,"result":null,"error":null,)" +
    job_times + "}";

// The permille value is stored as read: 65535 passes although it is above 1000, and the refusal
// comes at 65536, where 16 bits run out. Code that uses it as a share of 1000 can't count on that
// range from reading alone. The state is likewise free text, so "Succeeded" keeps its capital and
// isn't matched against a list.
TEST(CloudJobRecords, ReadByTheirTables) {
    // result and error are treated differently. result takes whatever JSON it is given, an object
    // with nested lists or the plain number 42, and returns it whole. error is read as a Problem,
    // so one without a title fails the entire job. Unknown members such as future are skipped.
    // With several members absent, the message names the first in table order: kind rather than
    // updatedAt.
    const Case cases[] = {
        {"job with its required members", reread<JobSummary>, minimal_job, minimal_job_written},
        {"job with null optionals", reread<JobSummary>,
         job_head + R"("progressPermille":250,"statusText":null,"result":null,"error":null,)" +
             job_times + "}",
         minimal_job_written},
        {"progress above 1000 unclamped", reread<JobSummary>,
         job_head + R"("progressPermille":65535,)" + job_times + "}",
         job_head + R"("progressPermille":65535,"statusText":null,"result":null,"error":null,)" +
             job_times + "}"},
        {"progress beyond 16 bits", reread<JobSummary>,
         job_head + R"("progressPermille":65536,)" + job_times + "}",
         "error: invalid value: integer `65536`"},
        {"negative progress", reread<JobSummary>,
         job_head + R"("progressPermille":-1,)" + job_times + "}",
         "error: invalid value: integer `-1`"},
        {"fractional progress", reread<JobSummary>,
         job_head + R"("progressPermille":2.5,)" + job_times + "}",
         "error: invalid type: floating point `2.5`"},
        {"progress missing", reread<JobSummary>, job_head + job_times + "}",
         "error: missing field `progressPermille`"},
        {"kind and updatedAt missing", reread<JobSummary>,
         R"({"id":"j","state":"s","progressPermille":1,"createdAt":"c"})",
         "error: missing field `kind`"},
        {"state in another case kept", reread<JobSummary>,
         R"({"id":"j","kind":"k","state":"Succeeded","progressPermille":1000,)" + job_times + "}",
         R"({"id":"j","kind":"k","state":"Succeeded","progressPermille":1000,"statusText":null,)"
         R"("result":null,"error":null,)" +
             job_times + "}"},
        {"result objects kept whole and an unknown member skipped", reread<JobSummary>,
         job_head + R"("progressPermille":1000,"result":{"file":{"artifactId":"a","n":[1,2]}},)" +
             R"("future":{"list":[{"x":1}]},"statusText":"Done",)" + job_times + "}",
         job_head + R"("progressPermille":1000,"statusText":"Done",)" +
             R"("result":{"file":{"artifactId":"a","n":[1,2]}},"error":null,)" + job_times + "}"},
        {"result a number", reread<JobSummary>,
         job_head + R"("progressPermille":1,"result":42,)" + job_times + "}",
         job_head + R"("progressPermille":1,"statusText":null,"result":42,"error":null,)" +
             job_times + "}"},
        {"failed job with its problem", reread<JobSummary>,
         job_head + R"("progressPermille":1,"error":{"type":"t","title":"Failed","status":422,)" +
             R"("code":"bad","detail":"The file is damaged","requestId":"r"},)" + job_times + "}",
         job_head + R"("progressPermille":1,"statusText":null,"result":null,)" +
             R"("error":{"type":"t","title":"Failed","status":422,"code":"bad",)" +
             R"("detail":"The file is damaged","requestId":"r","fieldErrors":[],)" +
             R"("retryAfterSeconds":null},)" + job_times + "}"},
        {"problem without its detail fails the job", reread<JobSummary>,
         job_head + R"("progressPermille":1,"error":{"type":"t"},)" + job_times + "}",
         "error: missing field `title`"},
        {"job as nine elements", reread<JobSummary>,
         R"(["j-1","lapExport","running",250,null,null,null,"2026-05-01T10:00:00Z","u"])",
         minimal_job_written},
        {"job as eight elements", reread<JobSummary>,
         R"(["j-1","lapExport","running",250,null,null,null,"c"])",
         "error: invalid length 8, expected struct JobSummary with 9 elements"},
        {"job as null", reread<JobSummary>, "null",
         "error: invalid type: null, expected struct JobSummary"},
        {"job response", reread<JobResponse>, R"({"job":)" + minimal_job + R"(,"more":[1]})",
         R"({"job":)" + minimal_job_written + "}"},
        {"empty job response", reread<JobResponse>, "{}", "error: missing field `job`"},
        {"job given twice", reread<JobResponse>,
         R"({"job":)" + minimal_job + R"(,"job":)" + minimal_job + "}",
         "error: duplicate field `job`"},
        {"job response whose job lacks createdAt", reread<JobResponse>,
         R"({"job":)" + job_head + R"("progressPermille":1,"updatedAt":"u"}})",
         "error: missing field `createdAt`"},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

// An object may omit distanceM, but an array may not: [1,2,3,"r"] stops at index 4, where
// distanceM belongs, and is refused with length 4. Adding 1200.5 is enough, because sectors, the
// sixth member, defaults to empty.
TEST(LapCandidateRecords, ReadByTheirTables) {
    // The time is 2^40, beyond 32 bits, and must return digit for digit, whereas a sectorIndex of
    // 2^32 is refused below.
    const std::string sector = R"({"name":"S1","sectorIndex":0,"timeMs":1099511627776,)"
                               R"("complete":true})";
    // Nullable and defaulted members follow separate rules: lapNumber may be null or absent, while
    // sectors may be absent but not null. complete has to be a JSON boolean, as 1 isn't converted.
    // One incomplete candidate fails the whole list, so a reader of Items never gets a partial
    // result.
    const Case cases[] = {
        {"candidate with its required members", reread<LapCandidate>,
         R"({"lapIndex":3,"lapTimeMs":91000,"recordedAt":"r"})",
         R"({"lapIndex":3,"lapNumber":null,"lapTimeMs":91000,"recordedAt":"r",)"
         R"("distanceM":null,"sectors":[]})"},
        {"null number and distance", reread<LapCandidate>,
         R"({"lapIndex":3,"lapNumber":null,"lapTimeMs":1,"recordedAt":"r","distanceM":null,)"
         R"("sectors":[)" +
             sector + R"(],"x":[[1]]})",
         R"({"lapIndex":3,"lapNumber":null,"lapTimeMs":1,"recordedAt":"r","distanceM":null,)"
         R"("sectors":[)" +
             sector + "]}"},
        {"null sectors", reread<LapCandidate>,
         R"({"lapIndex":3,"lapTimeMs":1,"recordedAt":"r","sectors":null})",
         "error: invalid type: null"},
        {"negative lap number", reread<LapCandidate>,
         R"({"lapIndex":3,"lapNumber":-1,"lapTimeMs":1,"recordedAt":"r"})",
         "error: invalid value: integer `-1`"},
        {"time and recording missing", reread<LapCandidate>, R"({"lapIndex":3})",
         "error: missing field `lapTimeMs`"},
        {"candidate as five elements", reread<LapCandidate>, R"([1,2,3,"r",1200.5])",
         R"({"lapIndex":1,"lapNumber":2,"lapTimeMs":3,"recordedAt":"r","distanceM":1200.5,)"
         R"("sectors":[]})"},
        {"candidate as four elements", reread<LapCandidate>, R"([1,2,3,"r"])",
         "error: invalid length 4, expected struct LapCandidate with 6 elements"},
        {"sector complete as a number", reread<SectorSummary>,
         R"({"name":"S","sectorIndex":0,"timeMs":1,"complete":1})", "error: invalid type"},
        {"sector without complete", reread<SectorSummary>,
         R"({"name":"S","sectorIndex":0,"timeMs":1})", "error: missing field `complete`"},
        {"sector index beyond 32 bits", reread<SectorSummary>,
         R"({"name":"S","sectorIndex":4294967296,"timeMs":1,"complete":true})",
         "error: invalid value: integer `4294967296`"},
        {"sector as three elements", reread<SectorSummary>, R"(["S",0,1])",
         "error: invalid length 3, expected struct SectorSummary with 4 elements"},
        {"candidate list", reread<Items<LapCandidate>>, R"({"items":[]})", R"({"items":[]})"},
        {"a bad candidate fails the list", reread<Items<LapCandidate>>,
         R"({"items":[{"lapIndex":1}]})", "error: missing field `lapTimeMs`"},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

// Sizes near the integer limits must come back exactly. partSizeBytes 18446744073709551615 is 2^64
// - 1, which a double can't hold, so a detour through floating point would change its digits.
// totalParts stands at 2^32 - 1, and a part number one higher is refused.
TEST(UploadAndImportRecords, ReadByTheirTables) {
    // Carries five members; the other four, from sizeBytes to error, come back as nulls in the
    // completed upload.
    const std::string artifact = R"({"id":"a","kind":"telemetry","state":"ready",)"
                                 R"("fileName":"f","contentType":"c"})";
    // Leaves out files, jobId, createdResourceIds and error. The written import shows the two
    // lists as [] and the other two as null.
    const std::string import_record =
        R"({"id":"i","kind":"lap","state":"complete","createdAt":"c","updatedAt":"u",)"
        R"("expiresAt":"e"})";
    // Repeated keys depend on the container: a second record member is an error, but in headers
    // the last value wins, so b given as "1" and then "3" ends as "3", with a sorted before it.
    // Key case matters, so PartNumber counts as unknown and partNumber is reported missing.
    // verificationJob must be a job, not null, and is written after artifact even when it arrives
    // first.
    const Case cases[] = {
        {"empty upload session", reread<UploadSession>, "{}", "error: missing field `id`"},
        {"empty import", reread<ImportSummary>, "{}", "error: missing field `id`"},
        {"empty download ticket", reread<DownloadTicket>, "{}", "error: missing field `url`"},
        {"session without its parts", reread<UploadSession>,
         R"({"id":"s","importId":"i","clientFileId":"f","state":"open",)"
         R"("partSizeBytes":18446744073709551615,"totalParts":4294967295,"expiresAt":"e"})",
         R"({"id":"s","importId":"i","clientFileId":"f","state":"open",)"
         R"("partSizeBytes":18446744073709551615,"totalParts":4294967295,"completedParts":[],)"
         R"("expiresAt":"e"})"},
        {"session with null parts", reread<UploadSession>,
         R"({"id":"s","importId":"i","clientFileId":"f","state":"open","partSizeBytes":1,)"
         R"("totalParts":1,"completedParts":null,"expiresAt":"e"})",
         "error: invalid type: null"},
        {"session with a part number beyond 32 bits", reread<UploadSession>,
         R"({"id":"s","importId":"i","clientFileId":"f","state":"open","partSizeBytes":1,)"
         R"("totalParts":1,"completedParts":[{"partNumber":4294967296,"etag":"e"}],)"
         R"("expiresAt":"e"})",
         "error: invalid value: integer `4294967296`"},
        {"part whose number key is capitalised", reread<UploadSession>,
         R"({"id":"s","importId":"i","clientFileId":"f","state":"open","partSizeBytes":1,)"
         R"("totalParts":1,"completedParts":[{"PartNumber":1,"etag":"e"}],"expiresAt":"e"})",
         "error: missing field `partNumber`"},
        {"total parts as a float", reread<UploadSession>,
         R"({"id":"s","importId":"i","clientFileId":"f","state":"open","partSizeBytes":1,)"
         R"("totalParts":2.0,"expiresAt":"e"})",
         "error: invalid type: floating point `2"},
        {"ticket header given twice keeps the last", reread<DownloadTicket>,
         R"({"url":"u","method":"GET","headers":{"b":"1","a":"2","b":"3"},"expiresAt":"e",)"
         R"("fileName":"f","contentType":"c","sizeBytes":1,"sha256":""})",
         R"({"url":"u","method":"GET","headers":{"a":"2","b":"3"},"expiresAt":"e",)"
         R"("fileName":"f","contentType":"c","sizeBytes":1,"sha256":""})"},
        {"ticket header as a number", reread<DownloadTicket>,
         R"({"url":"u","method":"GET","headers":{"a":1},"expiresAt":"e","fileName":"f",)"
         R"("contentType":"c","sizeBytes":1})",
         "error: invalid type"},
        {"import with null error and job", reread<ImportSummary>,
         R"({"id":"i","kind":"lap","state":"complete","jobId":null,"error":null,)"
         R"("createdAt":"c","updatedAt":"u","expiresAt":"e"})",
         R"({"id":"i","kind":"lap","state":"complete","files":[],"jobId":null,)"
         R"("createdResourceIds":[],"error":null,"createdAt":"c","updatedAt":"u",)"
         R"("expiresAt":"e"})"},
        {"import file without state", reread<ImportSummary>,
         R"({"id":"i","kind":"lap","state":"s","files":[{"clientFileId":"f"}],)"
         R"("createdAt":"c","updatedAt":"u","expiresAt":"e"})",
         "error: missing field `state`"},
        {"completed upload", reread<CompleteUploadResponse>,
         R"({"verificationJob":)" + minimal_job + R"(,"artifact":)" + artifact + "}",
         R"({"artifact":{"id":"a","kind":"telemetry","state":"ready","fileName":"f",)"
         R"("contentType":"c","sizeBytes":null,"sha256":null,"recordingId":null,"error":null},)"
         R"("verificationJob":)" +
             minimal_job_written + "}"},
        {"completed upload with a null job", reread<CompleteUploadResponse>,
         R"({"artifact":)" + artifact + R"(,"verificationJob":null})", "error: invalid type: null"},
        {"completed upload without its artifact", reread<CompleteUploadResponse>,
         R"({"verificationJob":)" + minimal_job + "}", "error: missing field `artifact`"},
        {"completed import", reread<CompleteImportResponse>,
         R"({"import":)" + import_record + R"(,"job":)" + minimal_job + "}",
         R"({"import":{"id":"i","kind":"lap","state":"complete","files":[],"jobId":null,)"
         R"("createdResourceIds":[],"error":null,"createdAt":"c","updatedAt":"u",)"
         R"("expiresAt":"e"},"job":)" +
             minimal_job_written + "}"},
        {"completed import without its job", reread<CompleteImportResponse>,
         R"({"import":)" + import_record + "}", "error: missing field `job`"},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

// Unset optionals and empty lists are still written, as null and [], so a request's set of keys
// doesn't depend on its values.
TEST(UploadRequests, WriteEveryMemberInOrder) {
    using kelvanor::application::records::cloud_transfers::CompletedPart;
    // Designated initialisers have to follow declaration order in C++20, so reordering a request's
    // fields stops these lines from compiling. The JSON key order is checked by the exact text.
    EXPECT_EQ(written(CreateUploadSessionRequest{.import_id = "i", .client_file_id = "f"}),
              R"({"importId":"i","clientFileId":"f"})");
    // The first etag contains quote characters of its own, which must be escaped in the output and
    // not dropped. The second part leaves size_bytes unset and gets null for sizeBytes.
    EXPECT_EQ(written(CompleteUploadRequest{
                  .parts = {CompletedPart{.part_number = 1, .etag = "\"a\"", .size_bytes = 5},
                            CompletedPart{.part_number = 2, .etag = "b"}},
                  .sha256 = "d"}),
              R"({"parts":[{"partNumber":1,"etag":"\"a\"","sizeBytes":5},)"
              R"({"partNumber":2,"etag":"b","sizeBytes":null}],"sha256":"d"})");
    EXPECT_EQ(written(MaterializeRequest{}), R"({"selectedLapIndices":[]})");
    // The indices keep the order they were given in; 4 before 1 isn't sorted.
    EXPECT_EQ(written(MaterializeRequest{.selected_lap_indices = {4, 1}}),
              R"({"selectedLapIndices":[4,1]})");
    EXPECT_EQ(written(OutingExportRequest{.recording_id = ""}), R"({"recordingId":""})");
    EXPECT_EQ(written(LapExportRequest{}), R"({"videoArtifactId":null})");
    EXPECT_EQ(written(LapExportRequest{.video_artifact_id = "v"}), R"({"videoArtifactId":"v"})");
}

}  // namespace
}  // namespace orsolt::api::records
