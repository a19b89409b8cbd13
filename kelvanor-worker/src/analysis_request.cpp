#include "kelvanor-worker/analysis_request.hpp"

#include <algorithm>
#include <array>

#include "telemetry-lib/util/json_form.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "top_level_layout.hpp"

namespace kelvanor::worker {
namespace {

namespace json = telemetry::json;

constexpr std::array<std::string_view, 3> request_keys = {"operation", "source", "context"};

// A refusal of a member the JSON reader accepted, at the byte the record
// refuses it at.
struct Refusal {
    std::string message;
    std::size_t offset = 0;
};

std::expected<std::string, Refusal> read_text(const Json& value, std::size_t value_end) {
    if (!value.is_string()) {
        return std::unexpected(Refusal{json::invalid_type(value, "a string").message, value_end});
    }
    return value.get<std::string>();
}

// The JSON value written at [first, last] of a text the reader has accepted.
Json value_at(std::string_view body, std::size_t first, std::size_t last) {
    return json::read_json(body.substr(first, last - first + 1)).value_or(Json(nullptr));
}

// The members in the order written: a key that is not the record's, a
// repeated key, and a text field that is not a string each stop at that
// member; a missing key is reported at the closing brace, the first in the
// record's order. The keys are checked on the text, since the parsed object
// holds each key once (the context's own repeated keys keep their last value).
std::expected<AnalysisRequest, Refusal> from_object(Json& object, std::string_view body,
                                                    const TopLevelLayout& layout) {
    std::array<bool, request_keys.size()> seen{};
    for (const TopLevelMember& at : layout.members) {
        const std::string key = value_at(body, at.key_start, at.key_end).get<std::string>();
        const auto found = std::find(request_keys.begin(), request_keys.end(), key);
        if (found == request_keys.end()) {
            return std::unexpected(
                Refusal{json::unknown_field(key, request_keys).message, at.key_end});
        }
        const auto index = static_cast<std::size_t>(found - request_keys.begin());
        if (seen[index]) {
            return std::unexpected(Refusal{json::duplicate_field(key).message, at.key_end});
        }
        seen[index] = true;
        if (index != 2 && body[at.value_start] != '"') {
            return std::unexpected(
                read_text(value_at(body, at.value_start, at.value_end), at.value_end).error());
        }
    }
    for (std::size_t index = 0; index < request_keys.size(); ++index) {
        if (!seen[index]) {
            return std::unexpected(
                Refusal{json::missing_field(request_keys[index]).message, layout.close});
        }
    }
    return AnalysisRequest{.operation = object["operation"].get<std::string>(),
                           .source = object["source"].get<std::string>(),
                           .context = std::move(object["context"])};
}

// The three values in order; a fourth is refused at the comma before it, a
// short array at its closing bracket.
std::expected<AnalysisRequest, Refusal> from_array(Json& array, const TopLevelLayout& layout) {
    AnalysisRequest request;
    for (std::size_t index = 0; index < array.size(); ++index) {
        const TopLevelMember& at = layout.members[index];
        if (index == request_keys.size()) {
            return std::unexpected(Refusal{"trailing characters", layout.members[index - 1].after});
        }
        if (index == 2) {
            request.context = std::move(array[index]);
            continue;
        }
        auto text = read_text(array[index], at.value_end);
        if (!text) {
            return std::unexpected(std::move(text.error()));
        }
        (index == 0 ? request.operation : request.source) = std::move(*text);
    }
    if (array.size() < request_keys.size()) {
        return std::unexpected(Refusal{"invalid length " + std::to_string(array.size()) +
                                           ", expected struct AnalysisRequest with 3 elements",
                                       layout.close});
    }
    return request;
}

}  // namespace

std::expected<AnalysisRequest, std::string> decode_analysis_request(std::string_view body) {
    // A key repeated inside the context keeps its last value, as in any
    // parsed value; the request's own keys are checked on the text. The
    // request object counts as the first of at most 127 levels. "-0" is a floating number.
    auto value = json::read_json(
        body,
        {.refuse_duplicate_keys = false, .max_depth = 127, .negative_zero_is_floating = true});
    if (!value) {
        json::JsonError error = std::move(value.error());
        if (error.message == "nesting deeper than the limit") {
            error.message = "recursion limit exceeded";
        }
        return std::unexpected(error.text());
    }
    if (!value->is_object() && !value->is_array()) {
        return std::unexpected(json::invalid_type(*value, "struct AnalysisRequest").message +
                               position_text(body, body.find_last_not_of(" \t\n\r")));
    }
    const TopLevelLayout layout = top_level_layout(body);
    auto request =
        value->is_object() ? from_object(*value, body, layout) : from_array(*value, layout);
    if (!request) {
        return std::unexpected(request.error().message +
                               position_text(body, request.error().offset));
    }
    return std::move(*request);
}

}  // namespace kelvanor::worker
