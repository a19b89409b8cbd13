/*
 * Packs the outcome of a request into a result record and writes that record as one JSON object of
 * bounded size. The value and the error each come out as null when absent, so a reply names both
 * keys whichever way the request went. Pieces pass through one buffer that remembers an overflow
 * by its own length, which lets the encoder append without checks and test once at the end.
 */
#include "kelvanor-worker/analysis_result.hpp"

#include <string_view>

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::worker {
namespace {

// The reply's text, written straight into one buffer that stops growing once it passes the
// limit: a value far too large costs no more than the limit to refuse.
class BoundedReply {
  public:
    explicit BoundedReply(std::size_t limit) : limit_(limit) {}

    // A piece goes in whole or not at all. With a limit of 10 and 8 bytes held, a piece of 5
    // brings the text to 13; later pieces are then ignored, and the excess length marks the
    // overflow.
    void append(std::string_view piece) {
        if (!overflowed())
            text_.append(piece);
    }
    void append_value(const std::optional<Json>& value) {
        if (!value)
            return append("null");
        if (!overflowed())
            telemetry::json::append_json(text_, *value, {.stop_after_bytes = limit_});
    }
    void append_error(const std::optional<ApplicationError>& error) {
        if (!error)
            return append("null");
        if (!overflowed())
            application::append_json(text_, *error);
    }
    bool overflowed() const { return text_.size() > limit_; }
    std::string take() { return std::move(text_); }

  private:
    std::size_t limit_;
    std::string text_;
};

}  // namespace

AnalysisResult analysis_result(application::Outcome outcome, std::uint64_t execution_ms,
                               const Uuid& worker_instance) {
    AnalysisResult result;
    if (outcome) {
        result.value = std::move(*outcome);
    } else {
        result.error = std::move(outcome.error());
    }
    // The preparation and deferred times are not set here and keep the record's defaults.
    result.execution_ms = execution_ms;
    result.worker_instance = worker_instance;
    return result;
}

std::expected<std::string, ApplicationError> encode_worker_reply(const AnalysisResult& result,
                                                                 std::size_t limit) {
    BoundedReply out(limit);
    out.append("{\"value\":");
    out.append_value(result.value);
    out.append(",\"error\":");
    out.append_error(result.error);
    out.append(",\"execution_ms\":");
    out.append(std::to_string(result.execution_ms));
    out.append(",\"preparation_ms\":");
    out.append(std::to_string(result.preparation_ms));
    out.append(",\"deferred_ms\":");
    out.append(std::to_string(result.deferred_ms));
    if (result.worker_instance) {
        out.append(",\"worker_instance\":\"");
        out.append(result.worker_instance->to_string());
        out.append("\"");
    }
    out.append("}");
    // A reply of exactly `limit` bytes still passes.
    if (out.overflowed()) {
        return std::unexpected(application::ApplicationError::make(
            application::ErrorCode::limit_exceeded, application::response_limit_message));
    }
    return out.take();
}

}  // namespace kelvanor::worker
