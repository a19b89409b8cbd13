#pragma once
// The two steps every structural command shares. Preparation reads only the published workspace
// (its JSON document and the pages' shared saved records), edits copies and stages the after
// versions of one or two pages. The commit, on the UI thread, lands a staged page only while the
// layout still holds the very snapshot it was prepared against and the page is not being edited.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "ui-framework/entity.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {
struct TelemetryPage;
}

namespace kelvanor::desk::structural {

using PageSnapshot = std::shared_ptr<const PersistedTelemetryPage>;

inline constexpr std::size_t max_staged_pages = 2;
inline constexpr std::size_t max_widgets_in_row = 5;
inline constexpr std::size_t max_plot_axes = 4;
inline constexpr std::size_t max_plot_traces = 8;

// The "workspace" area as published: {"revision", "pages", "active_page"} and beside it every
// page's saved record, shared, compared by identity.
struct PublishedWorkspace {
    Json document;
    std::map<Uuid, PageSnapshot> snapshots;
};

// A page's saved record as JSON (its model) and its published element (its view).
struct Version {
    Json model;
    Json view;
    friend bool operator==(const Version&, const Version&) = default;
};

struct StagedPage {
    std::vector<float> row_heights;
    PageSnapshot snapshot;  // current when the command was prepared
    std::shared_ptr<const PersistedTelemetryPage> after_model;
    std::shared_ptr<const Json> after_view;
    std::optional<Uuid> expanded;
};

// A page as the layout holds it: identity, view and current published snapshot.
struct LayoutPageEntry {
    Uuid id;
    kui::Entity<TelemetryPage> page;
    PageSnapshot snapshot;
};

// The published revision when the arguments' "expected_revision" and the admitted revision both
// match it.
std::expected<std::uint64_t, ApplicationError> check_expected_revision(
    const PublishedWorkspace& published, const Json& arguments, std::uint64_t admitted);

std::expected<PageSnapshot, ApplicationError> find_page_snapshot(
    const PublishedWorkspace& published, const Uuid& page);
std::expected<Version, ApplicationError> read_published_page_configuration(
    const PublishedWorkspace& published, const Uuid& page);

// Rewrites every after version: its model in the saved record's normal form, its view's items,
// column, configurations, row count, emptiness and expanded item from the model.
std::expected<void, ApplicationError> refresh_published_views(const std::vector<Version>& before,
                                                              std::vector<Version>& after);

std::expected<std::vector<StagedPage>, ApplicationError> stage_page_versions(
    const PublishedWorkspace& published, const std::vector<Version>& before,
    const std::vector<Version>& after);

// At commit: the index of the staged page's entry in the layout.
std::expected<std::size_t, ApplicationError> check_page_configuration_revision(
    const StagedPage& staged, const std::vector<LayoutPageEntry>& layout, const kui::App& app);

}  // namespace kelvanor::desk::structural
