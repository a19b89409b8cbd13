/*
 * Filters the script library by tab and search text, and for the modules tab also counts how many
 * scripts load each module. Matches and counts are indices into the snapshot stored beside them,
 * so they mean nothing against another list. The work is meant for a pool thread: it polls a
 * cancel flag and returns nullopt once a newer request has set it.
 */
#include "kelvanor-desk/scripts_window/script_library_listing.hpp"

#include <string_view>
#include <thread>
#include <unordered_map>

#include "telemetry-lib/cloud/offline_filter.hpp"

namespace kelvanor::desk {
namespace {

// A newer request ends a stale computation within this many entries.
constexpr std::size_t cancel_check_stride = 64;

// At every stride the flag is read and the pool thread gives way once; false: give up.
bool keep_going(std::size_t index, const std::atomic<bool>& cancel) {
    // Index 0 passes this test as well, so a computation cancelled before it began stops at its
    // first entry; after that the flag is read at 64, 128 and so on.
    if (index % cancel_check_stride != 0)
        return true;
    // Relaxed order is enough: the flag only says stop and publishes no other data.
    if (cancel.load(std::memory_order_relaxed))
        return false;
    std::this_thread::yield();
    return true;
}

// Only the text is lowered here; the search must already be lowercase, or it could never match.
bool contains(std::string_view text, std::string_view lowered_search) {
    return telemetry::lowercase_text(text).find(lowered_search) != std::string::npos;
}

bool matches_search(const LibraryScript& script, std::string_view lowered_search) {
    if (lowered_search.empty() || contains(script.file_name, lowered_search))
        return true;
    return script.meta && (contains(script.meta->name, lowered_search) ||
                           contains(script.meta->description, lowered_search));
}

// Every library script counts as a requirer of each module it loads, whatever its tab; paths
// that name no entry are ignored.
std::optional<std::map<std::size_t, std::size_t>> count_usages(
    const std::vector<std::shared_ptr<const LibraryScript>>& scripts,
    const std::atomic<bool>& cancel) {
    // The keys are views into the scripts' file names, so the map must not outlive the list. If a
    // name occurs twice, emplace keeps the first index.
    std::unordered_map<std::string_view, std::size_t> index_of;
    for (std::size_t i = 0; i < scripts.size(); ++i)
        index_of.emplace(scripts[i]->file_name, i);
    // Modules nobody loads get no entry. If two scripts load the module at index 3, the result
    // holds 3 -> 2.
    std::map<std::size_t, std::size_t> counts;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        if (!keep_going(i, cancel))
            return std::nullopt;
        for (const auto& [path, source] : scripts[i]->modules.sources())
            if (const auto found = index_of.find(path); found != index_of.end())
                ++counts[found->second];
    }
    return counts;
}

}  // namespace

// The query is compared as typed, not lowered: a listing for "Lap" does not fit "lap", although
// both find the same scripts.
bool LibraryListing::fits(LibraryTab wanted_tab, std::string_view text,
                          const LibraryScripts& library) const {
    return tab == wanted_tab && query == text && snapshot == library;
}

SharedLibraryListing empty_library_listing() {
    return std::make_shared<const LibraryListing>();
}

std::optional<LibraryListing> compute_library_listing(std::string search, LibraryScripts snapshot,
                                                      const std::atomic<bool>& cancel,
                                                      LibraryTab tab) {
    // Lowered before the search is moved into the listing on the way to the result.
    const std::string lowered = telemetry::lowercase_text(search);
    const auto& scripts = *snapshot;
    LibraryListing listing{.query = std::move(search), .snapshot = snapshot, .tab = tab};
    if (tab == LibraryTab::Modules) {
        auto counts = count_usages(scripts, cancel);
        if (!counts)
            return std::nullopt;
        listing.usage_counts = std::move(*counts);
    }
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        if (!keep_going(i, cancel))
            return std::nullopt;
        if (script_on_tab(*scripts[i], tab) && matches_search(*scripts[i], lowered))
            listing.matches.push_back(i);
    }
    return listing;
}

}  // namespace kelvanor::desk
