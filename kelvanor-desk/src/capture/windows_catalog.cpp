/*
 * Keeps one catalog entry per registered window and turns the set into a JSON document for
 * publication. Observers on the window and its root feed changes in; each real change copies the
 * entry map, edits the copy and hands it to `store`, which swaps it in, raises the revision and
 * requests a publication. Entries are keyed by handle id, while `by_identity` leads back from the
 * random id in the document to the handle. The catalog global has to be installed first: without
 * it, registrations and reports do nothing and lookups come back empty.
 */
#include "kelvanor-desk/capture/windows_catalog.hpp"

#include <algorithm>
#include <vector>

#include "kelvanor-application/capture/windows_feature.hpp"
#include "kelvanor-application/identity_digest.hpp"
#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "orsolt-ui/root/root.hpp"
#include "ui-framework/window.hpp"
#include "ui-framework/window_bounds.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using application::Uuid;

// The part of an entry read off the window itself; role and title come from the caller, dialog and
// sheet state from the root.
struct WindowFacts {
    std::array<float, 4> bounds{};
    float scale_factor = 1;
    bool active = false;
};

WindowFacts facts_of(const kui::Window& window) {
    // A headless window has no place on the desktop: its content box stands at the origin.
    const kui::Bounds bounds = window.screen_bounds().value_or(window.bounds());
    // Bounds are flattened as x, y, width, height: an 800 by 600 window at (100, 50) becomes {100,
    // 50, 800, 600}, and the document lists them in that order.
    return {.bounds = {bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height},
            .scale_factor = window.scale_factor(),
            .active = window.is_active()};
}

// Replaces the catalog's map (publications keep the one they shared), bumps the revision once
// and asks for one publication.
void store(kui::App& app, CatalogViews views) {
    auto& catalog = app.global_mut<WindowsCatalog>();
    catalog.views = std::make_shared<const CatalogViews>(std::move(views));
    catalog.revision->fetch_add(1);
    // Requested last, so that a recipe run for this request finds the new map and its revision
    // together.
    request_area_publication(app, application::windows_area);
}

// Takes the last dialog in the root's list. The token is only used together with its window:
// `top_dialog_identity` combines it with the window's id.
std::optional<std::uint64_t> top_dialog_token(const orsolt::ui::Root& root) {
    if (root.dialogs().empty())
        return std::nullopt;
    return root.dialogs().back().id;
}

// Dialogs and the sheet come and go with the window's kit root, which tells its observers.
void follow_modal_state(kui::App& app, kui::WindowHandle handle) {
    kui::Window* window = app.find_window(handle);
    if (window == nullptr || window->root().empty())
        return;
    auto root = window->root().downcast<orsolt::ui::Root>();
    if (!root)
        return;
    app.observe(*root,
                [handle](const kui::Entity<orsolt::ui::Root>& observed, kui::App& a) {
                    const orsolt::ui::Root& now = observed.read(a);
                    // The whole state is passed on at every notification; the report drops it when
                    // nothing differs, so unrelated root changes cost no revision.
                    report_window_modal_state(a, handle, top_dialog_token(now),
                                              static_cast<std::uint32_t>(now.dialog_count()),
                                              now.sheet_open());
                })
        .detach();
}

// A window's moves, resizes, scale and activation come from the window itself: each one
// registers the window again with the role and title it was catalogued with.
void follow_window_facts(kui::Window& window, std::string_view role, std::string_view title) {
    // The lambda holds views of role and title, not copies, so the text behind them must outlive
    // the window's observers.
    auto again = [role, title](kui::Window& changed, kui::App& a) {
        register_window_metadata(a, role, title, changed.handle());
    };
    kui::observe_window_bounds(window, again);
    window.observe_activation(again).detach();
}

PreparedPublication prepare_windows(kui::App& app) {
    const auto& catalog = app.global<WindowsCatalog>();
    return {.feature = std::string(application::windows_area),
            .write = [views = catalog.views, revision = catalog.revision->load()] {
                return std::expected<Json, std::string>(windows_document(*views, revision));
            }};
}

Json bounds_json(const std::array<float, 4>& bounds) {
    Json list = Json::array();
    for (const float value : bounds)
        list.push_back(value);
    return list;
}

Json view_json(const CatalogView& view) {
    Json object = Json::object();
    object["id"] = view.id.to_string();
    object["role"] = std::string(view.role);
    object["title"] = std::string(view.title);
    object["bounds"] = bounds_json(view.bounds);
    object["scale_factor"] = view.scale_factor;
    object["active"] = view.active;
    object["dialogs"] = view.dialogs;
    // Without a dialog the key stays and holds null.
    object["top_dialog"] = view.top_dialog ? Json(view.top_dialog->to_string()) : Json(nullptr);
    object["sheet_open"] = view.sheet_open;
    return object;
}

}  // namespace

void install_windows_catalog(kui::App& app, kui::WindowHandle main_window) {
    // Goes before the registration, which returns without effect when there is no catalog.
    app.set_global(WindowsCatalog{});
    register_window_metadata(app, workspace_window_role, workspace_window_title, main_window);
}

void add_windows_publication(kui::App& app, PublicationScheduler& scheduler) {
    if (!app.has_global<WindowsCatalog>())
        return;
    // `prepare_windows` reads the catalog without checking for it, hence the guard above.
    // Scheduling right away covers windows registered before the recipe existed.
    scheduler.add_recipe(application::windows_area, prepare_windows);
    scheduler.schedule(application::windows_area);
}

// Hands out the live counter rather than its value: `store` increments this same atomic, so a
// holder sees later changes without going through the App. Null without a catalog.
std::shared_ptr<const std::atomic<std::uint64_t>> windows_revision(const kui::App& app) {
    const auto* catalog = app.try_global<WindowsCatalog>();
    return catalog ? catalog->revision : nullptr;
}

