#include "kelvanor-desk/bridge/workspace_areas.hpp"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "bridge/content_revision.hpp"
#include "bridge/workspace_snapshot.hpp"
#include "kelvanor-application/features/settings_document.hpp"
#include "kelvanor-application/scripts/script_usage_walk.hpp"
#include "kelvanor-desk-model/persistence/page_form.hpp"
#include "kelvanor-desk-model/state/page_facts.hpp"
#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "kelvanor-desk/page/structural/published_page.hpp"
#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/root_view.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

// What a page gives the workspace publication: its summary and its saved form, whose rows are
// compared by identity (a row's form is made again only when the row may have changed).
struct PageContribution {
    application::records::workspace::PublishedPage summary;
    Json head;
    std::vector<PageForm::Row> rows;
    std::vector<PageForm::Row> column_rows;
    friend bool operator==(const PageContribution& a, const PageContribution& b) {
        return same_published_page(a.summary, b.summary) && a.head == b.head && a.rows == b.rows &&
               a.column_rows == b.column_rows;
    }
};

// What keeps the workspace publication current: its revision with the content it was given
// for, one observer per live page, and what each page gave when it last asked for one.
struct WorkspacePublication {
    kui::WindowHandle main_window{};
    // Where the walk that follows the pages' changes leaves the index of the library scripts
    // they use, and that walk while it waits for the changes to settle (at most one).
    std::shared_ptr<application::ScriptUsageCell> script_usages;
    std::shared_ptr<std::optional<kui::Task<void>>> usage_walk =
        std::make_shared<std::optional<kui::Task<void>>>();
    // Whether that walk still waits for the changes to settle, so that it will read the pages
    // and the revision as they stand once they have.
    std::shared_ptr<bool> walk_waiting = std::make_shared<bool>(false);
    // The root's layout revision, less the moves of pages' singled-out items, the pages were
    // last walked for.
    std::shared_ptr<std::uint64_t> layout_seen = std::make_shared<std::uint64_t>(0);
    // The workspace revision last published; none before the first publication.
    std::shared_ptr<std::optional<std::uint64_t>> revision_published =
        std::make_shared<std::optional<std::uint64_t>>();
    // The revision rises whenever the content changes, a page's rows as much as the page list
    // (whose own revision counts only the latter); a page redrawn unchanged keeps it.
    RecordRevision<std::optional<WorkspaceSnapshot>> revision;
    // The last few snapshots counted, each under its revision: a change prepared against one of
    // them tells what moved since.
    std::shared_ptr<std::deque<std::pair<std::uint64_t, WorkspaceSnapshot>>> counted =
        std::make_shared<std::deque<std::pair<std::uint64_t, WorkspaceSnapshot>>>();
    std::shared_ptr<std::map<kui::EntityId, kui::Subscription>> pages =
        std::make_shared<std::map<kui::EntityId, kui::Subscription>>();
    std::shared_ptr<std::map<kui::EntityId, PageContribution>> contributions =
        std::make_shared<std::map<kui::EntityId, PageContribution>>();
};

std::optional<kui::Entity<root::Root>> main_root(const kui::App& app) {
    const auto* published = app.try_global<WorkspacePublication>();
    return published ? root::root_of_window(published->main_window, app) : std::nullopt;
}

// The workspace record as published, with the index that finds each page's configurations.
Json write_indexed_workspace(const WorkspaceCapture& workspace) {
    Json document = write_workspace_snapshot(workspace.snapshot, workspace.revision);
    application::build_configuration_index(document);
    return document;
}

// An index of the library scripts the pages use answers only the revision it was walked for:
// every revision published that the walk has not seen (a plot singled out on a page moves it as
// much as an edit) is walked again once the workspace settles, and until then the usages are
// answered as being updated.
void follow_published_revision(std::uint64_t revision, kui::App& app) {
    const auto* published = app.try_global<WorkspacePublication>();
    if (published == nullptr)
        return;
    auto& seen = *published->revision_published;
    if (seen == revision)
        return;
    // The first publication's walk is started with the publication itself.
    const bool first = !seen.has_value();
    seen = revision;
    if (first || !published->script_usages || *published->walk_waiting)
        return;
    // A walk that ran since the change may already have read this revision.
    if (const auto index = published->script_usages->load();
        index && index->workspace_revision >= revision)
        return;
    restart_script_usage_walk(app);
}

