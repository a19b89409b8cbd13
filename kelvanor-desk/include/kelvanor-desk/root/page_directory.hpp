#pragma once
// The app-wide list of the window's pages in tab order, with the name each shows in its tab,
// and the active page. The root view stores it while it draws, and only when it changed. It
// holds weak handles: a reader must expect a page that is gone.

#include <optional>
#include <string>
#include <vector>

#include "ui-framework/entity.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {

class TelemetryPage;

namespace root {
class Root;
}

struct PageDirectoryEntry {
    kui::WeakEntity<TelemetryPage> page;
    std::string name;
};

struct PageDirectory {
    std::optional<kui::WeakEntity<TelemetryPage>> active;
    std::vector<PageDirectoryEntry> pages;

    // The same active page (or none), and the same pages with the same names in the same order.
    friend bool operator==(const PageDirectory& a, const PageDirectory& b);
};

// The directory of the root's pages as they are now.
PageDirectory page_directory_of(const root::Root& root, const kui::App& app);

// Whether the root lists the page among the window's pages; a page drawn without a root view,
// which publishes no directory, counts as listed.
bool page_listed(kui::EntityId page, const kui::App& app);

// Stores the root's directory unless the stored one equals it; true when it stored.
bool publish_page_directory(const root::Root& root, kui::App& app);

}  // namespace kelvanor::desk
