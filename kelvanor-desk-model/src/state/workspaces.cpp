/*
 * Keeps the workspace list, the cached documents and the id of the open workspace in one global
 * entity, and passes changes on to a writer as save, index and delete messages. Switching runs
 * from open, which saves the outgoing workspace, through a detached load task to activate, which
 * applies the document before it records the new id. Documents are shared const pointers, so a
 * change puts a new document in place of the old one instead of editing it. Without the entity the
 * methods return early with an empty or default result.
 */
#include "kelvanor-desk-model/state/workspaces.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "kelvanor-desk-model/state/page_copies.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk-model/state/workspace_file_check.hpp"
#include "kelvanor-desk-model/state/workspace_history.hpp"
#include "kelvanor-desk-model/state/workspace_names.hpp"
#include "kelvanor-desk-model/state/workspace_store_opening.hpp"
#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

// The pointer leads into the global itself, so it is looked up afresh by each method and not
// stored.
const kui::Entity<Workspaces>* entity_of(const kui::App& app) {
    const auto* global = app.try_global<WorkspacesEntity>();
    return global == nullptr ? nullptr : &global->entity;
}

// The result points into the entries vector: adding or erasing an entry invalidates it, so what is
// needed later has to be copied out first.
const WorkspaceEntry* entry_of(const Workspaces& workspaces, std::string_view id) {
    const auto found = std::ranges::find(workspaces.entries, id, &WorkspaceEntry::id);
    return found == workspaces.entries.end() ? nullptr : &*found;
}

// With nothing open the comparison is against an empty string, so a real id answers false.
bool is_active(const Workspaces& workspaces, std::string_view id) {
    return workspaces.active.value_or(std::string()) == id;
}

// Without a writer the message is dropped and the change lives in memory alone.
void send(const Workspaces& workspaces, WorkspaceWrite message) {
    if (workspaces.writer)
        workspaces.writer->send(std::move(message));
}

// The state as it is now, named as the open workspace; none once the window that held the
// pages has closed (what it held was saved as it closed and must not become an empty workspace),
// and none while the program does not hold the open workspace's state.
SharedWorkspaceDocument capture_active(const kui::App& app) {
    if (const auto* entity = entity_of(app); entity != nullptr && !entity->read(app).shown)
        return nullptr;
    CapturedWorkspace captured = capture_workspace(app);
    const auto* hooks = app.try_global<WorkspaceHooks>();
    const Json& document = captured.document;
    const auto layout = document.find("layout");
    // A layout hook is set but no layout came back, so this capture would lose the arrangement of
    // the pages. Returning none makes save_active keep the stored document and load_document fall
    // back to the cache. With no layout hook at all, a document without a layout is accepted.
    if (hooks != nullptr && (hooks->capture_layout || hooks->capture_layout_parts) &&
        (layout == document.end() || layout->is_null()))
        return nullptr;
    captured.document["name"] = Workspaces::active_name(app);
    return share_captured(std::move(captured));
}

// The id is taken by value because the task is detached and outlives the caller's string; app is
// held by reference and has to outlive the task.
kui::Task<void> open_when_loaded(kui::App& app, std::string id) {
    WorkspaceLoad loaded = co_await Workspaces::load_document(app, id);
    if (loaded)
        Workspaces::activate(app, id, std::move(*loaded));
    else
        Workspaces::notify_error(app, fmt::format(fmt::runtime(open_failure_text), loaded.error()));
}

kui::Task<void> duplicate_when_loaded(kui::App& app, std::string id, std::string name) {
    WorkspaceLoad loaded = co_await Workspaces::load_document(app, id);
    if (!loaded) {
        Workspaces::notify_error(app,
                                 fmt::format(fmt::runtime(duplicate_failure_text), loaded.error()));
        co_return;
    }
    // The loaded document is shared with the cache, so the changes below are made on a separate
    // Json value.
    Json copy = (*loaded)->whole();
    copy["name"] = std::move(name);
    // The copy's pages and everything in them are new items, not the original's.
    refresh_page_identities(copy);
    // The name set above is only a proposal: add still runs it through unique_workspace_name
    // against the list as it is by then.
    Workspaces::add(app, std::move(copy));
}