PreparedPublication prepare_workspace(kui::App& app) {
    WorkspaceCapture workspace = capture_workspace_now(app);
    follow_published_revision(workspace.revision, app);
    // With the root view gone there is no workspace: the area publishes null, with no native
    // configurations and no index.
    if (!workspace.snapshot)
        return {.feature = std::string(workspace_area)};
    return {
        .feature = std::string(workspace_area),
        .write =
            [workspace = std::move(workspace)] {
                return std::expected<Json, std::string>(write_indexed_workspace(workspace));
            },
        .native = [configurations = workspace_configurations_now(app)] { return configurations; }};
}

// The pages' saved forms as the library script walk reads them, under the workspace revision
// they stand at.
Json write_walked_pages(const std::vector<std::shared_ptr<const PageForm>>& pages,
                        std::uint64_t revision) {
    Json document = {{"revision", revision}, {"pages", Json::array()}};
    for (const auto& form : pages)
        if (form)
            document["pages"].push_back({{"configuration", form->whole()}});
    return document;
}

// The saved forms of a captured workspace, in tab order.
std::vector<std::shared_ptr<const PageForm>> saved_forms(
    const std::optional<WorkspaceSnapshot>& snapshot) {
    std::vector<std::shared_ptr<const PageForm>> forms;
    if (snapshot)
        for (const SavedPage& page : snapshot->saved)
            forms.push_back(page.form);
    return forms;
}

// The walk once the pages have been quiet for `quiet`: the root's entries hand over the pages'
// saved forms as they stand then (shared and unchangeable, so only their handles are copied on
// the UI thread), walked on the background executor and published under that revision.
kui::Task<void> walk_script_usages_after_quiet(kui::App* app,
                                               std::shared_ptr<application::ScriptUsageCell> usages,
                                               std::shared_ptr<bool> waiting,
                                               std::chrono::milliseconds quiet) {
    if (quiet.count() > 0)
        co_await app->foreground().timer(quiet);
    *waiting = false;
    auto root = main_root(*app);
    if (!root)
        co_return;  // the main window is gone
    const std::uint64_t revision = workspace_revision_now(*app);
    // Named, not a temporary of the awaited expression: GCC destroys such temporaries twice.
    auto walking = app->background().spawn(
        [usages, revision, pages = root->read(*app).snapshot_for_publication()] {
            usages->publish(std::make_shared<const application::ScriptUsageIndex>(
                application::walk_script_usages(write_walked_pages(pages.pages, revision))));
        });
    co_await walking;
}

// The page's entry in the root view reads the page again: only its summary when it singled out
// another plot or widget.
void read_root_entry(kui::EntityId page, bool target_only, kui::App& app) {
    if (auto root = main_root(app))
        app.update(*root, [&](root::Root& view, kui::Context<root::Root>& cx) {
            if (target_only)
                view.refresh_page_target(page, cx.app());
            else
                view.rebuild_page_entry(page, cx.app());
        });
}

// Page list changes come through the root's notifications, which also come for much else: a new
// layout revision restarts the walk at once (the publication it asks for restarts it for any
// other new workspace revision).
void follow_layout(const root::Root& view, kui::App& app) {
    auto& seen = *app.global<WorkspacePublication>().layout_seen;
    if (view.walked_layout_revision() == seen)
        return;
    seen = view.walked_layout_revision();
    restart_script_usage_walk(app);
}

// What a page's notification moved of what the publication holds: nothing, only the plot or
// widget the page singles out, or its content (what the pages' script usages are walked from).
enum class PageChange : std::uint8_t { none, target, content };

// Rows made again read the same: they are compared by what they hold, not by identity.
bool same_row_forms(const std::vector<PageForm::Row>& a, const std::vector<PageForm::Row>& b) {
    return std::ranges::equal(a, b, [](const PageForm::Row& x, const PageForm::Row& y) {
        return x == y || (x && y && *x == *y);
    });
}

// The page now singles out another plot or widget (or none), and nothing else moved.
bool only_target_moved(const PageContribution& kept, const PageContribution& now) {
    if (kept.summary.expanded == now.summary.expanded || kept.head != now.head)
        return false;
    auto summary = now.summary;
    summary.expanded = kept.summary.expanded;
    return same_published_page(kept.summary, summary) && same_row_forms(kept.rows, now.rows) &&
           same_row_forms(kept.column_rows, now.column_rows);
}

