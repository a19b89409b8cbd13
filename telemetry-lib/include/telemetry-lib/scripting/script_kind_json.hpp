#pragma once

#include <array>
#include <expected>
#include <string_view>

#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry-lib/util/json_form.hpp"
#include "telemetry-lib/util/json_value.hpp"

// The JSON form of a script's kind wherever its declaration is saved: the
// name "math", "events" or "aggregation". A reader takes that string or an
// object whose only member is the name holding null ({"math":null}); other
// JSON types are refused expecting "string or map", unknown names with the list
// of names, and an object member other than null as well.
namespace kelvanor::telemetry::scripting {

inline constexpr std::string_view script_kind_enum_name = "ScriptKind";
inline constexpr std::array<std::string_view, 3> script_kind_names = {"math", "events",
                                                                      "aggregation"};

json::Json script_kind_to_json(ScriptKind kind);
std::expected<ScriptKind, json::JsonFormError> script_kind_from_json(const json::Json& value);
std::expected<ScriptKind, json::JsonFormError> script_kind_from_json_text(std::string_view text);

}  // namespace kelvanor::telemetry::scripting
