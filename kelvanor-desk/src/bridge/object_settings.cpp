#include "kelvanor-desk/bridge/object_settings.hpp"

#include <algorithm>

#include "bridge/workspace_snapshot.hpp"
#include "kelvanor-application/features/settings_document.hpp"
#include "kelvanor-application/features/settings_feature.hpp"
#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "kelvanor-desk/bridge/table_settings_preparation.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/page/plot_target_place.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/widget_targets.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/telemetry/settings_target.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_satellite_rule.hpp"
#include "kelvanor-desk/widgets/widget_settings_adapters.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using ObjectTarget = application::SettingsTarget;

constexpr std::string_view widget_prefix = "widget_";
// A settings command never walks more pages than this on the UI thread.
constexpr std::size_t settings_command_capacity = 128;

const ObjectTarget* find_target(std::string_view id) {
    for (const ObjectTarget& target : application::settings_targets()) {
        if (target.id == id)
            return &target;
    }
    return nullptr;
}

// Saved plot axes and traces leave out the members that hold their defaults, which are the
// settings records' defaults too; a widget's saved form keeps its own defaults, so a widget
// setting missing there is not guessed, but for one that is left out while it holds none (a null
// default).
bool omits_default(const ObjectTarget& target, const Json& fallback) {
    return !target.id.starts_with(widget_prefix) || fallback.is_null();
}

// A saved map may hold only the older switch for both automatic bounds, or none: each bound's
// switch is then the one the map draws with, the older switch's or on.
Json with_track_map_bound_switches(const Json& object) {
    namespace wr = application::records::widgets;
    const auto map =
        application::read_value<application::Record<wr::PersistedTrackMapWidget>>(Json(object));
    if (!map)
        return object;
    Json settled = object;
    settled["value_min_auto"] = wr::value_min_automatic(*map);
    settled["value_max_auto"] = wr::value_max_automatic(*map);
    return settled;
}

// The object's settings: every member its record names, taken from the saved form; none when
// one cannot be known or they do not read as the record.
std::optional<Json> object_settings(const ObjectTarget& target, const Json& saved) {
    const Json object =
        target.id == "widget_track_map" ? with_track_map_bound_switches(saved) : saved;
    if (has_settings_adapter(target.id)) {
        auto adapted = adapted_settings(target.id, object);
        if (!adapted)
            return std::nullopt;
        auto normalized = target.normalize(*adapted);
        return normalized ? std::optional<Json>(std::move(*normalized)) : std::nullopt;
    }
    Json settings = Json::object();
    const Json defaults = target.defaults();
    for (const auto& [key, fallback] : defaults.items()) {
        const auto found = object.find(key);
        if (found == object.end() && !omits_default(target, fallback))
            return std::nullopt;
        settings[key] = found == object.end() ? fallback : *found;
    }
    auto normalized = target.normalize(settings);
    return normalized ? std::optional<Json>(std::move(*normalized)) : std::nullopt;
}

// An object of the saved page that has settings: where it lies and which feature it belongs to.
struct SettingsObject {
    Json* object;
    const ObjectTarget* target;
};

void collect_plot(Json& row, std::vector<SettingsObject>& found) {
    auto axes = row.find("axes");
    if (axes == row.end() || !axes->is_array())
        return;
    for (Json& axis : *axes) {
        found.push_back({&axis, find_target("plot_axis")});
        if (auto channels = axis.find("channels"); channels != axis.end() && channels->is_array()) {
            for (Json& channel : *channels)
                found.push_back({&channel, find_target("plot_trace")});
        }
    }
}

// Walks the saved page: a plot row ({"type": "plot", "row": ...}) holds axes and their traces, a
// widget ({"type": kind, "widget": ...}) is one object; nothing inside either is walked further.
void collect(Json& node, std::vector<SettingsObject>& found) {
    if (node.is_array()) {
        for (Json& item : node)
            collect(item, found);
        return;
    }
    if (!node.is_object())
        return;
    const auto type = node.find("type");
    if (type != node.end() && type->is_string()) {
        const std::string kind = type->get<std::string>();
        if (auto row = node.find("row"); kind == "plot" && row != node.end() && row->is_object())
            return collect_plot(*row, found);
        if (auto widget = node.find("widget"); widget != node.end() && widget->is_object()) {
            if (const ObjectTarget* target = find_target(std::string(widget_prefix) + kind))
                found.push_back({&*widget, target});
            return;
        }
    }
    for (auto& [key, value] : node.items())
        collect(value, found);
}