// Whether the page gives the publication something else than when it last asked for one. A
// page notifies for more than what is published (a pointer over it, a gutter measured again),
// and each publication writes every page: only a change of the page's part asks for one.
PageChange contribution_changed(const kui::Entity<TelemetryPage>& page, kui::App& app) {
    auto root = main_root(app);
    if (!root)
        return PageChange::content;
    const root::Root& view = root->read(app);
    const auto& entries = view.pages();
    const auto entry = std::ranges::find_if(
        entries, [&](const root::PageEntry& e) { return e.view.entity_id() == page.id(); });
    if (entry == entries.end())
        return PageChange::content;
    const auto forms = view.shared_page_records(app);
    const auto index = static_cast<std::size_t>(entry - entries.begin());
    if (index >= forms.size() || !forms[index])
        return PageChange::content;
    const PageForm& form = *forms[index];
    PageContribution now{.summary = structural::published_page_record(page.read(app), app),
                         .head = form.head(),
                         .rows = form.rows(),
                         .column_rows = form.column_rows()};
    PageContribution& kept = (*app.global<WorkspacePublication>().contributions)[page.id()];
    if (kept == now)
        return PageChange::none;
    const PageChange change =
        only_target_moved(kept, now) ? PageChange::target : PageChange::content;
    kept = std::move(now);
    return change;
}

// A page that changes republishes the workspace; pages that left the list lose their observer.
void follow_pages(kui::App& app) {
    auto root = main_root(app);
    if (!root) {
        return;
    }
    auto& followed = *app.global<WorkspacePublication>().pages;
    std::map<kui::EntityId, kui::Subscription> kept;
    for (const root::PageEntry& entry : root->read(app).pages()) {
        auto page = entry.view.downcast<TelemetryPage>();
        if (!page) {
            continue;
        }
        if (auto found = followed.find(page->id()); found != followed.end()) {
            kept.emplace(page->id(), std::move(found->second));
            continue;
        }
        // What the page gives now is published by the change that brought the page in.
        (void)contribution_changed(*page, app);
        kept.emplace(page->id(), app.observe(*page, [](const kui::Entity<TelemetryPage>& changed,
                                                       kui::App& app) {
            const PageChange change = contribution_changed(changed, app);
            if (change == PageChange::none)
                return;
            // Commands of the assistant change a page's content without the page's change event.
            read_root_entry(changed.id(), change == PageChange::target, app);
            if (change == PageChange::content)
                restart_script_usage_walk(app);
            request_workspace_areas(app);
        }));
    }
    followed = std::move(kept);
    std::erase_if(*app.global<WorkspacePublication>().contributions,
                  [&](const auto& entry) { return !followed.contains(entry.first); });
}

}  // namespace

namespace {

// Replacing the waiting walk cancels it: a burst of changes costs one walk.
void start_script_usage_walk(kui::App& app, std::chrono::milliseconds quiet) {
    const auto* published = app.try_global<WorkspacePublication>();
    if (published == nullptr || !published->script_usages)
        return;
    // The change is counted as it happens, so that one undone before the next publication
    // still moves the workspace revision.
    (void)workspace_revision_now(app);
    *published->walk_waiting = true;
    std::function<kui::Task<void>()> walk = [app = &app, usages = published->script_usages,
                                             waiting = published->walk_waiting, quiet] {
        return walk_script_usages_after_quiet(app, usages, waiting, quiet);
    };
    *published->usage_walk = app.foreground().spawn(std::move(walk));
}

}  // namespace

void restart_script_usage_walk(kui::App& app) {
    start_script_usage_walk(app, script_usage_delay);
}

void request_workspace_areas(kui::App& app) {
    request_area_publication(app, workspace_area);
}

WorkspaceCapture capture_workspace_now(const kui::App& app) {
    const auto* published = app.try_global<WorkspacePublication>();
    if (published == nullptr)
        return {};
    WorkspaceCapture workspace;
    if (auto root = main_root(app))
        workspace.snapshot = capture_workspace_snapshot(root->read(app), app);
    workspace.revision = published->revision.of(workspace.snapshot);
    auto& counted = *published->counted;
    if (workspace.snapshot && (counted.empty() || counted.back().first != workspace.revision)) {
        counted.emplace_back(workspace.revision, *workspace.snapshot);
        constexpr std::size_t kept_snapshots = 8;
        while (counted.size() > kept_snapshots)
            counted.pop_front();
    }
    return workspace;
}