// Wraps a result that is already known, so load_document can return the same task type whether or
// not a file has to be read.
kui::Task<WorkspaceLoad> ready(WorkspaceLoad load) {
    co_return load;
}

kui::Task<WorkspaceLoad> read_in_background(kui::App& app, std::filesystem::path folder,
                                            std::string id) {
    // The folder and id are captured by copy, so the background read touches nothing of the
    // entity. The document read is not cached here; activate does that once it has been applied.
    auto reading = app.background().spawn([folder, id] { return read_workspace_file(folder, id); });
    auto read = co_await reading;
    if (!read)
        co_return std::unexpected(std::move(read.error().message));
    co_return std::make_shared<const WorkspaceDocument>(std::move(*read));
}

}  // namespace

// Returns the new id, or an empty string without the entity. The workspace is listed and saved but
// not opened.
std::string Workspaces::add(kui::App& app, Json document) {
    const auto* entity = entity_of(app);
    if (entity == nullptr)
        return {};
    const std::string id = new_workspace_id();
    app.update(*entity, [&](Workspaces& workspaces, kui::Context<Workspaces>& cx) {
        // The name is settled inside the update, against the very list it joins, and goes into
        // both the document and the entry so the two agree.
        const std::string name =
            unique_workspace_name(document.value("name", std::string()), workspaces.entries);
        document["name"] = name;
        workspaces.entries.push_back({.id = id, .name = name});
        cx.notify();
    });
    // The document is sent to the writer before the index that names it.
    put_document(app, id, std::make_shared<const WorkspaceDocument>(std::move(document)));
    write_index(app);
    return id;
}

// The cache and the save message share one document. Observers are not notified, since the visible
// list does not change, and the id is not checked against the entries.
void Workspaces::put_document(kui::App& app, const std::string& id,
                              SharedWorkspaceDocument document) {
    const auto* entity = entity_of(app);
    if (entity == nullptr)
        return;
    app.update(*entity, [&](Workspaces& workspaces, kui::Context<Workspaces>&) {
        // The document it replaces is freed off the UI thread: a workspace of many pages is a
        // large tree.
        if (auto earlier = workspaces.documents.find(id); earlier != workspaces.documents.end())
            drop_in_background(std::exchange(earlier->second, document), app);
        else
            workspaces.documents.emplace(id, document);
        // The pointer is moved only here, because both branches above still need it for the cache.
        send(workspaces, SaveWorkspace{.id = id, .document = std::move(document)});
    });
}

// Sends the whole list and the active id, not a difference, so it has to run after the update that
// changed them.
void Workspaces::write_index(kui::App& app) {
    if (const auto* entity = entity_of(app)) {
        const Workspaces& workspaces = entity->read(app);
        send(workspaces,
             SaveWorkspaceIndex{{.active = workspaces.active, .workspaces = workspaces.entries}});
    }
}

void Workspaces::remove(kui::App& app, const std::string& id) {
    const auto* entity = entity_of(app);
    if (entity == nullptr)
        return;
    // The open workspace and unknown ids are refused. The result carries that out of the update,
    // so the index is written only when an entry really went.
    const bool removed =
        app.update(*entity, [&](Workspaces& workspaces, kui::Context<Workspaces>& cx) {
            if (is_active(workspaces, id) || entry_of(workspaces, id) == nullptr)
                return false;
            std::erase_if(workspaces.entries, [&](const WorkspaceEntry& e) { return e.id == id; });
            workspaces.documents.erase(id);
            send(workspaces, DeleteWorkspace{.id = id});
            cx.notify();
            return true;
        });
    if (removed)
        write_index(app);
}

