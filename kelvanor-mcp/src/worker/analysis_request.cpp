/*
 * Decodes a request body into an operation, a source and a context. The body may be an object with
 * exactly these three keys or an array of their values in the same order; both forms end in the
 * same check of the values. Each failure comes back as text, and the first one found ends the
 * decoding.
 */
#include "kelvanor-mcp/worker/analysis_request.hpp"

#include <algorithm>
#include <array>

#include "telemetry-lib/util/json_form.hpp"
#include "telemetry-lib/util/json_reader.hpp"

namespace kelvanor::mcp::worker {
namespace {

namespace json = telemetry::json;

// The order matters twice: it gives the positions of the array form and the index of each key's
// flag in from_object.
constexpr std::array<std::string_view, 3> request_keys = {"operation", "source", "context"};

std::expected<std::string, std::string> read_text(const Json& value) {
    if (!value.is_string()) {
        return std::unexpected(json::invalid_type(value, "a string").message);
    }
    return value.get<std::string>();
}

// The operation is checked before the source, so a request with both wrong is told about the
// operation. The context is passed on unchecked.
std::expected<AnalysisRequest, std::string> from_values(const Json& operation, const Json& source,
                                                        Json context) {
    auto operation_text = read_text(operation);
    if (!operation_text) {
        return std::unexpected(operation_text.error());
    }
    auto source_text = read_text(source);
    if (!source_text) {
        return std::unexpected(source_text.error());
    }
    return AnalysisRequest{std::move(*operation_text), std::move(*source_text), std::move(context)};
}

std::expected<AnalysisRequest, std::string> from_object(Json& object) {
    std::array<bool, request_keys.size()> seen{};
    for (const auto& [key, value] : object.items()) {
        const auto found = std::find(request_keys.begin(), request_keys.end(), key);
        if (found == request_keys.end()) {
            return std::unexpected(json::unknown_field(key, request_keys).message);
        }
        const auto index = static_cast<std::size_t>(found - request_keys.begin());
        // Unknown and repeated keys are reported during this pass, before missing ones: for the
        // keys operation, source, source the third step finds seen[1] set and names the repeat,
        // although context is missing too.
        if (seen[index]) {
            return std::unexpected(json::duplicate_field(key).message);
        }
        seen[index] = true;
    }
    for (std::size_t index = 0; index < request_keys.size(); ++index) {
        if (!seen[index]) {
            return std::unexpected(json::missing_field(request_keys[index]).message);
        }
    }
    // Each key is known to be present exactly once here, so operator[] finds existing members and
    // adds none.
    return from_values(object["operation"], object["source"], std::move(object["context"]));
}

std::expected<AnalysisRequest, std::string> from_array(Json& array) {
    // Four elements give "trailing characters"; two give "invalid length 2" with the expected
    // count.
    if (array.size() > request_keys.size()) {
        return std::unexpected("trailing characters");
    }
    if (array.size() < request_keys.size()) {
        return std::unexpected("invalid length " + std::to_string(array.size()) +
                               ", expected struct AnalysisRequest with 3 elements");
    }
    return from_values(array[0], array[1], std::move(array[2]));
}

}  // namespace

std::expected<AnalysisRequest, std::string> decode_analysis_request(std::string_view body) {
    // Repeated keys are kept so that the record names them itself; the
    // request object counts as the first of at most 127 levels.
    auto value = json::read_json(
        body, {.refuse_duplicate_keys = false, .keep_duplicate_keys = true, .max_depth = 127});
    if (!value) {
        // The message is exchanged before text() is called, so the returned text is built from the
        // new wording.
        json::JsonError error = std::move(value.error());
        if (error.message == "nesting deeper than the limit") {
            error.message = "recursion limit exceeded";
        }
        return std::unexpected(error.text());
    }
    if (value->is_object()) {
        return from_object(*value);
    }
    if (value->is_array()) {
        return from_array(*value);
    }
    return std::unexpected(json::invalid_type(*value, "struct AnalysisRequest").message);
}

}  // namespace kelvanor::mcp::worker