std::optional<WorkspaceSnapshot> workspace_snapshot_at(const kui::App& app,
                                                       std::uint64_t revision) {
    const auto* published = app.try_global<WorkspacePublication>();
    if (published == nullptr)
        return std::nullopt;
    for (const auto& [counted, snapshot] : *published->counted)
        if (counted == revision)
            return snapshot;
    return std::nullopt;
}

std::uint64_t workspace_revision_now(const kui::App& app) {
    return capture_workspace_now(app).revision;
}

std::uint64_t raise_workspace_revision(const kui::App& app) {
    const auto* published = app.try_global<WorkspacePublication>();
    if (published == nullptr)
        return 0;
    (void)capture_workspace_now(app);  // the content as it stands is counted first
    return published->revision.raise();
}

std::optional<std::uint64_t> workspace_revision_published(const kui::App& app) {
    const auto* published = app.try_global<WorkspacePublication>();
    return published ? *published->revision_published : std::nullopt;
}

kui::Task<std::expected<std::string, application::ApplicationError>> script_delete_confirmation(
    kui::App& app, std::string script_path, std::string file_revision) {
    const auto* published = app.try_global<WorkspacePublication>();
    std::shared_ptr<application::ScriptUsageCell> usages =
        published ? published->script_usages : nullptr;
    // The workspace is captured here, as it is shown now; writing it out and walking it may take
    // long on a large workspace and run on the background executor.
    return app.background().spawn(
        [usages, workspace = usages ? capture_workspace_now(app) : WorkspaceCapture{},
         script_path = std::move(script_path), file_revision = std::move(file_revision)] {
            if (!usages) {
                application::ScriptUsageCell unused;
                unused.publish(std::make_shared<const application::ScriptUsageIndex>());
                return application::script_delete_confirmation_text(0, unused, script_path,
                                                                    file_revision);
            }
            // The walk that follows the pages' changes waits for them to settle: the program's own
            // prompt walks the workspace it shows when no walk of this revision is there, so
            // deleting a script right after an edit counts the usages as they now stand.
            if (!application::current_script_usage_index(workspace.revision, *usages))
                usages->publish(std::make_shared<const application::ScriptUsageIndex>(
                    application::walk_script_usages(
                        write_walked_pages(saved_forms(workspace.snapshot), workspace.revision))));
            return application::script_delete_confirmation_text(workspace.revision, *usages,
                                                                script_path, file_revision);
        });
}

application::Payload workspace_configurations_now(const kui::App& app) {
    const WorkspaceCapture now = capture_workspace_now(app);
    // The first capture of this revision: a later one of the same content may hold other handles.
    const auto counted = now.snapshot ? workspace_snapshot_at(app, now.revision) : std::nullopt;
    auto configurations = std::make_shared<structural::PublishedPageConfigurations>();
    if (counted) {
        const auto& pages = counted->summary.pages;
        for (std::size_t i = 0; i < pages.size() && i < counted->saved.size(); ++i)
            configurations->pages.emplace_back(pages[i].id, counted->saved[i].form);
    }
    return application::Payload::of(
        std::shared_ptr<const structural::PublishedPageConfigurations>(std::move(configurations)));
}

Json workspace_document_now(const kui::App& app) {
    if (!app.has_global<WorkspacePublication>())
        return Json();
    return write_indexed_workspace(capture_workspace_now(app));
}

void add_workspace_publication(kui::App& app, PublicationScheduler& scheduler,
                               kui::WindowHandle main_window,
                               std::shared_ptr<application::ScriptUsageCell> script_usages) {
    page_facts(app).workspace_revision = workspace_revision_now;
    WorkspacePublication publication;
    publication.main_window = main_window;
    publication.script_usages = std::move(script_usages);
    app.set_global(std::move(publication));
    auto root = main_root(app);
    if (!root) {
        return;
    }
    scheduler.add_recipe(workspace_area, prepare_workspace);
    *app.global<WorkspacePublication>().layout_seen = root->read(app).walked_layout_revision();
    app.observe(*root,
                [](const kui::Entity<root::Root>& changed, kui::App& app) {
                    follow_layout(changed.read(app), app);
                    follow_pages(app);
                    request_workspace_areas(app);
                })
        .detach();
    follow_pages(app);
    scheduler.schedule(workspace_area);
    // The pages as the window opened with them are walked at once; only later changes wait for
    // the workspace to settle.
    start_script_usage_walk(app, std::chrono::milliseconds(0));
}

}  // namespace kelvanor::desk