void Workspaces::save_active(kui::App& app) {
    const auto* entity = entity_of(app);
    if (entity == nullptr)
        return;
    // This reference into the entity stays good through put_document, which changes the documents
    // and not the active id.
    const auto& active = entity->read(app).active;
    if (!active)
        return;
    // When there is nothing to capture, the cached and the saved document stay as they are.
    if (auto document = capture_active(app))
        put_document(app, *active, std::move(document));
}

void Workspaces::create(kui::App& app, std::string_view name) {
    if (entity_of(app) == nullptr)
        return;
    // The new document is in the cache once add returns, so the open that follows finds it there
    // and needs no file.
    const std::string id = add(app, new_workspace_document(app, std::string(name)));
    open(app, id);
}

void Workspaces::open(kui::App& app, const std::string& id) {
    const auto* entity = entity_of(app);
    if (entity == nullptr)
        return;
    const Workspaces& workspaces = entity->read(app);
    // The open workspace that the program does not hold yet opens as any other.
    if ((is_active(workspaces, id) && workspaces.shown) || entry_of(workspaces, id) == nullptr)
        return;
    // The outgoing state is captured before the load starts, as activate replaces it without
    // saving. For an active workspace that is not shown yet this does nothing, because
    // capture_active returns none.
    save_active(app);
    app.foreground().spawn([&app, id] { return open_when_loaded(app, id); }).detach();
}

// Runs after a load that may have taken a while, so the entry is looked up again. The order is
// restore, then record, then write the index and reset the history.
void Workspaces::activate(kui::App& app, const std::string& id, SharedWorkspaceDocument document) {
    const auto* entity = entity_of(app);
    if (entity == nullptr || entry_of(entity->read(app), id) == nullptr)
        return;  // deleted while it was being read
    // The document is read whole before anything is applied: a damaged one leaves the open
    // workspace as it is.
    if (auto restored = restore_checked_workspace_document(app, document->whole()); !restored) {
        // On this path the active id, the cache and the history are all left untouched.
        notify_error(app, fmt::format(fmt::runtime(open_failure_text), restored.error()));
        return;
    }
    // The cache and current share the same document from here on. Setting shown lets
    // capture_active work again. No save is sent, since the content has just been loaded.
    app.update(*entity, [&](Workspaces& workspaces, kui::Context<Workspaces>& cx) {
        workspaces.active = id;
        workspaces.documents.insert_or_assign(id, document);
        workspaces.current = document;
        workspaces.shown = true;
        cx.notify();
    });
    write_index(app);
    History::reset(app);  // the steps of one workspace never apply to another
}

// Returns the text to show for a refused name. None means either renamed or nothing to rename.
std::optional<std::string> Workspaces::rename(kui::App& app, const std::string& id,
                                              std::string_view name) {
    const auto* entity = entity_of(app);
    if (entity == nullptr)
        return std::nullopt;
    auto normalized = normalize_workspace_name(name);
    if (!normalized)
        return std::string(name_missing_text);
    // A separate flag is needed because an outcome of none does not tell a rename from a missing
    // entry.
    bool renamed = false;
    auto outcome = app.update(
        *entity,
        [&](Workspaces& workspaces, kui::Context<Workspaces>& cx) -> std::optional<std::string> {
            if (workspace_name_taken(workspaces.entries, *normalized, id))
                return std::string(name_taken_text);
            auto found = std::ranges::find(workspaces.entries, id, &WorkspaceEntry::id);
            // A workspace removed while its name dialog was open: nothing to rename or write.
            if (found == workspaces.entries.end())
                return std::nullopt;
            // Only the list entry changes. The name inside the document of the open workspace
            // follows at the next capture, which takes it from the entry.
            found->name = *normalized;
            renamed = true;
            cx.notify();
            return std::nullopt;
        });
    if (renamed)
        write_index(app);
    return outcome;
}

