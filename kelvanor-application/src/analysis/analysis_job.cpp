#include "kelvanor-application/analysis/analysis_job.hpp"

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

std::optional<std::uint64_t> read_ms(const Json& reply, const char* key) {
    const auto found = reply.find(key);
    if (found == reply.end()) {
        return std::uint64_t{0};
    }
    if (!found->is_number_unsigned()) {
        return std::nullopt;
    }
    return found->get<std::uint64_t>();
}

std::expected<ApplicationError, std::string> read_error(const Json& error) {
    const auto code = error.find("code");
    const auto message = error.find("message");
    if (!error.is_object() || code == error.end() || !code->is_string() || message == error.end() ||
        !message->is_string()) {
        return std::unexpected(std::string("invalid error record"));
    }
    std::optional<ErrorCode> parsed;
    for (int value = 0; value <= static_cast<int>(ErrorCode::internal); ++value) {
        if (error_code_name(static_cast<ErrorCode>(value)) == code->get_ref<const std::string&>()) {
            parsed = static_cast<ErrorCode>(value);
        }
    }
    if (!parsed) {
        return std::unexpected("unknown error code `" + code->get<std::string>() + "`");
    }
    ApplicationError result = ApplicationError::make(*parsed, message->get<std::string>());
    if (const auto retry = error.find("retry_after_ms");
        retry != error.end() && retry->is_number_unsigned()) {
        result.retry_after_ms = retry->get<std::uint64_t>();
    }
    if (const auto details = error.find("details");
        details != error.end() && details->is_object()) {
        for (const auto& [key, value] : details->items()) {
            result.details[key] = value;
        }
    }
    return result;
}

ApplicationError invalid_reply(std::string_view why) {
    return ApplicationError::make(ErrorCode::worker_failed,
                                  "The analysis worker sent an invalid reply: " + std::string(why));
}

// The envelope with a null value: the members written around the value.
Json envelope_without_value(const AnalysisResult& result) {
    Json value = Json::object();
    value["value"] = nullptr;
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
    const std::size_t around = shell - null_text_bytes;
    return around <= budget && encoded_size_within_limit(*value, budget - around).has_value();
}

std::expected<AnalysisResult, ApplicationError> read_analysis_result(Json reply) {
    if (!reply.is_object()) {
        return std::unexpected(invalid_reply("not an object"));
    }
    AnalysisResult result;
    if (const auto value = reply.find("value"); value != reply.end() && !value->is_null()) {
        result.value = std::move(*value);
    }
    if (const auto error = reply.find("error"); error != reply.end() && !error->is_null()) {
        auto read = read_error(*error);
        if (!read) {
            return std::unexpected(invalid_reply(read.error()));
        }
        result.error = std::move(*read);
    }
    const auto execution = read_ms(reply, "execution_ms");
    if (!execution) {
        return std::unexpected(invalid_reply("execution_ms is not an unsigned integer"));
    }
    result.execution_ms = *execution;
    if (const auto instance = reply.find("worker_instance");
        instance != reply.end() && instance->is_string()) {
        if (auto parsed = parse_uuid(instance->get_ref<const std::string&>())) {
            result.worker_instance = *parsed;
        }
    }
    return result;
}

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
