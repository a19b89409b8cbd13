#include "kelvanor-desk/bridge/page_changes.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <variant>

#include "bridge/page_list_edits.hpp"
#include "bridge/page_lookup.hpp"
#include "kelvanor-application/records/pages/page_records.hpp"
#include "kelvanor-application/records/pages/persisted_page_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk/bridge/page_construction.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/page/structural/page_edit.hpp"
#include "kelvanor-desk/page/structural/page_events.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "kelvanor-desk/page/structural/plot_axes.hpp"
#include "kelvanor-desk/page/structural/plot_channels.hpp"
#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "kelvanor-desk/page/structural/row_transfer.hpp"
#include "kelvanor-desk/page/structural/setting_overrides.hpp"
#include "kelvanor-desk/page/structural/widget_channel_commands.hpp"
#include "kelvanor-desk/page/structural/widget_commands.hpp"
#include "kelvanor-desk/page/structural/widget_transfer.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/axis_preparation.hpp"
#include "kelvanor-desk/root/channel_replacement.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/root/widget_channel_replacement.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Uuid;
namespace pg = application::records::pages;

ApplicationError page_list_conflict(std::string_view message) {
    return ApplicationError::make(ErrorCode::conflict, message);
}

std::optional<Uuid> active_page_of(const root::Root& view) {
    if (!view.has_active_page())
        return std::nullopt;
    return view.pages()[view.active_page()].id;
}

bool order_and_selection_hold(const pg::PageChange& change, const root::Root& view) {
    const auto& pages = view.pages();
    if (pages.size() > structural::max_workspace_pages ||
        pages.size() != change.before_order.size())
        return false;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].id != change.before_order[i])
            return false;
    }
    return active_page_of(view) == change.before_active;
}

bool holds_page(const root::Root& view, const Uuid& id) {
    return std::any_of(view.pages().begin(), view.pages().end(),
                       [&](const root::PageEntry& entry) { return entry.id == id; });
}

// The page still has what it had when the removal was prepared: nothing in it, and its name,
// column widths and flags unchanged. Widths compare exactly, so a width that became NaN
// never matches.
bool stands_as_recorded(const TelemetryPage& page, const pg::EmptyPage& recorded,
                        const kui::App& app) {
    const auto& settings = recorded.settings;
    return page.is_empty() && !page.is_busy(app) && page.name == recorded.name &&
           page.layout.column_widths_rems == settings.column_widths_rems &&
           page.layout.files_collapsed == settings.files_collapsed &&
           page.layout.video_collapsed == settings.video_collapsed &&
           page.show_sectors == settings.show_sectors;
}

std::optional<ApplicationError> insert_refusal(const pg::PageChange& change,
                                               const root::Root& view) {
    if (view.pages().size() >= structural::max_workspace_pages || holds_page(view, change.page.id))
        return page_list_conflict("The page cannot be inserted into this workspace.");
    return std::nullopt;
}

std::optional<ApplicationError> removal_refusal(const pg::PageChange& change,
                                                const root::Root& view, const kui::App& app) {
    auto page = find_telemetry_page(view, change.page.id);
    if (!holds_page(view, change.page.id))
        return ApplicationError::make(ErrorCode::not_found, "Page no longer exists.");
    if (view.pages().size() < 2 || !page || !stands_as_recorded(page->read(app), change.page, app))
        return page_list_conflict("The page contains new content or changed settings.");
    return std::nullopt;
}

// What a page creation or removal relied on when it was prepared, checked against the live page
// list in the order the commit runs them: each failed check has its own refusal, so the
// assistant learns whether the order moved, the page is gone, or the page gained content.
std::optional<ApplicationError> page_change_refusal(const pg::PageChange& change,
                                                    const root::Root& view, const kui::App& app) {
    if (!order_and_selection_hold(change, view))
        return page_list_conflict("Page order or selection changed.");
    return change.insert ? insert_refusal(change, view) : removal_refusal(change, view, app);
}

// The new order names a page that is neither listed nor created: the preparation, not the
// workspace, is at fault.
ApplicationError page_order_unprepared() {
    return ApplicationError::make(ErrorCode::internal, "The change was not prepared for commit.");
}

