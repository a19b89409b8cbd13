#include "telemetry-lib/util/json_value.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace kelvanor::telemetry::json {

namespace {

// Marks the binary values that hold JSON text.
constexpr std::uint8_t verbatim_subtype = 0x4b;

}  // namespace

Json verbatim_json(std::string_view text) {
    return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), verbatim_subtype);
}

std::optional<std::string_view> verbatim_text(const Json& value) {
    if (!value.is_binary()) {
        return std::nullopt;
    }
    const Json::binary_t& bytes = value.get_binary();
    if (!bytes.has_subtype() || bytes.subtype() != verbatim_subtype) {
        return std::nullopt;
    }
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Json f32_number(float value) {
    if (!std::isfinite(value))
        return nullptr;
    // Every float is a double: the widening rounds nothing.
    return static_cast<double>(value);
}

Json f32_text_number(float value) {
    if (!std::isfinite(value))
        return nullptr;
    // The double nearest the float's shortest decimal text is written back as
    // that same text, and narrows to the same float when read.
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double nearest = 0;
    std::from_chars(buffer, written.ptr, nearest);
    return nearest;
}

std::optional<std::uint64_t> as_u64(const Json& value) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        const auto signed_value = value.get<std::int64_t>();
        if (signed_value >= 0)
            return static_cast<std::uint64_t>(signed_value);
    }
    return std::nullopt;
}

std::optional<double> as_f64(const Json& value) {
    if (value.is_number_unsigned())
        return static_cast<double>(value.get<std::uint64_t>());
    if (value.is_number_integer())
        return static_cast<double>(value.get<std::int64_t>());
    if (value.is_number_float())
        return value.get<double>();
    return std::nullopt;
}

}  // namespace kelvanor::telemetry::json
