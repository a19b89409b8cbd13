/*
 * Builds application errors and converts them to and from JSON and debug text. The factory
 * functions fill an ApplicationError, to_json writes it, and application_error_from_json reads it
 * back through ErrorRecord, a private mirror with a declared record layout. Writing and reading
 * take the code names from one table, so the two directions agree on spelling. Optional parts are
 * left out when written and accepted as missing when read.
 */
#include "kelvanor-application/application_error.hpp"

#include <array>

#include "kelvanor-application/records/application_error_kind.hpp"
#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-application/records/value_kinds.hpp"
#include "kelvanor-application/registry/record_reader.hpp"
#include "telemetry-lib/util/json_form.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

// Indexed by the numeric value of ErrorCode, so the order must follow the enum's. A new code needs
// an entry at the same position here and in the debug table, and a larger array size in both.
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

// Same positions as code_names, used only for debug_text.
constexpr std::array<std::string_view, 11> code_debug_names = {
    "Disabled",
    "Busy",
    "Conflict",
    "InvalidArguments",
    "NotFound",
    "Unavailable",
    "ConfirmationRequired",
    "Cancelled",
    "LimitExceeded",
    "WorkerFailed",
    "Internal",
};

}  // namespace

// The index is not checked: the code must be one of the enum's declared values.
std::string_view error_code_name(ErrorCode code) {
    return code_names[static_cast<std::size_t>(code)];
}

std::string_view error_code_debug_name(ErrorCode code) {
    return code_debug_names[static_cast<std::size_t>(code)];
}

// An error with code busy, message wait and a retry after 500 ms gives: ApplicationError { code:
// Busy, message: "wait", retry_after_ms: Some(500), details: None }. The message goes through JSON
// encoding, which supplies the quotes and escapes quotes and line breaks inside it.
std::string debug_text(const ApplicationError& error) {
    std::string text = "ApplicationError { code: ";
    text += error_code_debug_name(error.code);
    text += ", message: " + Json(error.message).dump();
    text += ", retry_after_ms: ";
    text += error.retry_after_ms ? "Some(" + std::to_string(*error.retry_after_ms) + ")" : "None";
    text += ", details: ";
    text += error.details.empty() ? "None" : "Some(" + Json(error.details).dump() + ")";
    return text + " }";
}

ApplicationError ApplicationError::make(ErrorCode code, std::string_view message) {
    ApplicationError error;
    error.code = code;
    error.message = std::string(message);
    return error;
}

// The same as make, plus the delay after which the caller may try again.
ApplicationError ApplicationError::retry_later(ErrorCode code, std::string_view message,
                                               std::uint64_t retry_after_ms) {
    ApplicationError error = make(code, message);
    error.retry_after_ms = retry_after_ms;
    return error;
}

// Carries both revisions as details so the caller can tell how far it is behind: expecting 4 when
// the object is at 5 gives expected_revision 4 and actual_revision 5.
ApplicationError ApplicationError::revision_conflict(std::uint64_t expected_revision,
                                                     std::uint64_t actual_revision) {
    ApplicationError error =
        make(ErrorCode::conflict, "The object changed; inspect it before retrying.");
    error.details["expected_revision"] = expected_revision;
    error.details["actual_revision"] = actual_revision;
    return error;
}

// Keeps only the system's message; the code is unavailable whatever the cause was.
ApplicationError ApplicationError::from_os_error(const platform::OsError& error) {
    return make(ErrorCode::unavailable, error.message);
}

ApplicationError ApplicationError::invalid_arguments(std::string_view decoder_text) {
    return make(ErrorCode::invalid_arguments, decoder_text);
}

// The code and message are present in every result. A retry delay of 0 is still written, because
// presence is what counts, while an empty details map is left out and so reads back as empty.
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

namespace {

// The record as it is read: its members in the order code, message, retry_after_ms, details, so
// that the array form takes them by position too.
struct ErrorRecord {
    // The default is a placeholder until a read fills it; the code is a declared field without a
    // default.
    ErrorCode code = ErrorCode::internal;
    std::string message;
    std::optional<std::uint64_t> retry_after_ms;
    std::map<std::string, Json, std::less<>> details;
    static const RecordSpec<ErrorRecord>& spec();
};

// Built once, on first use, and shared by later reads. Keys not listed are skipped, so an error
// with extra members still reads. Only details is marked as defaulted, and retry_after_ms is
// optional by its kind.
const RecordSpec<ErrorRecord>& ErrorRecord::spec() {
    static const auto spec = declare_record<ErrorRecord>(
        {.name = "ApplicationError",
         .identity = "kelvanor_application::ApplicationError",
         .unknown_keys = UnknownKeys::skip},
        {field<&ErrorRecord::code, UnitEnum<ErrorCode>>("code"),
         field<&ErrorRecord::message, kinds::Text>("message"),
         field<&ErrorRecord::retry_after_ms, kinds::Optional<kinds::U64>>("retry_after_ms"),
         field<&ErrorRecord::details, kinds::Map<kinds::AnyValue>>("details",
                                                                   {.defaulted = true})});
    return spec;
}

}  // namespace

// The parameter only selects the overload for ErrorCode; its value is not used. The names come
// from the table to_json writes from, in the same order.
const UnitEnumSpec& unit_enum_spec(ErrorCode) {
    static const UnitEnumSpec spec{.name = "ErrorCode",
                                   .identity = "kelvanor_application::ErrorCode",
                                   .names = {code_names.begin(), code_names.end()}};
    return spec;
}

std::expected<ApplicationError, std::string> application_error_from_json(const Json& value) {
    // The reader gets its own copy, so the caller's value is left as it was.
    auto read = read_value<Record<ErrorRecord>>(Json(value));
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    ApplicationError error;
    error.code = read->code;
    error.message = std::move(read->message);
    error.retry_after_ms = read->retry_after_ms;
    // Entries are inserted into the new error's own map, which starts out empty, so no key can
    // already be taken.
    error.details.insert(read->details.begin(), read->details.end());
    return error;
}

namespace kinds {

// Lets an error be a member of other records. The output is assigned only after a successful read,
// so a failure leaves it as it was.
ReadResult ApplicationErrorValue::read(Json& value, Value& out, const ReadContext&) {
    auto read = application_error_from_json(value);
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    out = std::move(*read);
    return {};
}

// Described by the same record that does the reading, so the schema follows a change to
// ErrorRecord's fields.
SchemaType ApplicationErrorValue::schema_type() {
    return Record<ErrorRecord>::schema_type();
}

}  // namespace kinds

}  // namespace kelvanor::application