// The saved record of a new page without rows.
Json empty_page_record(const pg::EmptyPage& page) {
    application::records::pages::PersistedTelemetryPage record;
    record.id = page.id;
    record.name = page.name;
    record.show_sectors = page.settings.show_sectors;
    record.layout.column_widths_rems = page.settings.column_widths_rems;
    record.layout.files_collapsed = page.settings.files_collapsed;
    record.layout.video_collapsed = page.settings.video_collapsed;
    return application::write_value<application::Record<pg::PersistedTelemetryPage>>(record);
}

// The page list after the change, from the current one: the pages in the change's new order,
// the staged page among them. None when the current list is not the one it was prepared from.
std::optional<root::LayoutRecord> changed_layout(const root::LayoutRecord& current,
                                                 const pg::PageChange& change,
                                                 const std::optional<Json>& staged) {
    std::map<Uuid, Json> records;
    std::vector<Uuid> order;
    for (const Json& record : current.pages) {
        auto id = record_id(record);
        if (!id) {
            return std::nullopt;
        }
        order.push_back(*id);
        records.emplace(*id, record);
    }
    if (order != change.before_order) {
        return std::nullopt;
    }
    if (change.insert && staged) {
        records.emplace(change.page.id, *staged);
    }
    root::LayoutRecord next;
    for (const Uuid& id : change.after_order) {
        auto found = records.find(id);
        if (found == records.end()) {
            return std::nullopt;
        }
        if (change.after_active == id) {
            next.active = next.pages.size();
        }
        next.pages.push_back(found->second);
    }
    return next;
}

// The page an insertion adds is staged before the commit, carrying the prepared page's id; a
// commit without it, or with another page, was handed a faulty preparation.
std::optional<ApplicationError> staged_page_refusal(const pg::PageChange& change,
                                                    const std::optional<Json>& staged) {
    if (!change.insert)
        return std::nullopt;
    if (!staged)
        return ApplicationError::make(ErrorCode::internal, "Missing staged page.");
    if (record_id(*staged) != change.page.id)
        return ApplicationError::make(ErrorCode::internal, "Staged page identity does not match.");
    return std::nullopt;
}

// A page created or removed by the workspace's own page commands: nothing to build, the list
// changes in one step once the list, the selection and the page are as the command read them.
UiCommitStep commit_page_change(const application::UiCommitRequest& request,
                                const std::optional<Json>& staged, kui::Window& window,
                                kui::App& app) {
    auto root = root::root_of_window(window, app);
    if (!root)
        return UiCommitStep::failed(
            ApplicationError::make(ErrorCode::unavailable, "Workspace is closed."));
    if (const auto current = workspace_revision_now(app); current != request.expected_revision)
        return UiCommitStep::failed(
            ApplicationError::revision_conflict(request.expected_revision, current));
    auto change = request.prepared ? request.prepared->attached.as<pg::PageChange>() : nullptr;
    if (!change)
        return UiCommitStep::failed(
            ApplicationError::make(ErrorCode::invalid_arguments, "Missing page preparation."));
    if (auto refusal = page_change_refusal(*change, root->read(app), app))
        return UiCommitStep::failed(std::move(*refusal));
    if (auto refusal = staged_page_refusal(*change, staged))
        return UiCommitStep::failed(std::move(*refusal));
    auto next = changed_layout(root->read(app).record_layout(app), *change, staged);
    if (!next)
        return UiCommitStep::failed(page_order_unprepared());
    app.update(*root, [&](root::Root& view, kui::Context<root::Root>& cx) {
        view.apply_recorded_layout(*next, window, cx);
    });
    return UiCommitStep::committed(true, workspace_revision_now);
}

class PageChangeCommit final : public UiPreparation {
  public:
    explicit PageChangeCommit(std::optional<Json> staged) : staged_(std::move(staged)) {}
    UiCommitStep commit(const application::UiCommitRequest& request, kui::Window& window,
                        kui::App& app) override {
        return commit_page_change(request, staged_, window, app);
    }

