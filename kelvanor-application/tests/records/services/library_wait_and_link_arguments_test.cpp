// Script library and Scripts window commands, waits for jobs and changes, file
// inspection before import, analysis links, and the worker's acknowledgement.
#include <gtest/gtest.h>

#include "kelvanor-application/records/analysis/analysis_records.hpp"
#include "kelvanor-application/records/command_jobs/command_job_records.hpp"
#include "kelvanor-application/records/context_links/context_link_records.hpp"
#include "kelvanor-application/records/imports/import_records.hpp"
#include "kelvanor-application/records/script_navigation/script_navigation_records.hpp"
#include "kelvanor-application/records/scripts/script_records.hpp"
#include "kelvanor-application/records/state/state_records.hpp"
#include "kelvanor-application/records/track_library/track_library_records.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records {
namespace {

using namespace kelvanor::application::testing;

// `source` and `edits` may be null or left out and are then written as null, so a request that
// carries neither still reads. `replace_all` becomes false when its key is missing, yet an
// explicit null is refused: the default fills a gap and does not replace a value. An empty
// `new_text` is kept, while a missing one is an error.
const std::vector<RecordCase>& script_edit_cases() {
    // Built once, on the first call, and handed out by reference, so a row added here reaches both
    // the reader test and the schema test below.
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"path": "math/g.luau", "source": null, "edits": null, "expected_revision": "r1"})",
            R"({"path":"math/g.luau","source":null,"edits":null,"expected_revision":"r1"})"),
        fails(R"({"path": "math/g.luau", "source": "x"})", "missing field `expected_revision`"),
        fails(
            R"({"path": "p", "edits": [{"old_text": "a", "new_text": "b", "replace_all": null}], "expected_revision": "r"})",
            "invalid type: null, expected a boolean"),
        reads(
            R"({"path": "p", "edits": [{"old_text": "a", "new_text": ""}], "expected_revision": "r"})",
            R"({"path":"p","source":null,"edits":[{"old_text":"a","new_text":"","replace_all":false}],"expected_revision":"r"})"),
        fails(R"({"path": "p", "edits": [{"old_text": "a"}], "expected_revision": "r"})",
              "missing field `new_text`"),
        fails(
            R"({"path": "p", "edits": [{"old_text": "a", "new_text": "b", "all": true}], "expected_revision": "r"})",
            "unknown field `all`, expected one of `old_text`, `new_text`, `replace_all`"),
        fails(R"({"path": "p", "expected_revision": 3})",
              "invalid type: integer `3`, expected a string"),
    };
    return cases;
}

// Unlike in the edit command, `source` must be a string here: null is refused rather than read as
// absent.
const std::vector<RecordCase>& script_create_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"path": "math/g.luau", "source": null})",
              "invalid type: null, expected a string"),
    };
    return cases;
}

// A null `path` is written back as null, so the key stays in the output even when there is no
// path.
const std::vector<RecordCase>& script_validate_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"source": "return 1", "path": null})", R"({"source":"return 1","path":null})"),
    };
    return cases;
}

// Tab names match by exact case, so `Math` is refused. When both fields are missing, the message
// names only the first: `{}` reports `expected_revision`, not `tab`.
const std::vector<RecordCase>& select_tab_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"expected_revision": 1, "tab": "Math"})",
              "unknown variant `Math`, expected one of `math`, `events`, `aggregations`, "
              "`modules`"),
        fails(R"({"expected_revision": 1})", "missing field `tab`"),
        fails(R"({})", "missing field `expected_revision`"),
    };
    return cases;
}

// The two revisions differ in type: `expected_revision` is an unsigned number, `script_revision` a
// string. Neither is converted, so `"1"` fails for the first and `5` for the second.
const std::vector<RecordCase>& open_editor_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"expected_revision": "1", "path": "p", "script_revision": "r"})",
              R"(invalid type: string "1", expected u64)"),
        fails(R"({"expected_revision": 1, "path": "p", "script_revision": 5})",
              "invalid type: integer `5`, expected a string"),
    };
    return cases;
}

// `timeout_ms` has no default here, whereas a missing `include_result` becomes true. The timeout
// must be a non-negative integer: `-5` fails on its value and `2500.0` on its type, although its
// fraction is zero. 60000 passes, so reading sets no limit below that.
const std::vector<RecordCase>& job_wait_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"id": $1, "timeout_ms": 2500})",
              R"({"id":$1,"timeout_ms":2500,"include_result":true})"),
        fails(R"({"id": $1, "timeout_ms": 2500, "include_result": null})",
              "invalid type: null, expected a boolean"),
        fails(R"({"id": $1})", "missing field `timeout_ms`"),
        fails(R"({"id": $1, "timeout_ms": 2500.0})",
              "invalid type: floating point `2500.0`, expected u64", whole_float),
        fails(R"({"id": $1, "timeout_ms": -5})", "invalid value: integer `-5`, expected u64"),
        fails(R"({"id": 4, "timeout_ms": 1})",
              "invalid type: integer `4`, expected a formatted UUID string"),
        reads(R"({"id": $1, "timeout_ms": 60000})",
              R"({"id":$1,"timeout_ms":60000,"include_result":true})"),
    };
    return cases;
}

// As with the job wait, leaving out the timeout is an error, not a wait of some default length.
const std::vector<RecordCase>& command_wait_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"id": $1})", "missing field `timeout_ms`"),
    };
    return cases;
}

