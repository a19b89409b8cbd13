/*
 * Converts an analysis result to and from its JSON envelope, tests whether that envelope fits a
 * byte budget, and counts running jobs through a hold object. Writing and measuring share one
 * function for the members around the value, so the measured size follows the written form.
 */
#include "kelvanor-application/analysis/analysis_job.hpp"

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/records/application_error_kind.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

// The envelope with a null value: the members written around the value.
Json envelope_without_value(const AnalysisResult& result) {
    Json value = Json::object();
    value["value"] = nullptr;
    // The error is written as null when there is none, while worker_instance is left out
    // altogether when unset.
    value["error"] = result.error ? to_json(*result.error) : Json(nullptr);
    value["execution_ms"] = result.execution_ms;
    value["preparation_ms"] = result.preparation_ms;
    value["deferred_ms"] = result.deferred_ms;
    if (result.worker_instance) {
        value["worker_instance"] = result.worker_instance->to_string();
    }
    return value;
}

constexpr std::size_t null_text_bytes = 4;  // "null", written in place of the value

}  // namespace

AnalysisResult AnalysisResult::failure(ApplicationError error) {
    AnalysisResult result;
    result.error = std::move(error);
    return result;
}

Json to_json(const AnalysisResult& result) {
    Json value = envelope_without_value(result);
    if (result.value) {
        value["value"] = *result.value;
    }
    return value;
}

bool AnalysisResult::fits_within(std::size_t budget) const {
    const std::size_t shell = telemetry::json::write_json(envelope_without_value(*this)).size();
    if (!value) {
        return shell <= budget;
    }
    // Swaps the placeholder for the real value in the sum. With a shell of 200 bytes and a budget
    // of 1000, 196 bytes surround the value and 804 remain for it. The comparison comes first
    // because budget - around is unsigned and would wrap.
    const std::size_t around = shell - null_text_bytes;
    return around <= budget && encoded_size_within_limit(*value, budget - around).has_value();
}

const RecordSpec<AnalysisResult>& AnalysisResult::spec() {
    // Unknown keys are skipped and the two defaulted timings may be missing, so a reply with extra
    // or fewer of these members still decodes; execution_ms has no such default.
    static const auto spec = declare_record<AnalysisResult>(
        {.name = "AnalysisResult",
         .identity = "kelvanor_application::AnalysisResult",
         .unknown_keys = UnknownKeys::skip},
        {field<&AnalysisResult::value, kinds::Optional<kinds::AnyValue>>("value"),
         field<&AnalysisResult::error, kinds::Optional<kinds::ApplicationErrorValue>>("error"),
         field<&AnalysisResult::execution_ms, kinds::U64>("execution_ms"),
         field<&AnalysisResult::preparation_ms, kinds::U64>("preparation_ms", {.defaulted = true}),
         field<&AnalysisResult::deferred_ms, kinds::U64>("deferred_ms", {.defaulted = true}),
         field<&AnalysisResult::worker_instance, kinds::Optional<kinds::UuidText>>(
             "worker_instance")});
    return spec;
}

std::expected<AnalysisResult, ApplicationError> read_analysis_result(Json reply) {
    return decode_operation_arguments<Record<AnalysisResult>>(std::move(reply));
}

// Counts one job for as long as the hold lives. The shared pointer keeps the tracker alive until
// the destructor has taken the count back, and a null tracker makes both steps do nothing.
AnalysisJobHold::AnalysisJobHold(std::shared_ptr<Responsiveness> tracker)
    : tracker_(std::move(tracker)) {
    if (tracker_) {
        tracker_->headroom.native_or_analysis_jobs.fetch_add(1);
    }
}

AnalysisJobHold::~AnalysisJobHold() {
    if (tracker_) {
        tracker_->headroom.native_or_analysis_jobs.fetch_sub(1);
    }
}

AnalysisRequest pending_preparation_request() {
    return AnalysisRequest{.operation = "__pending_preparation", .source = "", .context = nullptr};
}

}  // namespace kelvanor::application
