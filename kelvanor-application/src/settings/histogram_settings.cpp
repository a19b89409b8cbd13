/*
 * Checks histogram settings in order, label, bucket count and value bounds, and returns the first
 * failure.
 */
#include "kelvanor-application/settings/histogram_settings.hpp"

#include <cmath>

#include "kelvanor-application/settings/axis_settings.hpp"

namespace kelvanor::application {
namespace {

using records::widgets::HistogramSettings;

std::unexpected<ApplicationError> invalid(const char* message) {
    return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments, message));
}

}  // namespace

std::expected<void, ApplicationError> check_histogram_settings(const HistogramSettings& settings) {
    if (auto label = validate_widget_label(settings.name); !label)
        return label;
    if (settings.buckets < 1 || settings.buckets > histogram_bucket_limit)
        return invalid("Histogram buckets must be between 1 and 512.");
    const bool finite = std::isfinite(settings.value_min) && std::isfinite(settings.value_max);
    // One automatic side is enough to waive the ordering: 5 to 5 fails when both are manual but
    // passes if either is automatic. Both stored numbers must still be finite, even on an
    // automatic side, since the finite test ignores the flags.
    const bool increasing = settings.value_min_auto || settings.value_max_auto ||
                            settings.value_min < settings.value_max;
    if (!finite || !increasing)
        return invalid("Manual bounds must be finite and increasing.");
    return {};
}

}  // namespace kelvanor::application
