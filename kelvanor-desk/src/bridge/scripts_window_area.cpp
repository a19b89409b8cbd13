#include "kelvanor-desk/bridge/scripts_window_area.hpp"

#include <string_view>
#include <utility>

#include "kelvanor-application/features/scripts_window_feature.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk/scripts_window/prepared_script_editor.hpp"
#include "kelvanor-desk/scripts_window/scripts_navigation.hpp"
#include "kelvanor-desk/scripts_window/scripts_window.hpp"
#include "orsolt-ui/root/root.hpp"
#include "ui-framework/app_hooks.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
namespace sn = application::records::script_navigation;

LibraryTab library_tab_of(sn::Tab tab) {
    switch (tab) {
        case sn::Tab::math:
            return LibraryTab::MathChannels;
        case sn::Tab::events:
            return LibraryTab::EventScripts;
        case sn::Tab::aggregations:
            return LibraryTab::Aggregations;
        case sn::Tab::modules:
            return LibraryTab::Modules;
    }
    return LibraryTab::MathChannels;
}

std::optional<kui::Entity<MathChannelManager>> open_manager(const kui::App& app) {
    const auto* open = app.try_global<MathChannelManagerWindow>();
    if (!open || !open->window || !open->manager)
        return std::nullopt;
    return open->manager->upgrade();
}

Json write_scripts_view(const sn::View& view) {
    return application::write_value<application::Record<sn::View>>(view);
}

// The UI thread copies the record last numbered; the service thread writes it.
PreparedPublication prepare_view(kui::App& app) {
    return {.feature = std::string(scripts_window_area),
            .write = [view = app.global<ScriptsNavigation>().published] {
                return std::expected<Json, std::string>(write_scripts_view(view));
            }};
}

// A dialog or sheet open in the Scripts window holds its keys: the change waits until the person
// has finished it, and the caller may try again shortly. The dialog stays as it is. A drag under
// way counts as the person still at work, as their input does.
std::expected<void, ApplicationError> scripts_dialog_guard(kui::WindowHandle scripts,
                                                           kui::App& app) {
    if (app.has_active_drag())
        kui::run_input_hook(app);
    bool shows_dialog = false;
    (void)app.update_window(scripts, [&](kui::Window& window, kui::App& a) {
        const orsolt::ui::Root& root = orsolt::ui::Root::read(window, a);
        shows_dialog = root.dialog_count() > 0 || root.sheet_open();
    });
    if (shows_dialog)
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "Finish the open Scripts dialog first.", 250));
    return {};
}

constexpr std::size_t search_text_limit = 1024;  // characters

// More than 1024 characters of search text refuse a tab change; counting stops at 1025.
bool search_too_long(const MathChannelManager& manager, const kui::App& app) {
    if (!manager.search)
        return false;
    std::size_t characters = 0;
    for (const char byte : app.read(*manager.search).rope().to_string())
        if ((static_cast<unsigned char>(byte) & 0xC0U) != 0x80U && ++characters > search_text_limit)
            return true;
    return false;
}

std::expected<bool, ApplicationError> select_library_tab(const sn::SelectTab& select,
                                                         MathChannelManager& manager,
                                                         kui::Context<MathChannelManager>& cx) {
    if (search_too_long(manager, cx.app()))
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded,
            "Shorten the script search to 1024 characters before assistant navigation."));
    const LibraryTab tab = library_tab_of(select.tab);
    if (manager.tab == tab)
        return false;
    // As a click on the tab does.
    manager.tab = tab;
    manager.invalidate_listing(cx);
    return true;
}

// Inside the scripts window: the prepared editor replaces the library view.
std::expected<bool, ApplicationError> open_editor_in_window(const PreparedEditor& prepared,
                                                            kui::Entity<MathChannelManager> manager,
                                                            kui::App& app) {
    const OpenPreparedEditor open{
        .path = prepared.path, .hand_off = prepared.slot, .source = prepared.source};
    std::expected<bool, ApplicationError> changed = true;
    // The editor's input belongs to the scripts window, whichever window commits.
    const auto opened = app.update_window(
        *app.global<MathChannelManagerWindow>().window, [&](kui::Window& scripts, kui::App& a) {
            a.update(manager, [&](MathChannelManager& m, kui::Context<MathChannelManager>& cx) {
                if (auto shown = open_prepared_script_editor(m, open, scripts, cx); !shown)
                    changed = std::unexpected(std::move(shown.error()));
            });
        });
    if (!opened) {
        // The window that was to receive the editor is gone: the prepared text is let go here
        // rather than left for a later open.
        if (prepared.slot)
            (void)prepared.slot->take();
        return std::unexpected(
            ApplicationError::make(ErrorCode::conflict, "The Scripts window closed."));
    }
    return changed;
}

