/*
 * Inspects one local telemetry file and reports on it, without touching the worker's telemetry
 * state. The arguments are decoded and checked, the file is loaded against the expected revision,
 * and the report is built for the requested offset and limit.
 */
#include "kelvanor-worker/imports/revision_checked_file.hpp"

#include <utility>

#include "kelvanor-analysis-core/imports/import_report.hpp"
#include "kelvanor-analysis-core/imports/opened_import_file.hpp"
#include "kelvanor-application/features/imports_feature.hpp"
#include "kelvanor-application/records/imports/import_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-worker/execution_time.hpp"

namespace kelvanor::worker {
namespace {

// Native import preparation has a slice of its own with the same length; changing one does not
// change the other.
constexpr ExecutionDuration inspection_slice = std::chrono::seconds(10);

}  // namespace

application::Outcome inspect_import_file(application::Json arguments) {
    namespace im = application::records::imports;
    auto call = application::decode_operation_arguments<application::Record<im::InspectFile>>(
        std::move(arguments));
    if (!call) {
        return std::unexpected(std::move(call.error()));
    }
    // Native import preparation runs this same check on its path and revision, so a rule added
    // there applies to both operations.
    if (auto checked = application::check_inspect_file(*call); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    // Starts only after decoding and checking, so those do not count against the slice.
    const ExecutionTime deadline = execution_deadline_after(execution_now(), inspection_slice);
    auto file = analysis::load_inspected_file(call->path, call->expected_revision, deadline);
    if (!file) {
        return std::unexpected(std::move(file.error()));
    }
    auto report = analysis::build_import_report(*file->source, call->offset, call->limit);
    if (!report) {
        return report;
    }
    // Each member replaces one of the report's own in place, or comes last.
    (*report)["path"] = file->canonical_path;
    (*report)["file_revision"] = file->revision;
    (*report)["file_bytes"] = file->size;
    (*report)["telemetry_loaded"] = false;
    (*report)["remembered_choices_applied"] = false;
    return report;
}

}  // namespace kelvanor::worker
