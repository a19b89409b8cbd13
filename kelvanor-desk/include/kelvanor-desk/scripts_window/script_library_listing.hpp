#pragma once
// The selection one library browser shows: the entries of a library snapshot that pass the tab
// and the search text, and on the Modules tab how many library scripts require each entry. It is
// computed on the background pool, so that a large library never filters on the UI thread, and
// a computation gives up within 64 entries once its cancel flag is set.

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "kelvanor-desk/scripts_window/library_tab.hpp"

namespace kelvanor::desk {

struct LibraryListing {
    std::vector<std::size_t> matches{};  // indices into the snapshot, in snapshot order
    std::string query;                   // the search text exactly as it was typed
    // Compared by identity: a rescan replaces the snapshot as a whole.
    LibraryScripts snapshot =
        std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>();
    // Entry index -> number of library scripts that require it; Modules tab only.
    std::map<std::size_t, std::size_t> usage_counts{};
    LibraryTab tab = LibraryTab::MathChannels;

    // True when this listing was computed for the tab, the text (byte for byte) and the very
    // snapshot given.
    bool fits(LibraryTab wanted_tab, std::string_view text, const LibraryScripts& library) const;
};

// Shared and immutable once built. The window hands a listing it replaces or discards to the
// background pool, so that its parts are never freed on the UI thread.
using SharedLibraryListing = std::shared_ptr<const LibraryListing>;

// The listing shown before the first computation: its snapshot is its own, so it fits no
// registry snapshot.
SharedLibraryListing empty_library_listing();

// Runs on the pool and reads only its arguments; none when cancelled.
std::optional<LibraryListing> compute_library_listing(std::string search, LibraryScripts snapshot,
                                                      const std::atomic<bool>& cancel,
                                                      LibraryTab tab);

}  // namespace kelvanor::desk