UiCommitStep commit_navigation(const application::UiCommitRequest& request, kui::Window&,
                               kui::App& app) {
    const auto select = request.prepared
                            ? request.prepared->attached.as<application::ScriptsNavigationCommand>()
                            : nullptr;
    const auto prepared =
        request.prepared ? request.prepared->attached.as<PreparedEditor>() : nullptr;
    const bool selects = select && std::holds_alternative<sn::SelectTab>(*select);
    if ((!selects && !prepared) || !app.has_global<ScriptsNavigation>())
        return UiCommitStep::failed(ApplicationError::make(
            ErrorCode::invalid_arguments, "Missing Scripts navigation preparation."));
    refresh_scripts_navigation(app);
    const sn::View now = app.global<ScriptsNavigation>().published;
    // Again on the UI thread: the user may have closed the window or opened an editor.
    if (auto admitted = application::check_navigation_preconditions(now, request.expected_revision);
        !admitted)
        return UiCommitStep::failed(std::move(admitted.error()));
    // The text was read from the published library; a newer library may hold another.
    if (prepared && app.global<MathChannelRegistryEntity>().entity.read(app).scripts.get() !=
                        prepared->library.get())
        return UiCommitStep::failed(ApplicationError::make(
            ErrorCode::conflict, "The script library changed during editor preparation."));
    const auto manager = open_manager(app);
    if (!manager)
        return UiCommitStep::failed(
            ApplicationError::make(ErrorCode::conflict, "The Scripts window closed."));
    std::expected<bool, ApplicationError> changed = false;
    if (prepared) {
        // Only the editor waits for an open dialog: a tab change goes on behind it.
        if (auto free = scripts_dialog_guard(*app.global<MathChannelManagerWindow>().window, app);
            !free)
            return UiCommitStep::failed(std::move(free.error()));
        changed = open_editor_in_window(*prepared, *manager, app);
    } else {
        app.update(*manager, [&](MathChannelManager& m, kui::Context<MathChannelManager>& cx) {
            changed = select_library_tab(std::get<sn::SelectTab>(*select), m, cx);
        });
    }
    if (!changed)
        return UiCommitStep::failed(std::move(changed.error()));
    refresh_scripts_navigation(app);
    return UiCommitStep::committed(
        *changed, [after = app.global<ScriptsNavigation>().published.revision](const kui::App&) {
            return after;
        });
}

}  // namespace

application::ChangeOutcome ScriptsNavigationFeature::mutate(
    const application::PublishedSnapshot& snapshot, application::MutationRequest request) const {
    const bool opens = request.operation == "open_editor";
    auto staged = ScriptsWindowFeature::mutate(snapshot, std::move(request));
    if (!staged || !opens)
        return staged;
    const auto command = staged->attached.as<application::ScriptsNavigationCommand>();
    const auto* open = command ? std::get_if<sn::OpenEditor>(command.get()) : nullptr;
    if (open == nullptr)
        return std::unexpected(
            ApplicationError::make(ErrorCode::internal, "Missing editor request."));
    LibraryScripts library;
    if (const auto found = snapshot.payloads.find(scripts_area); found != snapshot.payloads.end())
        library = found->second.as<LibraryScripts::element_type>();
    auto prepared =
        prepare_open_editor(open->path, open->script_revision, open->expected_revision, library);
    if (!prepared)
        return std::unexpected(std::move(prepared.error()));
    staged->attached =
        application::Payload::of(std::make_shared<const PreparedEditor>(std::move(*prepared)));
    return staged;
}

void add_scripts_window_publication(kui::App& app, PublicationScheduler& scheduler,
                                    application::SharedLatestRevision latest) {
    install_scripts_navigation(app, std::move(latest));
    scheduler.add_recipe(scripts_window_area, prepare_view);
    refresh_scripts_navigation(app);  // a window open before the bridge
    scheduler.schedule(scripts_window_area);
}

void add_scripts_window_commit_adapter(kui::App& app) {
    add_ui_feature_adapter(app, "scripts_window", {.native = commit_navigation});
}

}  // namespace kelvanor::desk
