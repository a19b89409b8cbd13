#pragma once

// The steps of `__input` that build and feed one admitted source.

#include <expected>
#include <optional>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/worker/input_message.hpp"
#include "kelvanor-worker/telemetry/worker_telemetry_state.hpp"

namespace kelvanor::worker {

// What a `begin` asks for, read and checked before any admitted source is touched.
struct BeginAdmission {
    telemetry::AklnStreamHeader stream;
    std::optional<telemetry::RecordedHeader> recorded;
    std::optional<std::uint64_t> projection_source_records;
    std::optional<std::vector<telemetry::AklnChannel>> projection_catalog;
    std::optional<Json> download;
};

std::expected<BeginAdmission, application::ApplicationError> read_begin_admission(
    const application::records::worker::BeginInput& begin);

// True when the begin resumes the admitted source: the same headers,
// provenance and catalog, a `through` not behind it, no record half received
// and no older context.
bool begin_resumes(const BeginAdmission& admission,
                   const application::records::worker::BeginInput& begin,
                   const AdmittedSource& admitted);

// With `columns_follow` a recorded source's columns are sized at once for
// the column blocks that the desktop program sends in place of its Rows chunks.
std::expected<AdmittedSource, application::ApplicationError> admit_source(BeginAdmission admission,
                                                                          bool columns_follow);

// What a recorded source's rows cost the budget once its columns are sized.
std::uint64_t recorded_rows_reserve(const telemetry::RecordedHeader& header);

// True when the columns of a begun source come as column blocks: a completed
// recorded source that is no projection (whose rows go as chunks), and
// whose rows fit the budget beside what the worker holds.
bool columns_follow_begin(const WorkerTelemetryState& state, const BeginAdmission& admission);

// Applies a record whose bytes are all there: a live stream record to the
// live outing, a recorded chunk to the recorded publication.
std::expected<void, application::ApplicationError> apply_completed_record(
    AdmittedSource& source, const PendingRecord& record);

// limit_exceeded for the 384 MiB cache budget, with the estimate and the
// reserve that passed it in its details.
application::ApplicationError cache_budget_error(std::uint64_t retained, std::uint64_t reserve);

// The acknowledgement of an admitted source, or the budget error when the
// retained estimate is over the budget.
application::Outcome acknowledge_source(const WorkerTelemetryState& state, const Uuid& id);

// Raw projection pages are assembled for the recorded projections.
application::Outcome admit_raw_page_fragment(
    WorkerTelemetryState& state, const application::records::worker::RawFragmentInput& fragment);

}  // namespace kelvanor::worker
