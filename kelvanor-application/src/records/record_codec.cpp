#include "kelvanor-application/records/record_codec.hpp"

#include "telemetry-lib/util/json_reader.hpp"

namespace kelvanor::application {

std::string oversized_text_message(std::size_t size, std::size_t limit) {
    return "document of " + std::to_string(size) + " bytes exceeds the limit of " +
           std::to_string(limit) + " bytes";
}

std::expected<Json, std::string> parse_record_text(std::string_view text, std::size_t limit) {
    if (text.size() > limit) {
        return std::unexpected(oversized_text_message(text.size(), limit));
    }
    auto value = telemetry::json::read_json(
        text, {.refuse_duplicate_keys = false, .keep_duplicate_keys = true});
    if (!value) {
        return std::unexpected(value.error().text());
    }
    return std::move(*value);
}

}  // namespace kelvanor::application
