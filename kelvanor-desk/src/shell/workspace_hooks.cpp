#include "kelvanor-desk/shell/workspace_hooks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <string>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/workspace_document/workspace_document_records.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk-model/state/workspace_restore.hpp"
#include "kelvanor-desk-model/util/log_error.hpp"
#include "kelvanor-desk/files_panel/configure_channels.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/load_remembered.hpp"
#include "kelvanor-desk/files_panel/outing_extension.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/root/document_files.hpp"
#include "kelvanor-desk/root/error_notification.hpp"
#include "kelvanor-desk/root/page_identities.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

std::vector<kui::Entity<LoadedOuting>> panel_outings(const kui::App& app) {
    auto panel = files_panel(app);
    return panel ? panel->read(app).outings : std::vector<kui::Entity<LoadedOuting>>{};
}

// The places the given outings hold in the panel's list are filled with them in the given
// order; every other outing keeps its place.
void order_panel_outings(kui::App& app, const std::vector<kui::Entity<LoadedOuting>>& order) {
    auto panel = files_panel(app);
    if (!panel)
        return;
    app.update(*panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
        std::vector<std::size_t> places;
        for (std::size_t i = 0; i < state.outings.size(); ++i)
            if (std::ranges::find(order, state.outings[i]) != order.end())
                places.push_back(i);
        if (places.size() != order.size())
            return;  // an outing to order is no longer listed
        bool moved = false;
        for (std::size_t k = 0; k < places.size(); ++k) {
            moved = moved || state.outings[places[k]] != order[k];
            state.outings[places[k]] = order[k];
        }
        if (moved) {
            cx.notify();
            cx.emit(FilesPanelEvent::changed);
        }
    });
}

void close_panel_outings(kui::App& app) {
    if (auto panel = files_panel(app)) {
        app.update(*panel, [](FilesPanel& state, kui::Context<FilesPanel>& cx) {
            const auto outings = state.outings;
            for (const auto& outing : outings) {
                close_outing(state, cx, outing.id());
            }
        });
    }
}

// The layout of the main window's pages, held apart from it: each page as its view keeps its
// saved form, shared, so that a save copies none of them.
CapturedLayout capture_page_parts(const kui::App& app, kui::WindowHandle main_window) {
    auto view = root::root_of_window(main_window, app);
    if (!view)
        return {.layout = nullptr, .pages = {}};
    const root::Root& shown = view->read(app);
    return {.layout = application::write_value<application::Record<root::PersistedLayout>>(
                {.pages = {}, .active_page = shown.active_page()}),
            .pages = shown.shared_page_records(app)};
}

// A workspace's layout may leave out its active page, which is then the first, in its object
// form and at the end of its array form; a layout file's may not. A layout that did not read
// would leave the pages of the workspace before in place, and the next save would write them
// over this workspace's own.
std::expected<root::PersistedLayout, std::string> read_workspace_layout(
    const application::Json& saved) {
    using Layout = application::Record<root::PersistedLayout>;
    application::Json with_active = saved;
    if (saved.is_object() && !saved.contains("active_page"))
        with_active["active_page"] = 0;
    else if (saved.is_array() && saved.size() == 1)
        with_active.push_back(0);
    return application::read_value<Layout>(std::move(with_active));
}

void restore_pages(kui::App& app, kui::WindowHandle main_window, const application::Json& saved) {
    auto layout = read_workspace_layout(saved);
    if (!layout) {
        telemetry::module_logger("kelvanor_desk::root")
            ->error("The saved pages do not read and stay as they are: {}", layout.error());
        return;
    }
    // The pages are gathered into one list: an identity met again in a later page, or a nil
    // one, is given a fresh identity, so every object of the workspace can be named alone.
    std::set<std::string> seen;
    for (application::Json& page : layout->pages)
        root::make_identities_unique(page, seen);
    const auto updated = app.update_window(main_window, [&](kui::Window& window, kui::App& a) {
        if (auto view = root::root_of_window(window, a)) {
            a.update(*view, [&](root::Root& root_view, kui::Context<root::Root>& cx) {
                root_view.apply_recorded_layout(
                    {.pages = std::move(layout->pages),
                     .active = static_cast<std::size_t>(layout->active_page)},
                    window, cx);
                root_view.forget_edits(a);  // undo never reaches into another workspace
            });
        }
    });
    // The rest of the workspace still restores without its window's pages.
    if (!updated)
        log_error_text("window not found");
}