std::vector<SettingsObject> settings_objects(Json& page) {
    std::vector<SettingsObject> found;
    collect(page, found);
    std::erase_if(found, [](const SettingsObject& o) {
        return o.target == nullptr || !o.object->contains("id") || !(*o.object)["id"].is_string();
    });
    return found;
}

// A person has the settings panel of the object open: what they edit is not changed under them.
bool settings_open_for(const application::Uuid& object, const kui::App& app) {
    const auto* open = app.try_global<OpenSettings>();
    return open != nullptr && open->view && object.bytes == *open->view;
}

ApplicationError refusal(ErrorCode code, std::string_view message) {
    return ApplicationError::make(code, message);
}

ApplicationError setting_changed() {
    return ApplicationError::make(ErrorCode::conflict,
                                  "An affected setting changed after this action.");
}

// A table whose panel is open may be tried again shortly, once its person closes the panel.
ApplicationError open_settings_refusal(const ObjectTarget& target) {
    constexpr std::uint64_t table_retry_after_ms = 250;
    if (target.id == "widget_table")
        return ApplicationError::retry_later(
            ErrorCode::busy, "Close the table settings before applying assistant changes.",
            table_retry_after_ms);
    return refusal(ErrorCode::conflict,
                   "Settings are open for editing. Close them before applying assistant changes.");
}

// The object's saved form with the change written in, while each changed setting still holds
// the value the change started from.
std::expected<Json, ApplicationError> object_with_change(const ObjectTarget& target,
                                                         const Json& object,
                                                         const application::SettingsChange& change,
                                                         const LibraryScripts& library) {
    auto current = object_settings(target, object);
    if (!current)
        return std::unexpected(refusal(ErrorCode::not_found, "Object no longer exists."));
    Json merged = *current;
    for (const std::string& field : change.fields) {
        if (!current->contains(field) || !change.before.contains(field) ||
            !change.after.contains(field) || (*current)[field] != change.before[field])
            return std::unexpected(setting_changed());
        merged[field] = change.after[field];
    }
    // A kind with an adapter writes its whole record through its own checks.
    if (has_settings_adapter(target.id))
        return with_adapted_settings(target.id, object, merged, library);
    Json changed = object;
    for (const std::string& field : change.fields)
        changed[field] = change.after[field];
    return changed;
}

// The page's saved form with the change written into the object (which lies in `page`).
std::expected<PersistedTelemetryPage, ApplicationError> changed_page(
    const Json& page, const SettingsObject& object, const application::SettingsChange& change,
    const LibraryScripts& library) {
    auto written = object_with_change(*object.target, *object.object, change, library);
    if (!written)
        return std::unexpected(std::move(written.error()));
    *object.object = std::move(*written);
    auto record = application::read_value<application::Record<PersistedTelemetryPage>>(Json(page));
    if (!record)
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, record.error()));
    return std::move(*record);
}

ApplicationError object_gone() {
    return refusal(ErrorCode::not_found, "Object no longer exists.");
}

ApplicationError missing_prepared_settings() {
    return refusal(ErrorCode::invalid_arguments, "Missing prepared settings.");
}

// Where the object a change names lies now: the page holding it, and whether its person has its
// settings open there.
struct ObjectPlace {
    kui::EntityId page = 0;
    bool settings_open = false;
};

// The widget kind whose settings a feature changes.
std::optional<WidgetKind> widget_kind_of(std::string_view feature) {
    static constexpr std::pair<std::string_view, WidgetKind> kinds[] = {
        {"widget_events", WidgetKind::Events},   {"widget_value", WidgetKind::Value},
        {"widget_table", WidgetKind::Table},     {"widget_histogram", WidgetKind::Histogram},
        {"widget_scatter", WidgetKind::Scatter}, {"widget_track_map", WidgetKind::TrackMap},
        {"widget_stint", WidgetKind::Stint}};
    for (const auto& [id, kind] : kinds)
        if (id == feature)
            return kind;
    return std::nullopt;
}

// A widget of the feature's kind as it knows itself: one gone, one whose saved form took another
// identity and one kept alive after it left its page are refused apart. A widget of another kind
// under the identity is no change of this feature's: its settings were prepared for that kind.
std::expected<ObjectPlace, ApplicationError> place_of_widget(WidgetKind kind,
                                                             const application::Uuid& widget,
                                                             const kui::App& app) {
    if (auto live = resolve_widget_target(kind, widget, app)) {
        if (auto page = widget_page_id(live->read(app), app))
            return ObjectPlace{.page = *page, .settings_open = settings_open_for(widget, app)};
        return std::unexpected(refusal(ErrorCode::not_found, widget_not_on_page_message));
    }
    if (registered_widget(kind, widget, app))
        return std::unexpected(refusal(ErrorCode::conflict, "Object identity changed."));
    for (auto other = static_cast<std::uint8_t>(WidgetKind::Events);
         other <= static_cast<std::uint8_t>(WidgetKind::Stint); ++other)
        if (registered_widget(static_cast<WidgetKind>(other), widget, app))
            return std::unexpected(missing_prepared_settings());
    return std::unexpected(object_gone());
}

