#include "kelvanor-desk/bridge/page_changes.hpp"

#include <algorithm>
#include <map>

#include "bridge/page_lookup.hpp"
#include "kelvanor-application/records/pages/page_records.hpp"
#include "kelvanor-application/records/pages/persisted_page_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/bridge/ui_feature_adapters.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/page/structural/page_edit.hpp"
#include "kelvanor-desk/page/structural/page_events.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "kelvanor-desk/page/structural/plot_axes.hpp"
#include "kelvanor-desk/page/structural/plot_channels.hpp"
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

ApplicationError page_list_changed() {
    return ApplicationError::make(
        ErrorCode::conflict,
        "Page contents, order or selection changed; recovery was not applied.");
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

std::optional<Uuid> record_id(const Json& record) {
    const auto found = record.is_object() ? record.find("id") : record.end();
    if (found == record.end() || !found->is_string()) {
        return std::nullopt;
    }
    auto id = application::parse_uuid(found->get<std::string>());
    return id ? std::optional<Uuid>(*id) : std::nullopt;
}

// The page list after the change, from the current one: the pages in the change's new order,
// the created page among them. None when the current list is not the one it was prepared from.
std::optional<root::LayoutRecord> changed_layout(const root::LayoutRecord& current,
                                                 const pg::PageChange& change) {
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
    if (change.insert) {
        records.emplace(change.page.id, empty_page_record(change.page));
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

// A saved record in its normal written form, so records written at different times compare.
std::optional<Json> normal_record(const Json& record) {
    auto decoded = structural::decode_persisted_telemetry_page(record);
    if (!decoded) {
        return std::nullopt;
    }
    auto written = structural::persisted_page_to_json(*decoded);
    return written ? std::optional<Json>(std::move(*written)) : std::nullopt;
}

// The page list after a structural page edit: the pages of the current list in the edit's new
// order, the added page among them or the replaced one in its new configuration. None when
// the list or the edited page is no longer as the edit was prepared against.
std::optional<root::LayoutRecord> edited_layout(const root::LayoutRecord& current,
                                                const structural::Edit& edit) {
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
    auto page = record_id(edit.page);
    if (order != edit.before_order || !page) {
        return std::nullopt;
    }
    const Json& expected = edit.replacement ? edit.replacement->page : edit.page;
    if (auto found = records.find(*page); found != records.end()) {
        if (edit.insert && !edit.replacement) {
            return std::nullopt;
        }
        if (normal_record(found->second) != expected) {
            return std::nullopt;
        }
    }
    if (edit.insert || edit.replacement) {
        records.insert_or_assign(*page, edit.page);
    }
    root::LayoutRecord next;
    for (const Uuid& id : edit.after_order) {
        auto found = records.find(id);
        if (found == records.end()) {
            return std::nullopt;
        }
        if (edit.after_active == id) {
            next.active = next.pages.size();
        }
        next.pages.push_back(found->second);
    }
    return next;
}

std::optional<root::LayoutRecord> next_layout(const root::LayoutRecord& current,
                                              const application::Payload& attached) {
    if (auto change = attached.as<pg::PageChange>()) {
        return changed_layout(current, *change);
    }
    if (auto edit = attached.as<structural::Edit>()) {
        return edited_layout(current, *edit);
    }
    return std::nullopt;
}

bool edited_page_busy(const root::Root& view, const structural::Edit& edit, const kui::App& app) {
    auto id = record_id(edit.page);
    if (!id) {
        return false;
    }
    auto page = find_telemetry_page(view, *id);
    return page && page->read(app).is_busy(app);
}

UiCommitStep commit_page_change(const application::UiCommitRequest& request, kui::Window& window,
                                kui::App& app) {
    const bool prepared = request.prepared && (request.prepared->attached.as<pg::PageChange>() ||
                                               request.prepared->attached.as<structural::Edit>());
    auto root = root::root_of_window(window, app);
    if (!prepared)
        return UiCommitStep::failed(change_not_prepared());
    if (!root)
        return UiCommitStep::failed(workspace_closed());
    const auto* edit = request.prepared->attached.as<structural::Edit>().get();
    // A page the user is editing is left alone; the command is tried again after a pause.
    if (edit && edited_page_busy(root->read(app), *edit, app)) {
        return UiCommitStep::retry();
    }
    auto next = next_layout(root->read(app).record_layout(app), request.prepared->attached);
    if (!next) {
        return UiCommitStep::failed(edit ? structural::page_configuration_changed_error()
                                         : page_list_changed());
    }
    app.update(*root, [&](root::Root& view, kui::Context<root::Root>& cx) {
        view.apply_recorded_layout(*next, window, cx);
    });
    return UiCommitStep::committed(true, workspace_revision_now);
}

// The page list with the moved pages in their after versions; none when any of them is no
// longer as the move read it.
std::optional<root::LayoutRecord> moved_layout(root::LayoutRecord layout,
                                               const std::vector<structural::Version>& before,
                                               const std::vector<structural::Version>& after) {
    std::size_t replaced = 0;
    for (Json& record : layout.pages) {
        auto id = record_id(record);
        for (std::size_t i = 0; id && i < before.size() && i < after.size(); ++i) {
            if (record_id(before[i].model) != id) {
                continue;
            }
            if (normal_record(record) != before[i].model) {
                return std::nullopt;
            }
            record = after[i].model;
            ++replaced;
        }
    }
    return replaced == before.size() ? std::optional(std::move(layout)) : std::nullopt;
}

// Rows and widgets moved between pages land in one step, while no moved page is being edited
// and every one is still as the move read it.
UiCommitStep commit_moved_pages(const std::vector<structural::Version>& before,
                                const std::vector<structural::Version>& after, kui::Window& window,
                                kui::App& app) {
    auto root = root::root_of_window(window, app);
    if (!root)
        return UiCommitStep::failed(structural::page_configuration_unpublished_error());
    for (const structural::Version& version : before) {
        auto id = record_id(version.model);
        auto page = id ? find_telemetry_page(root->read(app), *id) : std::nullopt;
        if (page && page->read(app).is_busy(app))
            return UiCommitStep::retry();
    }
    auto next = moved_layout(root->read(app).record_layout(app), before, after);
    if (!next)
        return UiCommitStep::failed(structural::page_configuration_changed_error());
    app.update(*root, [&](root::Root& view, kui::Context<root::Root>& cx) {
        view.apply_recorded_layout(*next, window, cx);
    });
    return UiCommitStep::committed(true, workspace_revision_now);
}

// The commit of a staged move or change that carries its pages before and after.
template <class Change>
UiCommitStep commit_staged_versions(const application::UiCommitRequest& request,
                                    kui::Window& window, kui::App& app) {
    auto change = request.prepared ? request.prepared->attached.as<Change>() : nullptr;
    if (!change)
        return UiCommitStep::failed(change_not_prepared());
    return commit_moved_pages(change->before, change->after, window, app);
}

UiCommitStep commit_setting_overrides(const application::UiCommitRequest& request,
                                      kui::Window& window, kui::App& app) {
    auto edit = request.prepared ? request.prepared->attached.as<structural::SettingOverridesEdit>()
                                 : nullptr;
    if (!edit)
        return UiCommitStep::failed(change_not_prepared());
    return commit_moved_pages({edit->before}, {edit->after}, window, app);
}

UiCommitStep commit_page_events(const application::UiCommitRequest& request, kui::Window& window,
                                kui::App& app) {
    auto edit =
        request.prepared ? request.prepared->attached.as<structural::PageEventsEdit>() : nullptr;
    if (!edit)
        return UiCommitStep::failed(change_not_prepared());
    return commit_moved_pages({edit->before}, {edit->after}, window, app);
}

}  // namespace

void add_page_change_adapter(kui::App& app) {
    add_ui_feature_adapter(app, "pages", {.native = commit_page_change});
    add_ui_feature_adapter(app, "layout_transfer",
                           {.native = commit_staged_versions<structural::RowTransfer>});
    add_ui_feature_adapter(app, "widget_transfer",
                           {.native = commit_staged_versions<structural::WidgetMove>});
    add_ui_feature_adapter(app, "widgets",
                           {.native = commit_staged_versions<structural::WidgetChange>});
    add_ui_feature_adapter(app, "setting_overrides", {.native = commit_setting_overrides});
    add_ui_feature_adapter(app, "page_events", {.native = commit_page_events});
    add_ui_feature_adapter(app, "plot_channels", {.staged = root::begin_channel_replacement});
    add_ui_feature_adapter(app, "plot_axes", {.staged = root::begin_axis_preparation});
    add_ui_feature_adapter(app, "widget_channels",
                           {.staged = root::begin_widget_channel_replacement});
}

}  // namespace kelvanor::desk