CloudReference cloud_reference(const application::records::workspace_document::CloudRef& saved) {
    // Both kinds declare track definition, lap and outing in this order.
    return {.environment = saved.environment,
            .team_id = saved.team_id,
            .kind = static_cast<ManagedResourceKind>(saved.kind),
            .resource_id = saved.resource_id,
            .name = saved.name};
}

// The downloaded copy of a cloud resource among the signed-in user's managed downloads; none
// while the cloud state or its user is not there.
std::optional<std::filesystem::path> managed_copy(
    const kui::App& app, const application::records::workspace_document::CloudRef& saved) {
    const auto* cloud = app.try_global<OrsoltCloudGlobal>();
    if (cloud == nullptr)
        return std::nullopt;
    const OrsoltCloud& state = cloud->entity.read(app);
    const std::optional<DownloadScope> scope = state.download_scope(app);
    if (!scope || !state.managed_downloads)
        return std::nullopt;
    return find_managed_download_path(state.managed_downloads->read(app), cloud_reference(saved),
                                      *scope);
}

// Fetches the copy of a cloud resource again, as a download of the signed-in user's; whether
// the download was started or runs already. A copy found after all is loaded by the restore's
// next look, which every change of the cloud state brings.
bool request_managed_copy(kui::App& app,
                          const application::records::workspace_document::CloudRef& saved) {
    const auto* cloud = app.try_global<OrsoltCloudGlobal>();
    if (cloud == nullptr)
        return false;
    const OrsoltCloudEntity entity = cloud->entity;
    CloudReferenceResolution resolution = ResolvedNotApplicable{};
    app.update(entity, [&](OrsoltCloud& state, kui::Context<OrsoltCloud>& cx) {
        resolution = state.resolve_cloud_reference(cloud_reference(saved), cx);
    });
    return std::holds_alternative<ResolvedRequested>(resolution);
}

// The cloud resource of the recorded managed download whose file is this one; none while the
// cloud state or its downloads are not there.
std::optional<application::records::workspace_document::CloudRef> managed_download_cloud_ref(
    const kui::App& app, const std::filesystem::path& path) {
    const auto* cloud = app.try_global<OrsoltCloudGlobal>();
    if (cloud == nullptr)
        return std::nullopt;
    const OrsoltCloud& state = cloud->entity.read(app);
    if (!state.managed_downloads)
        return std::nullopt;
    const ManagedDownloads& store = state.managed_downloads->read(app);
    const std::filesystem::path wanted = path.lexically_normal();
    for (const ManagedDownload& download : store.downloads) {
        const auto local = store.local_path(download);
        std::error_code error;
        const auto absolute =
            local ? std::filesystem::absolute(*local, error) : std::filesystem::path();
        if (!local || error || absolute.lexically_normal() != wanted)
            continue;
        // Both kinds declare track definition, lap and outing in this order.
        return application::records::workspace_document::CloudRef{
            .environment = download.key.environment,
            .team_id = download.key.team_id,
            .kind = static_cast<application::records::workspace_document::ManagedResourceKind>(
                download.key.kind),
            .resource_id = download.key.resource_id,
            .name = download.name};
    }
    return std::nullopt;
}

// Whether a cloud outing's copy can be looked for now: always without a running cloud (nothing
// would change that), otherwise once the downloads of a signed-in or remembered user are known.
bool cloud_user_known(const kui::App& app) {
    const auto* cloud = app.try_global<OrsoltCloudGlobal>();
    if (cloud == nullptr)
        return true;
    const OrsoltCloud& state = cloud->entity.read(app);
    return !state.runtime || state.download_scope(app).has_value();
}