// A plot axis or trace through the views its plot registered: an axis whose view holds another
// identity now, and one (or a trace) whose view no longer lies on a listed page, are refused
// apart from one gone.
std::expected<ObjectPlace, ApplicationError> place_of_plot_object(std::string_view feature,
                                                                  const application::Uuid& object,
                                                                  const kui::App& app) {
    const PlotTargetKind kind =
        feature == "plot_axis" ? PlotTargetKind::axis : PlotTargetKind::trace;
    auto place = place_of_plot_target(kind, object, app);
    if (place)
        return ObjectPlace{.page = place->page, .settings_open = place->settings_open};
    switch (place.error()) {
        case PlotTargetMiss::identity_changed:
            return std::unexpected(refusal(ErrorCode::conflict, "Object identity changed."));
        case PlotTargetMiss::off_page:
            return std::unexpected(refusal(ErrorCode::not_found, widget_not_on_page_message));
        case PlotTargetMiss::gone:
            break;
    }
    return std::unexpected(object_gone());
}

// The page of the snapshot whose saved form holds the object, as a change prepared against
// that snapshot read it.
std::optional<application::Uuid> page_holding(const WorkspaceSnapshot& snapshot,
                                              const std::string& object, std::string_view feature) {
    const auto& pages = snapshot.summary.pages;
    for (std::size_t i = 0; i < pages.size() && i < snapshot.saved.size(); ++i) {
        if (!snapshot.saved[i].form)
            continue;
        Json record = snapshot.saved[i].form->whole();
        for (const SettingsObject& found : settings_objects(record))
            if ((*found.object)["id"] == object && found.target->id == feature)
                return pages[i].id;
    }
    return std::nullopt;
}

const SavedPage* saved_of(const WorkspaceSnapshot& snapshot, const application::Uuid& page) {
    const auto& pages = snapshot.summary.pages;
    for (std::size_t i = 0; i < pages.size() && i < snapshot.saved.size(); ++i)
        if (pages[i].id == page)
            return &snapshot.saved[i];
    return nullptr;
}

// The page is the one the change read its object on, and still holds the saved form it read
// then. The revision counts every change of content, so this holds whenever the revision does;
// without the snapshot of that revision there is nothing to tell apart.
bool page_as_prepared(std::uint64_t revision, const application::Uuid& page,
                      const std::string& object, std::string_view feature, const kui::App& app) {
    const auto then = workspace_snapshot_at(app, revision);
    const auto now = capture_workspace_now(app).snapshot;
    if (!then || !now)
        return true;
    const SavedPage* read = saved_of(*then, page);
    const SavedPage* current = saved_of(*now, page);
    return page_holding(*then, object, feature) == page && read != nullptr && current != nullptr &&
           *read == *current;
}