void register_window_metadata(kui::App& app, std::string_view role, std::string_view title,
                              kui::WindowHandle handle) {
    kui::Window* window = app.find_window(handle);
    if (!app.has_global<WindowsCatalog>() || window == nullptr)
        return;
    auto& catalog = app.global_mut<WindowsCatalog>();
    const WindowFacts facts = facts_of(*window);
    const auto existing = catalog.views->find(handle.id);
    CatalogView view;
    if (existing != catalog.views->end()) {
        // Starting from the old entry carries over its id and its dialog and sheet state, which
        // are not measured here. If the rest is equal too, returning early saves a revision and a
        // publication.
        view = existing->second;
        if (view.role == role && view.title == title && view.bounds == facts.bounds &&
            view.scale_factor == facts.scale_factor && view.active == facts.active)
            return;
    } else {
        view.id = Uuid::random_v4();
        catalog.by_identity[view.id] = handle;
    }
    // Settled before `store`, which may free the map that `existing` points into.
    const bool is_new = existing == catalog.views->end();
    view.role = role;
    view.title = title;
    view.bounds = facts.bounds;
    view.scale_factor = facts.scale_factor;
    view.active = facts.active;
    CatalogViews views = *catalog.views;
    views[handle.id] = view;
    store(app, std::move(views));
    // Attached on the first registration only: the observers call this function again, so
    // attaching them each time would pile up duplicates. The entry is already stored, as modal
    // reports for an uncatalogued window are dropped.
    if (is_new) {
        follow_modal_state(app, handle);
        follow_window_facts(*window, role, title);
        window->on_close(
            [](kui::Window& closing, kui::App& a) { forget_window(a, closing.handle()); });
    }
}

void report_window_modal_state(kui::App& app, kui::WindowHandle window,
                               std::optional<std::uint64_t> top_dialog_token, std::uint32_t dialogs,
                               bool sheet_open) {
    if (!app.has_global<WindowsCatalog>())
        return;
    const auto& catalog = app.global<WindowsCatalog>();
    const auto existing = catalog.views->find(window.id);
    if (existing == catalog.views->end())
        return;
    // The entry holds an id, not a token, so the token is converted before the two are compared.
    const std::optional<Uuid> top =
        top_dialog_token ? top_dialog_identity(app, window, *top_dialog_token) : std::nullopt;
    const CatalogView& now = existing->second;
    if (now.dialogs == dialogs && now.top_dialog == top && now.sheet_open == sheet_open)
        return;
    CatalogViews views = *catalog.views;
    CatalogView& view = views[window.id];
    view.dialogs = dialogs;
    view.top_dialog = top;
    view.sheet_open = sheet_open;
    store(app, std::move(views));
}

void forget_window(kui::App& app, kui::WindowHandle window) {
    if (!app.has_global<WindowsCatalog>())
        return;
    auto& catalog = app.global_mut<WindowsCatalog>();
    const auto existing = catalog.views->find(window.id);
    if (existing == catalog.views->end())
        return;
    // Reads the id through `existing`, so it must precede `store`. With both maps cleared of the
    // window, its id no longer resolves to a handle.
    catalog.by_identity.erase(existing->second.id);
    CatalogViews views = *catalog.views;
    views.erase(window.id);
    store(app, std::move(views));
}

std::optional<Uuid> window_identity(const kui::App& app, kui::WindowHandle window) {
    const auto* catalog = app.try_global<WindowsCatalog>();
    if (catalog == nullptr)
        return std::nullopt;
    const auto found = catalog->views->find(window.id);
    return found == catalog->views->end() ? std::nullopt : std::optional(found->second.id);
}

std::optional<Uuid> top_dialog_identity(const kui::App& app, kui::WindowHandle window,
                                        std::uint64_t token) {
    const auto id = window_identity(app, window);
    if (!id)
        return std::nullopt;
    // The token is laid out lowest byte first whatever the machine's byte order: 0x0102 gives {2,
    // 1, 0, 0, 0, 0, 0, 0}.
    std::array<std::uint8_t, 8> payload{};
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(token >> (8 * i));
    return application::identity_digest(*id, "dialog", payload);
}

std::optional<kui::WindowHandle> window_for_identity(const kui::App& app, const Uuid& id) {
    const auto* catalog = app.try_global<WindowsCatalog>();
    if (catalog == nullptr)
        return std::nullopt;
    const auto found = catalog->by_identity.find(id);
    return found == catalog->by_identity.end() ? std::nullopt : std::optional(found->second);
}

Json windows_document(const CatalogViews& views, std::uint64_t revision) {
    std::vector<const CatalogView*> ordered;
    ordered.reserve(views.size());
    for (const auto& [handle, view] : views)
        ordered.push_back(&view);
    // Makes the order independent of the map's iteration and decides which windows are left out
    // past the limit. The ids are random, so it says nothing about when a window opened.
    std::sort(ordered.begin(), ordered.end(),
              [](const CatalogView* a, const CatalogView* b) { return a->id < b->id; });
    Json list = Json::array();
    for (std::size_t i = 0; i < ordered.size() && i < published_window_limit; ++i)
        list.push_back(view_json(*ordered[i]));
    Json document = Json::object();
    document["revision"] = revision;
    document["windows"] = std::move(list);
    // Counts the whole catalog, not the list: one window over the limit gives a full list, a count
    // one higher and the status "partial".
    document["window_count"] = views.size();
    document["status"] = views.size() <= published_window_limit ? "complete" : "partial";
    document["limit"] = published_window_limit;
    document["bounds_unit"] = "logical_px";
    document["identity_lifetime"] = "application_session";
    return document;
}

}  // namespace kelvanor::desk