// What the workspaces hear of a change of the session: who signed in, or that nobody is signed
// in any more; nothing for the steps in between or a cloud that could not be reached.
CloudIdentity cloud_identity(const OrsoltCloud& state,
                             const session_change::Authenticated& signed_in) {
    return CloudIdentity{.environment = state.runtime ? state.runtime->environment() : "",
                         .user_id = signed_in.user_id,
                         .team_id = state.account ? state.account->active_team_id : "",
                         .user_name = signed_in.display_name,
                         .restored = signed_in.restored};
}

// The person is known before the account's teams are read: the workspaces hear of the sign-in
// once that person's account has come, since only then can the downloads they wait for be found.
struct AwaitedIdentity {
    std::optional<session_change::Authenticated> signed_in;
};

void watch_cloud_session(kui::App& app,
                         std::function<void(kui::App&, const WorkspaceCloudEvent&)> heard) {
    const auto* cloud = app.try_global<OrsoltCloudGlobal>();
    if (cloud == nullptr)
        return;
    auto awaited = std::make_shared<AwaitedIdentity>();
    auto shared_heard =
        std::make_shared<std::function<void(kui::App&, const WorkspaceCloudEvent&)>>(
            std::move(heard));
    const auto tell_when_account_came = [awaited, shared_heard](const OrsoltCloudEntity& entity,
                                                                kui::App& a) {
        const OrsoltCloud& state = entity.read(a);
        if (!awaited->signed_in || !state.account ||
            state.account->user.id != awaited->signed_in->user_id)
            return;
        const CloudIdentity identity = cloud_identity(state, *awaited->signed_in);
        awaited->signed_in.reset();
        (*shared_heard)(a, identity);
    };
    app.subscribe<CloudSessionChanged>(
           cloud->entity,
           [awaited, shared_heard, tell_when_account_came](
               const OrsoltCloudEntity& entity, const CloudSessionChanged& changed, kui::App& a) {
               using namespace session_change;
               if (const auto* signed_in = std::get_if<Authenticated>(&changed.change)) {
                   awaited->signed_in = *signed_in;
                   tell_when_account_came(entity, a);
               } else if (std::holds_alternative<SignedOut>(changed.change) ||
                          std::holds_alternative<Expired>(changed.change) ||
                          std::holds_alternative<Unreadable>(changed.change)) {
                   awaited->signed_in.reset();
                   (*shared_heard)(a, CloudSessionEnded{});
               }
           })
        .detach();  // as long as the cloud state lives
    app.observe(cloud->entity, tell_when_account_came).detach();
}

// The dialog's completion: the configured file is added as any configured file and the load
// hears of the outing; a file that did not configure is told to the person and the load hears
// why. A dialog closed with nothing is no failure of the file: the load hears nothing of it.
ConfigureChannelsCompletion add_when_configured(kui::WindowHandle main_window,
                                                std::filesystem::path path, LoadFileDone done) {
    return [main_window, path = std::move(path), done = std::move(done)](
               std::expected<telemetry::FileHandle, std::string> configured, kui::App& app) {
        if (configured)
            return add_telemetry_outing(app, std::move(*configured), path, done);
        if (configured.error().empty())
            return;
        root::show_error_notification(main_window, app, configured.error());
        if (done)
            done(std::unexpected(std::move(configured.error())));
    };
}

// A restored outing whose channels must be configured, and that nothing saved configures, is
// offered in the main window's Configure Channels dialog, with the channels the remembered
// choices name once the channel service found them; once saved there it is added as any
// configured file and the restore goes on with it. Without the window it is not added, and the
// restore hears nothing of it: the file itself did not fail to open.
OfferChannelConfiguration offer_in_window(kui::WindowHandle main_window) {
    return [main_window](telemetry::FileHandle file, std::filesystem::path path, LoadFileDone done,
                         kui::App& app) {
        ChannelSourceRequest remembered = remembered_channels_request(*file, app);
        request_channels(
            app, std::move(remembered),
            [main_window, file, path = std::move(path), done = std::move(done)](
                SharedChannelSlots slots, kui::App& answered) {
                const auto shown =
                    answered.update_window(main_window, [&](kui::Window& window, kui::App& a) {
                        open_configure_channels(
                            file, std::nullopt, remembered_channel_choices(*file, slots.get(), a),
                            add_when_configured(main_window, path, done), window, a);
                    });
                if (!shown)
                    log_error_text("window not found");
            });
    };
}