// The root view's side of the commit: the revision the change was prepared at, the page entry
// holding the object, and that page as the change read it; then the change is written into the
// object's saved form and the page applied in place.
UiCommitStep commit_on_page(const kui::Entity<root::Root>& workspace, const ObjectPlace& place,
                            const application::UiCommitRequest& request,
                            const application::SettingsChange& change, kui::App& app) {
    if (const auto current = workspace_revision_now(app); current != request.expected_revision)
        return UiCommitStep::failed(
            ApplicationError::revision_conflict(request.expected_revision, current));
    const auto& pages = workspace.read(app).pages();
    if (pages.size() > settings_command_capacity)
        return UiCommitStep::failed(
            refusal(ErrorCode::limit_exceeded, "Workspace exceeds bounded command capacity."));
    const auto listed = std::ranges::find_if(
        pages, [&](const root::PageEntry& entry) { return entry.view.entity_id() == place.page; });
    std::optional<kui::Entity<TelemetryPage>> page;
    if (listed != pages.end())
        page = listed->view.downcast<TelemetryPage>();
    if (!page)
        return UiCommitStep::failed(
            refusal(ErrorCode::not_found, "The object is no longer in this workspace."));
    const std::string wanted = change.target.to_string();
    if (!page_as_prepared(request.expected_revision, listed->id, wanted, request.feature, app))
        return UiCommitStep::failed(
            refusal(ErrorCode::conflict, "The page changed during settings preparation."));
    // Settings asked for as they stand leave the page untouched: its own checks are not asked.
    if (change.fields.empty())
        return UiCommitStep::committed(false, workspace_revision_now);
    Json record = application::write_value<application::Record<PersistedTelemetryPage>>(
        page->read(app).to_persisted(app));
    // A page loaded past the bound of a page document is not changed through its settings.
    if (auto fits =
            application::encode_result_within_limit(record, structural::page_model_byte_limit);
        !fits)
        return UiCommitStep::failed(std::move(fits.error()));
    for (const SettingsObject& object : settings_objects(record)) {
        if ((*object.object)["id"] != wanted || object.target->id != request.feature)
            continue;
        // The map as it stands, before the change is written into it: imagery is asked of it
        // only once the change still applies and reads as the map's settings.
        const bool track_map = object.target->id == "widget_track_map";
        const Json held = track_map ? *object.object : Json();
        auto after = changed_page(record, object, change, current_library_scripts(app));
        if (!after)
            return UiCommitStep::failed(std::move(after.error()));
        if (track_map)
            if (auto allowed = check_satellite_turned_on(held, change.after, app); !allowed)
                return UiCommitStep::failed(std::move(allowed.error()));
        app.update(*page, [&](TelemetryPage& view, kui::Context<TelemetryPage>& cx) {
            view.apply_persisted_page(*after, cx);
        });
        // A change of the workspace like the user's own: a step of its history, saved soon.
        record_workspace_change(app);
        return UiCommitStep::committed(true, workspace_revision_now);
    }
    // The widget's row still names its page, but the page no longer lists the widget.
    return UiCommitStep::failed(refusal(ErrorCode::not_found, widget_not_on_page_message));
}

// The object first, in this order: it still exists under the prepared identity, still holds
// that identity, still lies on a page and has no settings open; only then the root view, which
// may be gone.
UiCommitStep commit_settings(const application::UiCommitRequest& request, kui::Window& window,
                             kui::App& app) {
    auto change =
        request.prepared ? request.prepared->attached.as<application::SettingsChange>() : nullptr;
    const ObjectTarget* target = find_target(request.feature);
    if (!change || target == nullptr)
        return UiCommitStep::failed(missing_prepared_settings());
    auto root = root::root_of_window(window, app);
    const std::optional<WidgetKind> kind = widget_kind_of(request.feature);
    std::expected<ObjectPlace, ApplicationError> place =
        kind ? place_of_widget(*kind, change->target, app)
             : place_of_plot_object(request.feature, change->target, app);
    if (!place)
        return UiCommitStep::failed(std::move(place.error()));
    if (place->settings_open)
        return UiCommitStep::failed(open_settings_refusal(*target));
    if (!root)
        return UiCommitStep::failed(refusal(ErrorCode::unavailable, "Workspace is closed."));
    return commit_on_page(*root, *place, request, *change, app);
}

}  // namespace

Json page_configurations(const Json& page_record) {
    Json page = page_record;
    Json configurations = Json::array();
    for (const SettingsObject& object : settings_objects(page)) {
        auto settings = object_settings(*object.target, *object.object);
        auto id = application::parse_uuid((*object.object)["id"].get<std::string>());
        if (settings && id)
            configurations.push_back(application::settings_configuration_object(
                *id, object.target->id, std::move(*settings)));
    }
    return configurations;
}

UiCommitStep commit_object_settings(const application::UiCommitRequest& request,
                                    kui::Window& window, kui::App& app) {
    return commit_settings(request, window, app);
}

std::expected<Json, ApplicationError> object_with_settings_change(
    std::string_view feature, const Json& object, const application::SettingsChange& change,
    const kui::App& app) {
    const ObjectTarget* target = find_target(feature);
    if (target == nullptr)
        return std::unexpected(refusal(ErrorCode::invalid_arguments, "No settings adapter."));
    return object_with_change(*target, object, change, current_library_scripts(app));
}

void add_object_settings_commit_adapters(kui::App& app) {
    for (const ObjectTarget& target : application::settings_targets()) {
        // A table's change of lap scope prepares the new scope's traces before it commits.
        if (target.id == table_settings_feature)
            add_ui_feature_adapter(app, target.id, {.staged = prepare_table_settings_change});
        else
            add_ui_feature_adapter(app, target.id, {.native = commit_settings});
    }
}

}  // namespace kelvanor::desk