  private:
    // The saved record of the page an insertion adds, made when the command was staged.
    std::optional<Json> staged_;
};

// A structural page edit is built in slices before it lands; the workspace's own page changes
// land at once.
std::expected<std::unique_ptr<UiPreparation>, ApplicationError> begin_page_change(
    const application::UiCommitRequest& request) {
    if (request.prepared && request.prepared->attached.as<structural::StagedPageEdit>())
        return begin_page_construction(request);
    // A command that carries neither preparation was never read from a published page list:
    // it is refused before any page is touched.
    const auto change =
        request.prepared ? request.prepared->attached.as<pg::PageChange>() : nullptr;
    if (!change)
        return std::unexpected(structural::page_configuration_unpublished_error());
    std::optional<Json> staged;
    if (change->insert)
        staged = empty_page_record(change->page);
    return std::make_unique<PageChangeCommit>(std::move(staged));
}

// The live pages that a change rewrites, each with the saved form it takes; none when one of
// them is gone or its new form does not read.
std::optional<std::vector<std::pair<kui::Entity<TelemetryPage>, PersistedTelemetryPage>>>
rewritten_pages(const root::Root& view, const std::vector<structural::Version>& after) {
    std::vector<std::pair<kui::Entity<TelemetryPage>, PersistedTelemetryPage>> pages;
    for (const structural::Version& version : after) {
        auto id = record_id(version.model);
        auto page = id ? find_telemetry_page(view, *id) : std::nullopt;
        auto record = structural::decode_persisted_telemetry_page(version.model);
        if (!page || !record)
            return std::nullopt;
        pages.emplace_back(*page, std::move(*record));
    }
    return pages;
}

// The rows a page's saved form holds, in its main stack and its side column.
std::set<Uuid> saved_row_ids(const PersistedTelemetryPage& record) {
    std::set<Uuid> ids;
    for (const auto& plot : record.plots)
        ids.insert(plot.id);
    for (const auto* list : {&record.rows, &record.column.rows})
        for (const auto& row : *list)
            std::visit([&](const auto& value) { ids.insert(value.id); }, row.value);
    return ids;
}

// The widgets a page's saved form holds, in the rows of its main stack and its side column.
std::set<Uuid> saved_widget_ids(const PersistedTelemetryPage& record) {
    std::set<Uuid> ids;
    for (const auto* list : {&record.rows, &record.column.rows})
        for (const auto& row : *list)
            if (const auto* widgets = std::get_if<saved::PersistedTelemetryWidgetRow>(&row.value))
                for (const auto& widget : widgets->widgets)
                    ids.insert(TelemetryWidget{widget}.id());
    return ids;
}

// A widget leaving its row (kept or removed) for a row of another page travels as its view:
// a row of its own carries it there, and that page's rebuild takes the widget by its identity,
// so its view and what it computed move with it.
void carry_leaving_widgets(const PageRow& row, std::size_t from,
                           const std::vector<std::set<Uuid>>& widgets_held,
                           std::vector<std::vector<PageRow>>& arriving, kui::App& app) {
    if (row.kind != RowKind::Widgets || !row.widgets)
        return;
    for (const kui::Entity<TelemetryWidget>& widget : row.widgets->read(app).widgets) {
        const Uuid id = widget.read(app).id();
        if (widgets_held[from].contains(id))
            continue;
        for (std::size_t to = 0; to < widgets_held.size(); ++to) {
            if (to == from || !widgets_held[to].contains(id))
                continue;
            TelemetryWidgetRow carrier;
            carrier.widgets.push_back(widget);
            arriving[to].push_back(PageRow{.kind = RowKind::Widgets,
                                           .id = Uuid::random_v4(),
                                           .height = row.height,
                                           .plot = {},
                                           .widgets = app.new_entity_with(std::move(carrier))});
            break;
        }
    }
}

