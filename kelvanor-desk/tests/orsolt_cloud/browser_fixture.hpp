/*
 * Extends the cloud fixture with a real ManagedDownloads entity, pointed at a folder on disk and
 * handed to the cloud state, so tests can fill the store and read the effect through that state.
 * An added item lands in the store's list in either case, but its key joins the cloud's available
 * set only when its file was written. Cached scopes go into the store alone. The folder exists
 * from the fixture's construction to its destruction.
 */
#pragma once
// The cloud fixture with a managed downloads store over a temporary folder, and helpers that add
// downloaded items (with or without their file) and cached team scopes.

#include "cloud_fixture.hpp"

#include "kelvanor-desk/orsolt_cloud/current_event_records.hpp"

#include <filesystem>
#include <fstream>

namespace kelvanor::desk::testing {

// A current event named "Event {id}" ending at `ends_at`, its details loaded or not.
inline CachedCurrentEvent cached_event(std::string id, bool loaded = true,
                                       std::string ends_at = "") {
    catalog::EventSummary summary;
    summary.id = id;
    summary.name = "Event " + id;
    summary.ends_at = std::move(ends_at);
    // The flag is overwritten after the event is built from its summary, so `loaded` decides it
    // whatever the builder chose.
    CachedCurrentEvent event = listed_current_event(summary);
    event.details_loaded = loaded;
    return event;
}

struct BrowserFixture : CloudFixture {
    // The object's own address is part of the name, so fixtures alive together in one process
    // never share a folder.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("kelvanor-downloads-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    kui::Entity<ManagedDownloads> store = w.app.new_entity_with(ManagedDownloads{});

    BrowserFixture() {
        std::filesystem::create_directories(folder);
        w.app.update(store, [&](ManagedDownloads& s, kui::Context<ManagedDownloads>&) {
            s.folder = folder;
        });
        change([&](OrsoltCloud& c) { c.managed_downloads = store; });
    }
    // This body runs before the members and the base are destroyed, so the files go while the
    // store entity is still held.
    ~BrowserFixture() override { std::filesystem::remove_all(folder); }

    ManagedResourceKey key(ManagedResourceKind kind, std::string id, std::string team = "team-1",
                           std::string environment = "production") {
        return {std::move(environment), "user-1", std::move(team), kind, std::move(id)};
    }
    // Adds a downloaded item; its file is written unless `with_file` is false.
    ManagedDownload add(ManagedResourceKey k, std::optional<ManagedResourceSnapshot> resource = {},
                        bool with_file = true, std::uint64_t size = 10) {
        ManagedDownload d;
        d.name = k.resource_id;
        d.resource = std::move(resource);
        d.key = k;
        d.size_bytes = size;
        // The id "lap-1" gives "lap-1.kln". Kind and team play no part, so two items with one id
        // share a file.
        d.relative_path = k.resource_id + ".kln";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the store lists it. It holds 4 bytes whatever `size` says.
        if (with_file)
            std::ofstream(folder / d.relative_path) << "data";
        w.app.update(store, [&](ManagedDownloads& s, kui::Context<ManagedDownloads>&) {
            s.downloads.push_back(d);
        });
        change([&](OrsoltCloud& c) {
            if (with_file)
                c.available_downloads.insert(k);
        });
        return d;
    }
    void add_scope(std::string team, std::string cached_at, std::vector<std::string> events = {},
                   std::string environment = "production") {
        CachedCloudScope scope{.key = {std::move(environment), "user-1", team},
                               .user = {"user-1", "a@b.c", "Ana", {}},
                               .team = {team, "Name of " + team, {}},
                               .current_events = {},
                               .cached_at = std::move(cached_at)};
        for (std::string& id : events)
            scope.current_events.push_back(cached_event(id));
        w.app.update(store, [&](ManagedDownloads& s, kui::Context<ManagedDownloads>&) {
            s.cached_scopes.push_back(std::move(scope));
        });
    }
    void go_offline() {
        // Only the account and the offline flag change; downloads and cached scopes stay in the
        // store, ready to be browsed.
        change([](OrsoltCloud& c) {
            c.account.reset();
            c.offline = true;
        });
    }
};

}  // namespace kelvanor::desk::testing
