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

std::expected<AdmittedSource, application::ApplicationError> admit_source(BeginAdmission admission);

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
