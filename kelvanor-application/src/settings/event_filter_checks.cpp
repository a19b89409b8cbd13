/*
 * Validates the alternative event filters of a widget and stops at the first problem found. The
 * number of filters is checked first, then each filter's value bounds and type count, and last the
 * text size of all filters together. The bounds check can also be called on its own.
 */
#include "kelvanor-application/settings/event_filter_checks.hpp"

#include <cmath>

namespace kelvanor::application {
namespace {

constexpr std::size_t max_filter_alternatives = 32;
constexpr std::size_t max_filter_types = 64;
constexpr std::size_t max_filter_text_bytes = 16'384;

std::unexpected<ApplicationError> invalid(std::string_view message) {
    return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments, message));
}

std::expected<void, ApplicationError> check_filter(const records::widgets::EventFilter& filter) {
    if (auto bounds = check_event_value_bounds(filter); !bounds)
        return bounds;
    if (filter.types.size() > max_filter_types)
        return invalid("Use at most 64 event types per filter.");
    return {};
}

// Counts the text, the unit if present and every type name, all in bytes.
std::size_t text_bytes(const records::widgets::EventFilter& filter) {
    std::size_t bytes = filter.text.size() + (filter.unit ? filter.unit->size() : 0);
    for (const std::string& type : filter.types)
        bytes += type.size();
    return bytes;
}

}  // namespace

std::expected<void, ApplicationError> check_event_value_bounds(
    const records::widgets::EventFilter& filter) {
    for (const std::optional<double>& bound : {filter.min_value, filter.max_value}) {
        // Rejecting NaN here matters for the next check, where a comparison with NaN would be
        // false and let it through.
        if (bound && !std::isfinite(*bound))
            return invalid("Event value bounds must be finite.");
    }
    // Equal bounds are accepted, and a filter with a single bound has nothing to compare.
    if (filter.min_value && filter.max_value && *filter.min_value > *filter.max_value)
        return invalid("The minimum event value cannot exceed the maximum.");
    return {};
}

std::expected<void, ApplicationError> validate_event_filter_alternatives(
    const std::vector<records::widgets::EventFilter>& filters) {
    if (filters.size() > max_filter_alternatives)
        return invalid("Use at most 32 alternative event filters.");
    std::size_t bytes = 0;
    for (const auto& filter : filters) {
        if (auto checked = check_filter(filter); !checked)
            return checked;
        // Summed over all filters, so three with 6,000 bytes each pass one by one but fail
        // together at 18,000 against 16,384.
        bytes += text_bytes(filter);
    }
    if (bytes > max_filter_text_bytes)
        return invalid("Event filter text is limited to 16 KiB.");
    return {};
}

}  // namespace kelvanor::application