// The rows that leave each page for another one of the change, taken out of their old page so
// that their new page takes them in whole: their views, traces and caches move with them. So do
// single widgets that leave a row for another page.
std::vector<std::vector<PageRow>> take_moving_rows(
    std::vector<std::pair<kui::Entity<TelemetryPage>, PersistedTelemetryPage>>& pages,
    kui::App& app) {
    std::vector<std::set<Uuid>> held;
    std::vector<std::set<Uuid>> widgets_held;
    for (const auto& entry : pages) {
        held.push_back(saved_row_ids(entry.second));
        widgets_held.push_back(saved_widget_ids(entry.second));
    }
    std::vector<std::vector<PageRow>> arriving(pages.size());
    for (std::size_t from = 0; from < pages.size(); ++from) {
        app.update(pages[from].first, [&](TelemetryPage& view, kui::Context<TelemetryPage>&) {
            for (auto* list : {&view.rows, &view.column_rows}) {
                std::erase_if(*list, [&](PageRow& row) {
                    if (held[from].contains(row.id)) {
                        carry_leaving_widgets(row, from, widgets_held, arriving, app);
                        return false;
                    }
                    for (std::size_t to = 0; to < pages.size(); ++to) {
                        if (to != from && held[to].contains(row.id)) {
                            arriving[to].push_back(std::move(row));
                            return true;
                        }
                    }
                    // A row the change removes may still give a widget to another page.
                    carry_leaving_widgets(row, from, widgets_held, arriving, app);
                    return false;
                });
            }
        });
    }
    return arriving;
}

// Whether a page the user edits something on refuses the change.
enum class EditedPages { refuse, ignore };

// Each page of a transfer shows expanded what its new version says. A move keeps what each page
// showed expanded, none where that item left; an undo brings back what the pages showed before,
// so the recorded forward move finds them as it read them.
void show_recorded_expanded(
    const std::vector<std::pair<kui::Entity<TelemetryPage>, PersistedTelemetryPage>>& pages,
    const std::vector<structural::Version>& after, kui::App& app) {
    for (std::size_t k = 0; k < pages.size() && k < after.size(); ++k) {
        std::optional<Uuid> item;
        if (const auto expanded = after[k].view.find("expanded");
            expanded != after[k].view.end() && expanded->is_string())
            if (auto parsed = application::parse_uuid(expanded->get<std::string>()))
                item = *parsed;
        app.update(pages[k].first, [&](TelemetryPage& view, kui::Context<TelemetryPage>& cx) {
            std::optional<kui::EntityId> shown;
            if (item)
                shown = view.locate_item(ItemTarget{.id = *item}, cx).value_or(std::nullopt);
            if (view.selected_item == shown)
                return;
            view.selected_item = shown;
            cx.notify();
        });
    }
}

// A row made for a page before the commit; the page's new form takes it by its identity.
struct StagedRow {
    Uuid page;
    PageRow row;
};

