#pragma once

// The schema an assistant is given for one aggregation setting, written in place where a
// setting is taken: a built-in aggregation by name, or a library aggregation script with its
// path, optional revision, argument values and a display name that is ignored on input.

#include "kelvanor-application/json.hpp"

namespace kelvanor::application::records::script_settings {

// `allow_current` admits the built-in "current", which has no single value for a whole lap:
// value and table widgets take it, per-lap values do not. Never holds a reference.
Json aggregation_setting_json_schema(bool allow_current);

}  // namespace kelvanor::application::records::script_settings
