#pragma once
// The check every list of alternative event filters passes before a page or widget keeps it. It
// lives with the settings records, so that the assistant's settings changes pass the same check;
// the events code reaches it under its own names.

#include "kelvanor-application/settings/event_filter_checks.hpp"

namespace kelvanor::desk {

using application::check_event_value_bounds;
using application::validate_event_filter_alternatives;

}  // namespace kelvanor::desk
