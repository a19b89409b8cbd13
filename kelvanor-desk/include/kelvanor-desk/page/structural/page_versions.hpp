#pragma once
// The versions of a page that structural commands edit: its saved record as JSON and its
// published element, the limits of what one command may stage, and the published views rebuilt
// from the edited models.

#include <cstdint>
#include <vector>

#include "kelvanor-desk/page/structural/page_model_edits.hpp"

namespace kelvanor::desk::structural {

inline constexpr std::size_t max_staged_pages = 2;
inline constexpr std::size_t max_widgets_in_row = 5;
inline constexpr std::size_t max_plot_axes = 4;
inline constexpr std::size_t max_plot_traces = 8;

// A page's saved record as JSON (its model) and its published element (its view).
struct Version {
    Json model;
    Json view;
    friend bool operator==(const Version&, const Version&) = default;
};

// Rewrites every after version: its model in the saved record's normal form, its view's items,
// column, configurations, row count, emptiness and expanded item from the model.
std::expected<void, ApplicationError> refresh_published_views(const std::vector<Version>& before,
                                                              std::vector<Version>& after);

}  // namespace kelvanor::desk::structural