// Here a missing timeout does have a default, 5000. `features` keeps null and an empty list apart:
// a missing key is written as null while `[]` stays `[]`, so the two remain distinct after
// reading.
const std::vector<RecordCase>& change_wait_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"after_revision": 4})",
              R"({"after_revision":4,"timeout_ms":5000,"features":null})"),
        reads(R"({"after_revision": 4, "features": null})",
              R"({"after_revision":4,"timeout_ms":5000,"features":null})"),
        reads(R"({"after_revision": 4, "features": []})",
              R"({"after_revision":4,"timeout_ms":5000,"features":[]})"),
    };
    return cases;
}

// A bare path yields `offset` 0 and `limit` 128. These defaults stand in for missing keys only, so
// a null `offset` fails, while `expected_revision` does take null. A limit of 600 is kept as given
// and not cut back to the default.
const std::vector<RecordCase>& import_file_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"path": "/data/a.kln"})",
              R"({"path":"/data/a.kln","expected_revision":null,"offset":0,"limit":128})"),
        fails(R"({"path": "/a", "offset": null})", "invalid type: null, expected usize"),
        fails(R"({"path": "/a", "limit": -1})", "invalid value: integer `-1`, expected usize"),
        fails(R"({"path": "/a", "limit": 1.5})",
              "invalid type: floating point `1.5`, expected usize"),
        reads(R"({"path": "a.kln", "expected_revision": null, "limit": 600})",
              R"({"path":"a.kln","expected_revision":null,"offset":0,"limit":600})"),
    };
    return cases;
}

// `offset`, valid for the import inspection above, is an unknown field here. With exactly two
// known fields the message joins them with `or` instead of listing them after `one of`.
const std::vector<RecordCase>& track_inspection_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"path": "/t/a.ktrck", "expected_revision": null})",
              R"({"path":"/t/a.ktrck","expected_revision":null})"),
        fails(R"({"path": "/t/a.ktrck", "offset": 0})",
              "unknown field `offset`, expected `path` or `expected_revision`"),
    };
    return cases;
}

// `$U` in the input comes back as `$1`, so two spellings of an id are written in one form.
// `target` may be null or left out, but `sources` must be present even when the list is empty.
const std::vector<RecordCase>& context_link_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision": 2, "page": $U, "sources": []})",
              R"({"expected_revision":2,"page":$1,"target":null,"sources":[]})"),
        reads(R"({"expected_revision": 2, "page": $1, "target": null, "sources": []})",
              R"({"expected_revision":2,"page":$1,"target":null,"sources":[]})"),
        fails(R"({"expected_revision": 2, "page": $1})", "missing field `sources`"),
    };
    return cases;
}

// Unknown keys are dropped here instead of refused: `frames` is read past and does not appear in
// the output. service_records_test.cpp has a function of the same name, and the unnamed namespace
// keeps the two from clashing at link time.
const std::vector<RecordCase>& input_ack_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"source": $1, "through": 40, "frames": 2})",
              R"({"source":$1,"through":40,"native_revision":null})",
              "the schema describes the answer's own keys"),
        fails(R"({"source": $1})", "missing field `through`"),
    };
    return cases;
}

// The record type is spelled out on each line because all tables share one C++ type: the compiler
// would not notice a table paired with the wrong record.
TEST(LibraryWaitAndLinkArgumentsTest, ReadAndWriteByTheirTables) {
    expect_record_cases<Record<scripts::Edit>>(script_edit_cases());
    expect_record_cases<Record<scripts::Create>>(script_create_cases());
    expect_record_cases<Record<scripts::Validate>>(script_validate_cases());
    expect_record_cases<Record<script_navigation::SelectTab>>(select_tab_cases());
    expect_record_cases<Record<script_navigation::OpenEditor>>(open_editor_cases());
    expect_record_cases<Record<analysis::WaitJobArguments>>(job_wait_cases());
    expect_record_cases<Record<command_jobs::Wait>>(command_wait_cases());
    expect_record_cases<Record<state::Wait>>(change_wait_cases());
    expect_record_cases<Record<imports::InspectFile>>(import_file_cases());
    expect_record_cases<Record<track_library::InspectFile>>(track_inspection_cases());
    expect_record_cases<Record<context_links::Create>>(context_link_cases());
    expect_record_cases<Record<analysis::InputAck>>(input_ack_cases());
}

// Holds the schemas to the same rows as the readers. The acknowledgement table is left out, since
// its reader accepts keys beyond those the schema describes.
TEST(LibraryWaitAndLinkArgumentsTest, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts({
        probe<Record<scripts::Edit>>(script_edit_cases()),
        probe<Record<scripts::Create>>(script_create_cases()),
        probe<Record<scripts::Validate>>(script_validate_cases()),
        probe<Record<script_navigation::SelectTab>>(select_tab_cases()),
        probe<Record<script_navigation::OpenEditor>>(open_editor_cases()),
        probe<Record<analysis::WaitJobArguments>>(job_wait_cases()),
        probe<Record<command_jobs::Wait>>(command_wait_cases()),
        probe<Record<state::Wait>>(change_wait_cases()),
        probe<Record<imports::InspectFile>>(import_file_cases()),
        probe<Record<track_library::InspectFile>>(track_inspection_cases()),
        probe<Record<context_links::Create>>(context_link_cases()),
    });
}

}  // namespace
}  // namespace kelvanor::application::records