// Rows and widgets moved between pages land in one step, while no moved page is being edited
// and every one is still as the move read it.
UiCommitStep commit_moved_pages(const application::UiCommitRequest& request,
                                const std::vector<structural::Version>& before,
                                const std::vector<structural::Version>& after, kui::Window& window,
                                kui::App& app, EditedPages edited = EditedPages::refuse,
                                bool transfer = false, std::optional<StagedRow> staged = {}) {
    auto root = root::root_of_window(window, app);
    if (!root)
        return UiCommitStep::failed(structural::page_configuration_unpublished_error());
    // Another layout change since the command was admitted answers the revision conflict, even
    // when it left the moved pages alone. The revision counts content, and each revision keeps
    // the first records published under it, so it stands for the pages' published records. The
    // page's live record is no test of its own: the page makes it anew whenever it is notified,
    // also with nothing changed, and comparing it by identity would refuse every command after
    // a mere redraw.
    if (const auto current = workspace_revision_now(app); current != request.expected_revision)
        return UiCommitStep::failed(
            ApplicationError::revision_conflict(request.expected_revision, current));
    for (const structural::Version& version : before) {
        auto id = record_id(version.model);
        auto page = id ? find_telemetry_page(root->read(app), *id) : std::nullopt;
        if (edited == EditedPages::refuse && page && page->read(app).is_busy(app))
            return UiCommitStep::failed(structural::page_configuration_changed_error());
    }
    if (!moved_layout(root->read(app).record_layout(app), before, after))
        return UiCommitStep::failed(structural::page_configuration_changed_error());
    // A change that leaves every page as it was lands nowhere: no new revision, nothing saved,
    // and the pages' detectors and traces run on.
    if (std::equal(before.begin(), before.end(), after.begin(), after.end(),
                   [](const structural::Version& was, const structural::Version& will) {
                       return was.model == will.model;
                   }))
        return UiCommitStep::committed(false, workspace_revision_now);
    auto pages = rewritten_pages(root->read(app), after);
    if (!pages)
        return UiCommitStep::failed(structural::page_configuration_changed_error());
    // Each page takes its new form in place: the rows it keeps keep their views, their traces
    // and what the user set on them (zoom, selection).
    auto arriving = take_moving_rows(*pages, app);
    for (std::size_t k = 0; k < pages->size(); ++k)
        if (staged && (*pages)[k].second.id == staged->page)
            arriving[k].push_back(std::move(staged->row));
    for (std::size_t k = 0; k < pages->size(); ++k)
        app.update((*pages)[k].first, [&](TelemetryPage& view, kui::Context<TelemetryPage>& cx) {
            view.apply_persisted_page((*pages)[k].second, cx, std::move(arriving[k]));
        });
    if (transfer)
        show_recorded_expanded(*pages, after, app);
    app.update(*root, [&](root::Root& view, kui::Context<root::Root>& cx) {
        (void)view.layout_changed(window, cx);
    });
    return UiCommitStep::committed(true, workspace_revision_now);
}

// The commit of a staged move or change that carries its pages before and after.
template <class Change>
UiCommitStep commit_staged_versions(const application::UiCommitRequest& request,
                                    kui::Window& window, kui::App& app) {
    auto change = request.prepared ? request.prepared->attached.as<Change>() : nullptr;
    if (!change)
        return UiCommitStep::failed(structural::page_configuration_unpublished_error());
    return commit_moved_pages(request, change->before, change->after, window, app,
                              EditedPages::refuse, true);
}

// The saved form's widget row of this identity, in the page's main stack or its side column.
const saved::PersistedTelemetryWidgetRow* saved_widget_row(const PersistedTelemetryPage& record,
                                                           const Uuid& id) {
    for (const auto* list : {&record.rows, &record.column.rows})
        for (const auto& row : *list)
            if (const auto* widgets = std::get_if<saved::PersistedTelemetryWidgetRow>(&row.value);
                widgets && widgets->id == id)
                return widgets;
    return nullptr;
}

bool holds_row(const TelemetryPage& page, const Uuid& id) {
    for (const auto* rows : {&page.rows, &page.column_rows})
        if (std::any_of(rows->begin(), rows->end(),
                        [&](const PageRow& row) { return row.id == id; }))
            return true;
    return false;
}

// A widget move. A move into a new row has that row made in a step of its own before the
// commit, so that the commit only moves the widget into it.
class WidgetTransferCommit final : public UiPreparation {
  public:
    explicit WidgetTransferCommit(std::shared_ptr<const structural::WidgetMove> move)
        : move_(std::move(move)) {}

    Advance advance(kui::Window& window, kui::App& app) override {
        auto root = root::root_of_window(window, app);
        if (!root)
            return {.final =
                        UiCommitStep::failed(structural::page_configuration_unpublished_error())};
        stage_new_row(root->read(app), app);
        return {.ready = true};
    }

    UiCommitStep commit(const application::UiCommitRequest& request, kui::Window& window,
                        kui::App& app) override {
        return commit_moved_pages(request, move_->before, move_->after, window, app,
                                  EditedPages::refuse, true, std::move(staged_));
    }

