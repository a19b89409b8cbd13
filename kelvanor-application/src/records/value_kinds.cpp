/*
 * Converts single JSON values to and from the C++ values that records hold, and describes each
 * kind by a small JSON schema. The shared read functions check type and range, then return an
 * empty success or an error text; out holds a usable value only after success. Writing has no
 * error result, so PathText::write reports a bad path through WriteFaultScope, a per-thread chain
 * of scopes of which one must be open before the write.
 */
#include "kelvanor-application/records/value_kinds.hpp"

#include <cmath>
#include <limits>

#include "kelvanor-application/uuid_text.hpp"
#include "telemetry-lib/util/json_value.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::application::kinds {

// An empty format adds no key, and a minimum appears only on request: "integer" with "int64" gives
// {"type": "integer", "format": "int64"}.
Json scalar_schema(std::string_view type, std::string_view format, bool non_negative) {
    Json schema = Json::object();
    schema["type"] = std::string(type);
    if (!format.empty()) {
        schema["format"] = std::string(format);
    }
    if (non_negative) {
        schema["minimum"] = 0;
    }
    return schema;
}

ReadResult read_unsigned(const Json& value, std::uint64_t max, std::string_view expected,
                         std::uint64_t& out) {
    // The unsigned test comes first because is_number_integer also holds for unsigned numbers, and
    // a value above the int64 maximum would not survive the signed read below. With max 255, an
    // unsigned 300 is refused here, after it has already been stored in out.
    if (value.is_number_unsigned()) {
        out = value.get<std::uint64_t>();
        if (out > max) {
            return std::unexpected(invalid_value_text(value, expected));
        }
        return {};
    }
    if (value.is_number_integer()) {
        // Documents built in code hold small non-negative numbers as signed.
        const auto signed_value = value.get<std::int64_t>();
        // The sign is tested before the cast, since -1 would turn into the largest uint64 value.
        if (signed_value < 0 || static_cast<std::uint64_t>(signed_value) > max) {
            return std::unexpected(invalid_value_text(value, expected));
        }
        out = static_cast<std::uint64_t>(signed_value);
        return {};
    }
    return std::unexpected(invalid_type_text(value, expected));
}

ReadResult read_signed(const Json& value, std::int64_t min, std::int64_t max,
                       std::string_view expected, std::int64_t& out) {
    // Only max is compared in this branch, so min must be zero or less; max must not be negative,
    // or its cast would become a huge limit. With the int64 limits, 9223372036854775807 passes and
    // 9223372036854775808 is refused.
    if (value.is_number_unsigned()) {
        const auto wide = value.get<std::uint64_t>();
        if (wide > static_cast<std::uint64_t>(max)) {
            return std::unexpected(invalid_value_text(value, expected));
        }
        out = static_cast<std::int64_t>(wide);
        return {};
    }
    if (value.is_number_integer()) {
        out = value.get<std::int64_t>();
        if (out < min || out > max) {
            return std::unexpected(invalid_value_text(value, expected));
        }
        return {};
    }
    return std::unexpected(invalid_type_text(value, expected));
}

ReadResult read_double(const Json& value, std::string_view expected, double& out) {
    if (auto number = telemetry::json::as_f64(value)) {
        out = *number;
        return {};
    }
    return std::unexpected(invalid_type_text(value, expected));
}

ReadResult read_bool(const Json& value, bool& out) {
    if (!value.is_boolean()) {
        return std::unexpected(invalid_type_text(value, "a boolean"));
    }
    out = value.get<bool>();
    return {};
}

ReadResult read_text(Json& value, std::string& out) {
    if (!value.is_string()) {
        return std::unexpected(invalid_type_text(value, "a string"));
    }
    // The text is moved out rather than copied, which is why value is not const; the JSON string
    // must not be relied on afterwards.
    out = std::move(value.get_ref<std::string&>());
    return {};
}

bool read_uuid_spelling(std::string_view text, Uuid& out) {
    auto parsed = parse_uuid_text(text);
    if (!parsed) {
        return false;
    }
    out = *parsed;
    return true;
}

ReadResult read_uuid_text(const Json& value, Uuid& out) {
    if (!value.is_string()) {
        return std::unexpected(invalid_type_text(value, "a formatted UUID string"));
    }
    auto parsed = parse_uuid_text(value.get_ref<const std::string&>());
    if (!parsed) {
        return std::unexpected("UUID parsing failed: " + parsed.error());
    }
    out = *parsed;
    return {};
}