void Workspaces::duplicate(kui::App& app, const std::string& id) {
    const auto* entity = entity_of(app);
    if (entity == nullptr)
        return;
    const WorkspaceEntry* entry = entry_of(entity->read(app), id);
    if (entry == nullptr)
        return;
    // The name is copied into the task now, since the entry pointer may be stale by the time the
    // load ends. "Rain" is proposed as "Rain copy".
    app.foreground()
        .spawn([&app, id, name = entry->name + " copy"] {
            return duplicate_when_loaded(app, id, name);
        })
        .detach();
}

// Tries the live state, then the cache, then the file. This is a plain function and not a
// coroutine, so these checks run at the call and only the file read is left for later.
kui::Task<WorkspaceLoad> Workspaces::load_document(kui::App& app, std::string id) {
    const auto* entity = entity_of(app);
    if (entity == nullptr)
        return ready(std::unexpected(std::string(workspaces_unavailable)));
    const Workspaces& workspaces = entity->read(app);
    // The live state comes first because the cached document is only as fresh as the last save.
    // Duplicating the open workspace therefore includes its latest changes.
    if (is_active(workspaces, id))
        if (auto captured = capture_active(app))
            return ready(std::move(captured));
    if (const auto cached = workspaces.documents.find(id); cached != workspaces.documents.end())
        return ready(cached->second);
    if (!workspaces.folder)
        return ready(std::unexpected(std::string(workspace_unavailable)));
    return read_in_background(app, *workspaces.folder, std::move(id));
}

// The detached load tasks have no caller to hand a failure to, so they report it through here.
void Workspaces::notify_error(kui::App& app, const std::string& message) {
    const auto* entity = entity_of(app);
    if (entity == nullptr)
        return;
    // Without a window to show it in, the message is dropped.
    if (const auto& show = entity->read(app).show_message)
        show(app, message);
}

std::pair<std::vector<WorkspaceEntry>, std::string> Workspaces::sorted_entries(
    const kui::App& app) {
    const auto* entity = entity_of(app);
    if (entity == nullptr)
        return {};
    const Workspaces& workspaces = entity->read(app);
    // The lower-case key is built once per entry and not again in each comparison.
    std::vector<std::pair<std::string, WorkspaceEntry>> keyed;
    keyed.reserve(workspaces.entries.size());
    for (const WorkspaceEntry& entry : workspaces.entries)
        keyed.emplace_back(lower_case_name(entry.name), entry);
    // Entries with equal keys, such as "Wet" and "wet", are ordered by id, so the order does not
    // depend on their place in the list.
    std::ranges::sort(keyed, [](const auto& a, const auto& b) {
        return std::tie(a.first, a.second.id) < std::tie(b.first, b.second.id);
    });
    std::vector<WorkspaceEntry> sorted;
    sorted.reserve(keyed.size());
    for (auto& [key, entry] : keyed)
        sorted.push_back(std::move(entry));
    return {std::move(sorted), workspaces.active.value_or(std::string())};
}

// A name that cannot be normalized is not available. Without the entity there is no list to clash
// with, so a valid name is.
bool Workspaces::is_name_available(const kui::App& app, std::string_view name,
                                   std::optional<std::string_view> except) {
    auto normalized = normalize_workspace_name(name);
    if (!normalized)
        return false;
    const auto* entity = entity_of(app);
    return entity == nullptr ||
           !workspace_name_taken(entity->read(app).entries, *normalized, except);
}

// The default name stands in when there is no entity, no active id, or an active id without an
// entry.
std::string Workspaces::active_name(const kui::App& app) {
    const auto* entity = entity_of(app);
    if (entity == nullptr)
        return std::string(default_workspace_name);
    const Workspaces& workspaces = entity->read(app);
    const WorkspaceEntry* entry =
        workspaces.active ? entry_of(workspaces, *workspaces.active) : nullptr;
    return entry == nullptr ? std::string(default_workspace_name) : entry->name;
}

}  // namespace kelvanor::desk
