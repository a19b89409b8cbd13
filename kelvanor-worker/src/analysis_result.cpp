#include "kelvanor-worker/analysis_result.hpp"

#include <string_view>

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::worker {
namespace {

// Appends pieces while they fit under the limit; the first piece that would
// pass it is dropped and the buffer remembers the overflow, so a value that
// is far too large costs no more than the limit.
class BoundedBuffer {
  public:
    explicit BoundedBuffer(std::size_t limit) : limit_(limit) {}

    void append(std::string_view piece) {
        if (overflowed_ || piece.size() > limit_ - text_.size()) {
            overflowed_ = true;
            return;
        }
        text_.append(piece);
    }
    bool overflowed() const { return overflowed_; }
    std::string take() { return std::move(text_); }

  private:
    std::size_t limit_;
    std::string text_;
    bool overflowed_ = false;
};

std::string encoded_value(const AnalysisResult& result) {
    if (!result.value) {
        return "null";
    }
    return telemetry::json::write_json(*result.value);
}

std::string encoded_error(const AnalysisResult& result) {
    std::string text;
    if (!result.error) {
        return "null";
    }
    application::append_json(text, *result.error);
    return text;
}

}  // namespace

AnalysisResult analysis_result(application::Outcome outcome, std::uint64_t execution_ms,
                               const Uuid& worker_instance) {
    AnalysisResult result;
    if (outcome) {
        result.value = std::move(*outcome);
    } else {
        result.error = std::move(outcome.error());
    }
    result.execution_ms = execution_ms;
    result.worker_instance = worker_instance;
    return result;
}

std::expected<std::string, ApplicationError> encode_worker_reply(const AnalysisResult& result,
                                                                 std::size_t limit) {
    BoundedBuffer out(limit);
    out.append("{\"value\":");
    out.append(encoded_value(result));
    out.append(",\"error\":");
    out.append(encoded_error(result));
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
    if (out.overflowed()) {
        return std::unexpected(application::ApplicationError::make(
            application::ErrorCode::limit_exceeded, application::response_limit_message));
    }
    return out.take();
}

}  // namespace kelvanor::worker
