// The UI side of the layout commands: a page's rows or a widget row's widgets take the order
// and sizes the command staged, while they still stand as it found them.

#include <algorithm>
#include <expected>

#include "kelvanor-application/records/layout/layout_records.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "kelvanor-desk/bridge/layout_commit.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/page/relative_sizes.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/root_view.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Uuid;
namespace rl = application::records::layout;
namespace saved_rows = application::records::workspace_document;

// A layout command never walks more pages than this on the UI thread.
constexpr std::size_t layout_command_capacity = 128;

ApplicationError widget_layout_moved() {
    return ApplicationError::make(ErrorCode::conflict, "Widget layout changed before commit.");
}

ApplicationError page_layout_moved() {
    return ApplicationError::make(ErrorCode::conflict, "Page layout changed before commit.");
}

// A sized item of a container: its identity and its share, read and written in place.
struct SizedItem {
    Uuid id;
    float* size;
};

std::vector<SizedItem> sized_rows(std::vector<saved_rows::PersistedTelemetryRow>& rows) {
    std::vector<SizedItem> items;
    for (auto& row : rows) {
        std::visit([&](auto& value) { items.push_back({value.id, &value.height}); }, row.value);
    }
    return items;
}

std::vector<SizedItem> sized_widgets(saved_rows::PersistedTelemetryWidgetRow& row) {
    std::vector<SizedItem> items;
    for (auto& widget : row.widgets) {
        std::visit([&](auto& value) { items.push_back({value.id, &value.width}); }, widget.value);
    }
    return items;
}

std::vector<LayoutEntry> layout_of(const std::vector<SizedItem>& items) {
    std::vector<LayoutEntry> entries;
    entries.reserve(items.size());
    for (const SizedItem& item : items)
        entries.push_back({.id = item.id, .fraction = *item.size});
    return entries;
}

// Whether the items stand as the change found them: a reorder looks at their order alone.
bool stands_as_before(const std::vector<SizedItem>& items, const rl::GeometryChange& change) {
    const auto entries = layout_of(items);
    return same_layout({.entries = entries, .ignore_fractions = change.reorder}, change.before);
}

// Whether the items already stand as the change's `after` side: then there is nothing to do.
bool stands_as_after(const std::vector<SizedItem>& items, const rl::GeometryChange& change) {
    const auto entries = layout_of(items);
    return same_layout({.entries = entries}, change.after);
}

enum class Rearranged { moved, unchanged, applied };

// Puts `list` into the order of the change's `after` side and, for a resize, gives each its size
// there; a reorder keeps every item's own size (an undone reorder keeps sizes changed since).
template <class T>
Rearranged rearrange(std::vector<T>& list, const std::vector<SizedItem>& items,
                     const rl::GeometryChange& change) {
    if (!stands_as_before(items, change))
        return Rearranged::moved;
    if (stands_as_after(items, change))
        return Rearranged::unchanged;
    // The after side must name each item once: with as many entries as items, each item found.
    if (change.after.size() != items.size())
        return Rearranged::moved;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto after = std::find_if(change.after.begin(), change.after.end(),
                                        [&](const rl::ItemSize& s) { return s.id == items[i].id; });
        if (after == change.after.end())
            return Rearranged::moved;
        if (!change.reorder)
            *items[i].size = after->fraction;
    }
    std::vector<T> ordered;
    for (const rl::ItemSize& wanted : change.after) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].id == wanted.id)
                ordered.push_back(list[i]);
        }
    }
    list = std::move(ordered);
    return Rearranged::applied;
}

// The widget row named by the change, in the page's rows or its side column.
saved_rows::PersistedTelemetryWidgetRow* find_widget_row(PersistedTelemetryPage& page,
                                                         const Uuid& id) {
    for (auto* rows : {&page.rows, &page.column.rows}) {
        for (auto& row : *rows) {
            auto* widgets = std::get_if<saved_rows::PersistedTelemetryWidgetRow>(&row.value);
            if (widgets != nullptr && widgets->id == id)
                return widgets;
        }
    }
    return nullptr;
}

// Whether the page is the container or holds it as one of its widget rows.
bool holds_container(PersistedTelemetryPage& page, const Uuid& container) {
    return page.id == container || find_widget_row(page, container) != nullptr;
}

struct PageChange {
    Rearranged outcome = Rearranged::moved;
    PersistedTelemetryPage page;
};

// The page's saved form after the change, in the change's own form: a widget change needs the
// widget row, a row change needs the page to be the container.
std::expected<PageChange, ApplicationError> changed_page(PersistedTelemetryPage page,
                                                         const rl::GeometryChange& change) {
    Rearranged outcome = Rearranged::moved;
    if (!change.widgets) {
        if (page.id != change.container)
            return std::unexpected(page_layout_moved());
        outcome = rearrange(page.rows, sized_rows(page.rows), change);
    } else {
        auto* row = find_widget_row(page, change.container);
        if (row == nullptr)
            return std::unexpected(
                ApplicationError::make(ErrorCode::not_found, "Widget row no longer exists."));
        outcome = rearrange(row->widgets, sized_widgets(*row), change);
    }
    if (outcome == Rearranged::moved)
        return std::unexpected(change.widgets ? widget_layout_moved() : page_layout_moved());
    return PageChange{.outcome = outcome, .page = std::move(page)};
}

UiCommitStep commit_geometry(const application::UiCommitRequest& request, kui::Window& window,
                             kui::App& app) {
    auto change = request.prepared ? request.prepared->attached.as<rl::GeometryChange>() : nullptr;
    auto root = root::root_of_window(window, app);
    if (!root)
        return UiCommitStep::failed(workspace_closed());
    if (const auto current = workspace_revision_now(app); current != request.expected_revision)
        return UiCommitStep::failed(
            ApplicationError::revision_conflict(request.expected_revision, current));
    if (!change)
        return UiCommitStep::failed(ApplicationError::make(ErrorCode::invalid_arguments,
                                                           "Missing typed layout preparation."));
    if (root->read(app).pages().size() > layout_command_capacity)
        return UiCommitStep::failed(ApplicationError::make(
            ErrorCode::limit_exceeded, "Workspace exceeds bounded layout command capacity."));
    for (const root::PageEntry& entry : root->read(app).pages()) {
        auto page = entry.view.downcast<TelemetryPage>();
        if (!page)
            continue;
        auto saved = page->read(app).to_persisted(app);
        if (!holds_container(saved, change->container))
            continue;
        auto after = changed_page(std::move(saved), *change);
        if (!after)
            return UiCommitStep::failed(after.error());
        // Sizes and order as asked already: nothing is applied and nobody is told.
        if (after->outcome == Rearranged::unchanged)
            return UiCommitStep::committed(false, workspace_revision_now);
        // Geometry is applied even while the user edits the page: a rename or an open dialog
        // does not touch the rows' order or sizes, which were just checked to stand as staged.
        app.update(*page, [&](TelemetryPage& view, kui::Context<TelemetryPage>& cx) {
            view.apply_persisted_page(after->page, cx);
        });
        record_workspace_change(app);  // a step of the workspace history, saved soon
        return UiCommitStep::committed(true, workspace_revision_now);
    }
    // No page is the container and no page holds it as a widget row any more.
    return UiCommitStep::failed(
        ApplicationError::make(ErrorCode::not_found, "Layout container no longer exists."));
}

}  // namespace

void add_layout_commit_adapter(kui::App& app) {
    add_ui_feature_adapter(app, "layout", {.native = commit_geometry});
}

}  // namespace kelvanor::desk
