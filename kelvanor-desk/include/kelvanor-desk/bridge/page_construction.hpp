#pragma once
// The UI-thread side of a structural page edit (a page duplicated, loaded, composed, replaced or
// removed, a widget created, removed or duplicated, or such an edit undone). The page that the edit
// installs is built before anything shows it, one unit of work per step of the foreground loop:
// first the page itself without rows; then its rows in page order and then its side column's rows,
// a plot row trace by trace and lap by lap, its axes and its plot view, a widget row as the row,
// then each widget, then the widgets placed into the row. Every step and the commit first check
// that the workspace is still at the revision the edit was staged at and that the selection, track,
// x-axis and units have not moved since the first step. The commit then lands the built page, the
// new page order and the active page in one update of the root view. What a refused or cancelled
// construction built is released one item per follow-up step, newest first, the page itself last;
// the page list never sees any of it. A widget the edit inserts is built over several steps of
// its own (page/structural/widget_construction_steps), so its traces are ready when the page
// lands. A widget change alone is the exception: it lands in the live page, which keeps the views
// of everything else, so only the inserted widget is built.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-application/records/pages/persisted_page_records.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk/page/page_row.hpp"
#include "kelvanor-desk/page/script_reload/script_reloads.hpp"
#include "kelvanor-desk/page/structural/page_edit.hpp"
#include "kelvanor-desk/page/structural/widget_construction_steps.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/plot_build.hpp"
#include "kelvanor-desk/root/root_neighbours.hpp"

namespace kelvanor::desk {

// Where a construction stands, for the command's diagnostics.
enum class ConstructionPhase : std::uint8_t {
    page_shell = 1,  // the page without rows is made next
    plot_row = 2,    // a plot row's traces, laps, axes or view
    widget_row = 3,  // a widget row, one of its widgets, or their placing
    complete = 4,
};

struct ConstructionProgress {
    ConstructionPhase phase = ConstructionPhase::page_shell;
    std::size_t rows_built = 0;
    std::size_t rows_planned = 0;
};

// What a construction builds and how its commit changes the page list.
struct PageConstructionPlan {
    application::Uuid page{};  // the page built, added or removed
    // The saved record to build; none when the change builds nothing (a removal).
    std::optional<application::records::pages::PersistedTelemetryPage> record{};
    // The page list after the change, from the current one; none when that is no longer the
    // list the change was prepared against.
    std::function<std::optional<root::LayoutRecord>(const root::LayoutRecord&)> next_layout{};
    // The script library the page's scripts were resolved in; the registry must hold that very
    // library at every step and at the commit. None when the page names no library script.
    LibraryScripts library{};
    // The plot or widget the built page shows expanded, as the change leaves the page.
    std::optional<application::Uuid> expanded{};
    // The widget the change inserts, built channel by channel and lap by lap when its row is.
    std::optional<application::Uuid> inserted_widget{};
    // A widget change times the phases of its commit for the responsiveness readings.
    bool timed = false;
    // The change lands in the live page, which keeps the views (and their state and caches) of
    // everything it does not touch: only the inserted widget is built.
    bool in_place = false;
    // False for a replacement by the very page it replaces, showing the same item expanded:
    // nothing is built and the commit lands nowhere.
    bool changes = true;
};

class PageConstruction final : public UiPreparation {
  public:
    PageConstruction(PageConstructionPlan plan, std::uint64_t revision);

    Advance advance(kui::Window& window, kui::App& app) override;
    UiCommitStep commit(const application::UiCommitRequest& request, kui::Window& window,
                        kui::App& app) override;
    bool has_steps() const override { return holds_items(); }
    // Each slice is timed under the part of the page it builds, counted by the rows built.
    std::optional<StepProgress> step_progress() const override;
    void run_step(kui::App& app) override;
    // What the next release step takes: for a widget built into its row, 101 its views, 102 the
    // row, 103 the rest; for a page, 201 the widget being built, 202 a plot's parts, 203 the
    // widget views, 204 the widget row, 205 the built rows, 206 the page itself (or nothing).
    std::uint16_t retirement_location() const override;

    ConstructionProgress progress() const;
    bool complete() const { return complete_; }
    // Whether anything built is still held (the commit hands all of it to the page list).
    bool holds_items() const;
    // Releases the most recently built item; false when nothing was left.
    bool discard_one();
    // The inserted widget's construction, once its row is being built.
    const std::optional<structural::WidgetConstruction>& inserted_widget() const {
        return inserted_;
    }

  private:
    StepProgress widget_progress() const;
    std::expected<void, application::ApplicationError> check_context(kui::Window& window,
                                                                     kui::App& app);
    std::expected<bool, application::ApplicationError> step(kui::App& app);
    void build_plot_row(
        const application::records::workspace_document::PersistedTelemetryPlot& plot,
        kui::App& app);
    std::expected<void, application::ApplicationError> build_widget_row(
        const application::records::workspace_document::PersistedTelemetryWidgetRow& row,
        kui::App& app);
    std::expected<void, application::ApplicationError> build_widget(
        const application::records::workspace_document::PersistedTelemetryWidget& widget,
        kui::App& app);
    std::expected<bool, application::ApplicationError> build_inserted_widget(kui::App& app);
    std::optional<kui::Entity<TelemetryPage>> live_page(kui::App& app) const;
    // The built widget, in a row of its own that the page's apply takes it from.
    std::vector<PageRow> take_built_widget(kui::App& app);

    PageConstructionPlan plan_;
    std::uint64_t revision_ = 0;
    // The page's rows and then its side column's rows, in the order they are built.
    std::vector<application::records::workspace_document::PersistedTelemetryRow> planned_;
    ContextFingerprint fingerprint_{};
    // The first check, at staging, has passed.
    bool staged_checked_ = false;

    std::optional<kui::Entity<TelemetryPage>> shell_;
    std::vector<PageRow> rows_;
    std::optional<root::PlotBuild> plot_;
    std::optional<kui::Entity<TelemetryWidgetRow>> widget_row_;
    std::vector<kui::Entity<TelemetryWidget>> widgets_;
    std::optional<structural::WidgetConstruction> inserted_;
    kui::WeakEntity<root::Root> root_;
    bool complete_ = false;
};

// The staged adapter of a structural page edit; the request carries the `structural::Edit`.
// A page record that does not read is the page configuration conflict.
std::expected<std::unique_ptr<UiPreparation>, application::ApplicationError>
begin_page_construction(const application::UiCommitRequest& request);
// The staged adapter of a widget created, removed or duplicated: the inserted widget is built the
// same way, and the live page takes the page's after version in place.
std::expected<std::unique_ptr<UiPreparation>, application::ApplicationError>
begin_widget_change_construction(const application::UiCommitRequest& request);

}  // namespace kelvanor::desk