ReadResult I64::read(const Json& value, Value& out, const ReadContext&) {
    return read_signed(value, std::numeric_limits<std::int64_t>::min(),
                       std::numeric_limits<std::int64_t>::max(), "i64", out);
}

SchemaType I64::schema_type() {
    return {"int64", "int64", true,
            [](SchemaGenerator&) { return scalar_schema("integer", "int64"); }};
}

ReadResult F32::read(const Json& value, Value& out, const ReadContext&) {
    // An integer goes to the nearest float at once: by way of a double it could round twice.
    if (value.is_number_unsigned()) {
        out = static_cast<float>(value.get<std::uint64_t>());
        return {};
    }
    if (value.is_number_integer()) {
        out = static_cast<float>(value.get<std::int64_t>());
        return {};
    }
    // If read_double fails, wide is still 0, so out becomes 0 and the error is returned with it.
    double wide = 0;
    auto read = read_double(value, "f32", wide);
    out = static_cast<float>(wide);  // beyond the float range: an infinity of the same sign
    return read;
}

Json F32::write(const Value& value) {
    return telemetry::json::f32_number(value);
}

Json ShortestF32::write(const Value& value) {
    return telemetry::json::f32_text_number(value);
}

SchemaType F32::schema_type() {
    return {"float", "float", true,
            [](SchemaGenerator&) { return scalar_schema("number", "float"); }};
}

ReadResult F64::read(const Json& value, Value& out, const ReadContext&) {
    return read_double(value, "f64", out);
}

Json F64::write(const Value& value) {
    // JSON has no spelling for NaN or the infinities, so they are written as null.
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

SchemaType F64::schema_type() {
    return {"double", "double", true,
            [](SchemaGenerator&) { return scalar_schema("number", "double"); }};
}

SchemaType Bool::schema_type() {
    return {"boolean", "boolean", true, [](SchemaGenerator&) { return scalar_schema("boolean"); }};
}

SchemaType Text::schema_type() {
    return {"string", "string", true, [](SchemaGenerator&) { return scalar_schema("string"); }};
}

ReadResult PathText::read(Json& value, Value& out, const ReadContext&) {
    if (!value.is_string()) {
        return std::unexpected(invalid_type_text(value, "path string"));
    }
    out = std::move(value.get_ref<std::string&>());
    return {};
}

namespace {
// The innermost open scope of this thread, or null. Each thread has its own chain, so a fault
// cannot reach a scope opened on another thread.
thread_local WriteFaultScope* open_write_faults = nullptr;
}  // namespace

WriteFaultScope::WriteFaultScope() : outer_(open_write_faults) {
    open_write_faults = this;
}

// Scopes must close in the reverse order of opening, on the thread that opened them, or a wrong
// scope would be restored. A fault held by this scope is not passed to the outer one.
WriteFaultScope::~WriteFaultScope() {
    open_write_faults = outer_;
}

void WriteFaultScope::note(std::string_view message) {
    // Only the first message is kept, and only by the innermost scope; with no scope open the
    // message is dropped.
    if (open_write_faults != nullptr && !open_write_faults->fault_) {
        open_write_faults->fault_ = std::string(message);
    }
}

Json PathText::write(const Value& value) {
    // An invalid path is still returned as a JSON string; the noted fault is the only sign of it.
    if (!telemetry::utf8::is_valid(value)) {
        WriteFaultScope::note(invalid_utf8_path_message);
    }
    return Json(value);
}

SchemaType PathText::schema_type() {
    return {"string", "string", true, [](SchemaGenerator&) { return scalar_schema("string"); }};
}

SchemaType UuidText::schema_type() {
    return {"Uuid", "kelvanor::application::Uuid", true,
            [](SchemaGenerator&) { return scalar_schema("string", "uuid"); }};
}

SchemaType AnyValue::schema_type() {
    return {"AnyValue", "AnyValue", true, [](SchemaGenerator&) { return Json(true); }};
}

SchemaType Unit::schema_type() {
    return {"null", "null", true, [](SchemaGenerator&) { return null_schema(); }};
}

}  // namespace kelvanor::application::kinds
