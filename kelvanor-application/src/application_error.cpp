#include "kelvanor-application/application_error.hpp"

#include <array>

#include "kelvanor-application/registry/record_reader.hpp"
#include "telemetry-lib/util/json_form.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

constexpr std::array<std::string_view, 11> code_names = {
    "disabled",
    "busy",
    "conflict",
    "invalid_arguments",
    "not_found",
    "unavailable",
    "confirmation_required",
    "cancelled",
    "limit_exceeded",
    "worker_failed",
    "internal",
};

}  // namespace

std::string_view error_code_name(ErrorCode code) {
    return code_names[static_cast<std::size_t>(code)];
}

ApplicationError ApplicationError::make(ErrorCode code, std::string_view message) {
    ApplicationError error;
    error.code = code;
    error.message = std::string(message);
    return error;
}

ApplicationError ApplicationError::retry_later(ErrorCode code, std::string_view message,
                                               std::uint64_t retry_after_ms) {
    ApplicationError error = make(code, message);
    error.retry_after_ms = retry_after_ms;
    return error;
}

ApplicationError ApplicationError::revision_conflict(std::uint64_t expected_revision,
                                                     std::uint64_t actual_revision) {
    ApplicationError error =
        make(ErrorCode::conflict, "The object changed; inspect it before retrying.");
    error.details["expected_revision"] = expected_revision;
    error.details["actual_revision"] = actual_revision;
    return error;
}

ApplicationError ApplicationError::from_os_error(const platform::OsError& error) {
    return make(ErrorCode::unavailable, error.message);
}

ApplicationError ApplicationError::invalid_arguments(std::string_view decoder_text) {
    return make(ErrorCode::invalid_arguments, decoder_text);
}

Json to_json(const ApplicationError& error) {
    Json value = Json::object();
    value["code"] = std::string(error_code_name(error.code));
    value["message"] = error.message;
    if (error.retry_after_ms) {
        value["retry_after_ms"] = *error.retry_after_ms;
    }
    if (!error.details.empty()) {
        Json details = Json::object();
        for (const auto& [key, entry] : error.details) {
            details[key] = entry;
        }
        value["details"] = std::move(details);
    }
    return value;
}

void append_json(std::string& out, const ApplicationError& error) {
    telemetry::json::append_json(out, to_json(error));
}

std::expected<ApplicationError, std::string> application_error_from_json(const Json& value) {
    namespace form = telemetry::json;
    if (!value.is_object()) {
        return std::unexpected(form::invalid_type(value, "struct ApplicationError").message);
    }
    ApplicationError error;
    const auto code = value.find("code");
    if (code == value.end()) {
        return std::unexpected(form::missing_field("code").message);
    }
    if (!code->is_string()) {
        return std::unexpected(form::invalid_type(*code, "a string").message);
    }
    const auto index = form::variant_index(code->get_ref<const std::string&>(), code_names);
    if (!index) {
        return std::unexpected(index.error().message);
    }
    error.code = static_cast<ErrorCode>(*index);
    const auto message = value.find("message");
    if (message == value.end()) {
        return std::unexpected(form::missing_field("message").message);
    }
    if (!message->is_string()) {
        return std::unexpected(form::invalid_type(*message, "a string").message);
    }
    error.message = message->get<std::string>();
    const auto retry = value.find("retry_after_ms");
    if (retry != value.end() && !retry->is_null()) {
        auto hint = read_u64(*retry);
        if (!hint) {
            return std::unexpected(hint.error());
        }
        error.retry_after_ms = *hint;
    }
    const auto details = value.find("details");
    if (details != value.end()) {
        if (!details->is_object()) {
            return std::unexpected(form::invalid_type(*details, "a map").message);
        }
        for (const auto& [key, entry] : details->items()) {
            error.details[key] = entry;
        }
    }
    return error;
}

}  // namespace kelvanor::application
