#pragma once
// A histogram widget's settings as the settings service patches them: the check every set passes
// before it is applied.

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/widgets/widget_settings_records.hpp"

namespace kelvanor::application {

inline constexpr std::uint64_t histogram_bucket_limit = 512;

// In order: the widget label rule, 1 to 512 buckets, finite bounds increasing unless one of
// them is automatic (both must be finite either way). Errors are `invalid_arguments`.
std::expected<void, ApplicationError> check_histogram_settings(
    const records::widgets::HistogramSettings& settings);

}  // namespace kelvanor::application