// The saved laps a restore waits for are looked for again whenever the panel's outings change
// (laps found again for a new track among them); a file the person opens alone is no outing the
// restore waits for.
void resume_restore_on_outing_changes(kui::App& app) {
    if (auto panel = files_panel(app))
        app.subscribe<FilesPanelEvent>(*panel,
                                       [](const auto&, const FilesPanelEvent& event, kui::App& a) {
                                           if (event != FilesPanelEvent::file_loaded)
                                               resume_workspace_restore(a);
                                       })
            .detach();  // as long as the panel lives
}

}  // namespace

application::Json basic_layout() {
    const application::Json page = application::write_value<
        application::Record<application::records::pages::PersistedTelemetryPage>>(
        basic_telemetry_page_record());
    return application::write_value<application::Record<root::PersistedLayout>>(
        {.pages = {page}, .active_page = 0});
}

WorkspaceHooks files_panel_workspace_hooks() {
    return WorkspaceHooks{
        .loaded_outings = panel_outings,
        .load_outing =
            [](kui::App& a, const std::filesystem::path& path, OutingArrival arrived) {
                load_telemetry_file_as_remembered(a, path, [&a, arrived](LoadFileResult result) {
                    arrived(a, std::move(result));
                });
            },
        .load_configured_outing =
            [](kui::App& a, const std::filesystem::path& path,
               const telemetry::Configuration& configuration, OutingArrival arrived) {
                load_telemetry_file_with_configuration(
                    a, path, configuration,
                    [&a, arrived](LoadFileResult result) { arrived(a, std::move(result)); });
            },
        .extend_outing = extend_outing_by_files,
        .order_outings = order_panel_outings,
        .restore_outing_flags = restore_outing_flags,
        .close_outings = close_panel_outings,
        .close_outing =
            [](kui::App& a, const kui::Entity<LoadedOuting>& outing) {
                if (auto panel = files_panel(a))
                    a.update(*panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
                        close_outing(state, cx, outing.id());
                    });
            },
    };
}

void install_workspace_hooks(kui::App& app, kui::WindowHandle main_window) {
    WorkspaceHooks hooks = files_panel_workspace_hooks();
    hooks.load_outing = [offer = offer_in_window(main_window)](
                            kui::App& a, const std::filesystem::path& path, OutingArrival arrived) {
        load_telemetry_file_as_remembered(
            a, path, [&a, arrived](LoadFileResult result) { arrived(a, std::move(result)); },
            offer);
    };
    hooks.load_configured_outing = [offer = offer_in_window(main_window)](
                                       kui::App& a, const std::filesystem::path& path,
                                       const telemetry::Configuration& configuration,
                                       OutingArrival arrived) {
        load_telemetry_file_with_configuration(
            a, path, configuration,
            [&a, arrived](LoadFileResult result) { arrived(a, std::move(result)); }, offer);
    };
    hooks.capture_layout_parts = [main_window](const kui::App& a) {
        return capture_page_parts(a, main_window);
    };
    hooks.restore_layout = [main_window](kui::App& a, const application::Json& saved) {
        restore_pages(a, main_window, saved);
    };
    hooks.new_layout = [](const kui::App&) { return basic_layout(); };
    hooks.find_cloud_copy = managed_copy;
    hooks.request_cloud_copy = request_managed_copy;
    hooks.cloud_ref_of_copy = managed_download_cloud_ref;
    hooks.cloud_user_known = cloud_user_known;
    hooks.watch_cloud_session = watch_cloud_session;
    app.set_global(std::move(hooks));
    resume_restore_on_outing_changes(app);
}

}  // namespace kelvanor::desk
