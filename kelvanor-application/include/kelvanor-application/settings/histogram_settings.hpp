#pragma once
// A histogram widget's settings as the settings service patches them: the check every set passes
// before it is applied, and the copy and comparison of named members that a page settings patch
// makes. The member names are those of the published record.

#include <expected>
#include <string>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/widgets/widget_settings_records.hpp"

namespace kelvanor::application {

inline constexpr std::uint64_t histogram_bucket_limit = 512;

// In order: the widget label rule, 1 to 512 buckets, finite bounds increasing unless one of
// them is automatic (both must be finite either way). Errors are `invalid_arguments`.
std::expected<void, ApplicationError> check_histogram_settings(
    const records::widgets::HistogramSettings& settings);

// Copies the named members from `source`; names that are not members are ignored.
void copy_histogram_members(records::widgets::HistogramSettings& target,
                            const records::widgets::HistogramSettings& source,
                            const std::vector<std::string>& names);
// Whether every named member is equal; false as soon as a name is not a member.
bool histogram_members_equal(const records::widgets::HistogramSettings& first,
                             const records::widgets::HistogramSettings& second,
                             const std::vector<std::string>& names);

}  // namespace kelvanor::application
