#pragma once
// The check every list of alternative event filters passes before a page or widget keeps it, in
// this order, the first failure returned as invalid_arguments: at most 32 filters ("Use at most
// 32 alternative event filters."); per filter, finite value bounds ("Event value bounds must be
// finite."), a minimum not above the maximum ("The minimum event value cannot exceed the
// maximum.") and at most 64 event types ("Use at most 64 event types per filter."); and at most
// 16384 bytes of filter text over all filters, types and units included ("Event filter text is
// limited to 16 KiB.").

#include <expected>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/widgets/widget_settings_records.hpp"

namespace kelvanor::application {

// One filter's value bounds alone: each present bound finite, then the minimum not above the
// maximum (equal bounds pass).
std::expected<void, ApplicationError> check_event_value_bounds(
    const records::widgets::EventFilter& filter);

std::expected<void, ApplicationError> validate_event_filter_alternatives(
    const std::vector<records::widgets::EventFilter>& filters);

}  // namespace kelvanor::application
