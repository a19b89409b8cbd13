/*
 * Converts ScriptKind to and from JSON through its position in script_kind_names, so the
 * enumerator values and the order of that table must stay in step.
 */
#include "telemetry-lib/scripting/script_kind_json.hpp"

#include "telemetry-lib/util/unit_variant_json.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// Shared last step of both readers: a read error passes through unchanged, and index 0 becomes the
// enumerator whose value is 0.
std::expected<ScriptKind, json::JsonFormError> as_kind(
    std::expected<std::size_t, json::JsonFormError> index) {
    if (!index) {
        return std::unexpected(index.error());
    }
    return static_cast<ScriptKind>(*index);
}

}  // namespace

json::Json script_kind_to_json(ScriptKind kind) {
    return json::Json(script_kind_names[static_cast<std::size_t>(kind)]);
}

std::expected<ScriptKind, json::JsonFormError> script_kind_from_json(const json::Json& value) {
    return as_kind(json::read_unit_variant(value, script_kind_names));
}

std::expected<ScriptKind, json::JsonFormError> script_kind_from_json_text(std::string_view text) {
    return as_kind(json::read_unit_variant_text(text, script_kind_names));
}

}  // namespace kelvanor::telemetry::scripting