  private:
    // The destination row as the move's new form of its page has it, empty and of its prepared
    // height. A destination the page holds already, or a page that went away, makes nothing:
    // the commit finds what changed.
    void stage_new_row(const root::Root& view, kui::App& app) {
        const auto page = find_telemetry_page(view, move_->to.page);
        if (!page || holds_row(page->read(app), move_->to.row))
            return;
        for (const structural::Version& version : move_->after) {
            if (record_id(version.model) != move_->to.page)
                continue;
            const auto record = structural::decode_persisted_telemetry_page(version.model);
            const auto* row = record ? saved_widget_row(*record, move_->to.row) : nullptr;
            if (row == nullptr)
                return;
            staged_ =
                StagedRow{.page = move_->to.page,
                          .row = PageRow{.kind = RowKind::Widgets,
                                         .id = row->id,
                                         .height = row->height,
                                         .plot = {},
                                         .widgets = app.new_entity_with(TelemetryWidgetRow{})}};
            return;
        }
    }

    std::shared_ptr<const structural::WidgetMove> move_;
    std::optional<StagedRow> staged_;
};

std::expected<std::unique_ptr<UiPreparation>, ApplicationError> begin_widget_transfer(
    const application::UiCommitRequest& request) {
    auto move =
        request.prepared ? request.prepared->attached.as<structural::WidgetMove>() : nullptr;
    if (!move)
        return std::unexpected(structural::page_configuration_unpublished_error());
    return std::make_unique<WidgetTransferCommit>(std::move(move));
}

UiCommitStep commit_setting_overrides(const application::UiCommitRequest& request,
                                      kui::Window& window, kui::App& app) {
    auto edit = request.prepared ? request.prepared->attached.as<structural::SettingOverridesEdit>()
                                 : nullptr;
    if (!edit)
        return UiCommitStep::failed(structural::page_configuration_unpublished_error());
    // The overrides are the page's own values, not what the user edits there: they land while
    // the user renames the page or has one of its views' settings open.
    return commit_moved_pages(request, {edit->before}, {edit->after}, window, app,
                              EditedPages::ignore);
}

// The page's configuration that the change was read from is the very one published now: a page
// published anew since, even with the same content, was read before its latest change. A change
// replayed from its record carries none and is checked by its content alone.
bool configuration_still_published(const structural::PageEventsEdit& edit, const kui::App& app) {
    if (!edit.configuration)
        return true;
    const auto page = record_id(edit.before.model);
    const auto now = workspace_configurations_now(app);
    return page && structural::page_configuration_of(
                       now.as<structural::PublishedPageConfigurations>().get(), *page) ==
                       edit.configuration;
}

UiCommitStep commit_page_events(const application::UiCommitRequest& request, kui::Window& window,
                                kui::App& app) {
    auto edit =
        request.prepared ? request.prepared->attached.as<structural::PageEventsEdit>() : nullptr;
    if (!edit)
        return UiCommitStep::failed(structural::page_configuration_unpublished_error());
    // Its detectors were bound to the library's scripts as they were published; a library that
    // was scanned again since may hold other scripts under the same names.
    if (edit->library && app.has_global<MathChannelRegistryEntity>() &&
        edit->library != current_library_scripts(app))
        return UiCommitStep::failed(structural::page_configuration_changed_error());
    if (!configuration_still_published(*edit, app))
        return UiCommitStep::failed(structural::page_configuration_changed_error());
    return commit_moved_pages(request, {edit->before}, {edit->after}, window, app);
}

}  // namespace

void add_page_change_adapter(kui::App& app) {
    add_ui_feature_adapter(app, "pages", {.staged = begin_page_change});
    add_ui_feature_adapter(app, "layout_transfer",
                           {.native = commit_staged_versions<structural::RowTransfer>});
    add_ui_feature_adapter(app, "widget_transfer", {.staged = begin_widget_transfer});
    add_ui_feature_adapter(app, "widgets", {.staged = begin_widget_change_construction});
    add_ui_feature_adapter(app, "setting_overrides", {.native = commit_setting_overrides});
    add_ui_feature_adapter(app, "page_events", {.native = commit_page_events});
    add_ui_feature_adapter(app, "plot_channels", {.staged = root::begin_channel_replacement});
    add_ui_feature_adapter(app, "plot_axes", {.staged = root::begin_axis_preparation});
    add_ui_feature_adapter(app, "widget_channels",
                           {.staged = root::begin_widget_channel_replacement});
}

}  // namespace kelvanor::desk
