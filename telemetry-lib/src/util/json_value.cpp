#include "telemetry-lib/util/json_value.hpp"

#include <charconv>
#include <cmath>

namespace kelvanor::telemetry::json {

Json f32_number(float value) {
    if (!std::isfinite(value))
        return nullptr;
    // The double nearest the float's shortest decimal text is written back as
    // that same text, and narrows to the same float when read.
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double widened = 0;
    std::from_chars(buffer, written.ptr, widened);
    return widened;
}

std::string_view type_name(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return "null";
        case Json::value_t::boolean:
            return "boolean";
        case Json::value_t::number_unsigned:
        case Json::value_t::number_integer:
            return "integer";
        case Json::value_t::number_float:
            return "number";
        case Json::value_t::string:
            return "string";
        case Json::value_t::binary:
        case Json::value_t::array:
            return "array";
        case Json::value_t::object:
            return "object";
    }
    return "null";
}

}  // namespace kelvanor::telemetry::json
