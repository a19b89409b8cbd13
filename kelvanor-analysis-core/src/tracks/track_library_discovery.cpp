/*
 * Walks a directory tree for ktrck files and renders the entries found as JSON text.
 * discover_track_library checks and resolves the root, then LibraryWalk lists the folders from an
 * explicit stack and passes each directory entry to take_entry, under limits on time, depth, entry
 * count and path bytes. The first failure ends the walk, so a caller gets the complete sorted list
 * or an error. The catalog writes modification times as digits, while modified_unix_ns computes a
 * 64-bit number and can refuse.
 */
#include "kelvanor-analysis-core/tracks/track_library_discovery.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <system_error>

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/records/value_kinds.hpp"
#include "telemetry-lib/telemetry_files/kind_detection.hpp"
#include "telemetry-lib/util/json_writer.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::analysis {
namespace {

namespace fs = std::filesystem;
using application::ApplicationError;
using application::ErrorCode;

// The root has depth 0, so folders at depth 16 are still listed and one at depth 17 is refused.
// The error text repeats this number.
constexpr std::uint32_t depth_limit = 16;
// The budget is one total for the walk, not a cap per path: 100 entries allow 25,600 bytes,
// however they are spread.
constexpr std::uint64_t path_bytes_per_entry = 256;
// From 2^56 entries on, multiplying by 256 reaches 2^64 and would overflow, so no byte budget is
// kept there.
constexpr std::uint64_t unbudgeted_entries = std::uint64_t{1} << 56;

struct WalkItem {
    fs::path folder;
    std::uint32_t depth = 0;
};

ApplicationError limit(std::string message) {
    return ApplicationError::make(ErrorCode::limit_exceeded, std::move(message));
}

ApplicationError read_failure(const std::error_code& error) {
    return track_read_error(error.message());
}

// Compares whole path components, so /data/lib2 does not lie within /data/lib, while a folder
// equal to the root does. Dots and links are not resolved here, so both paths must already be
// canonical.
bool lies_within(const fs::path& folder, const fs::path& root) {
    auto inner = folder.begin();
    for (auto part = root.begin(); part != root.end(); ++part, ++inner) {
        if (inner == folder.end() || *inner != *part) {
            return false;
        }
    }
    return true;
}

// Serves a single run: run() moves the entries out, and the totals are not reset. The root must be
// canonical, because lies_within and the relative paths compare against it.
class LibraryWalk {
  public:
    LibraryWalk(fs::path root, std::uint64_t max_entries, TrackDeadline deadline,
                TrackDeadline (*now)())
        : root_(std::move(root)),
          max_entries_(max_entries),
          path_budget_(max_entries >= unbudgeted_entries ? 0 : max_entries * path_bytes_per_entry),
          deadline_(deadline),
          now_(now) {}

    std::expected<std::vector<TrackLibraryEntry>, ApplicationError> run() {
        // The folder pushed last is listed first; the sort below makes that order irrelevant to
        // the result.
        std::vector<WalkItem> stack = {{root_, 0}};
        while (!stack.empty()) {
            WalkItem item = std::move(stack.back());
            stack.pop_back();
            if (auto step = walk_folder(item, stack); !step) {
                return std::unexpected(std::move(step.error()));
            }
        }
        // The file system decides the order of a listing, so sorting by relative path gives
        // callers a repeatable result.
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const TrackLibraryEntry& a, const TrackLibraryEntry& b) {
                             return a.relative_path < b.relative_path;
                         });
        // A member is not moved implicitly on return; without std::move the vector would be
        // copied.
        return std::move(entries_);
    }

  private:
    std::expected<void, ApplicationError> walk_folder(const WalkItem& item,
                                                      std::vector<WalkItem>& stack) {
        if (auto in_time = check_track_deadline_at(); !in_time) {
            return in_time;
        }
        if (item.depth > depth_limit) {
            return std::unexpected(limit("Track library nesting exceeds 16 levels."));
        }
        std::error_code error;
        // The folder was queued earlier and may have been replaced since. Resolving it now shows
        // where it leads, and lies_within then refuses a place outside the root.
        const fs::path folder = fs::canonical(item.folder, error);
        if (error) {
            return std::unexpected(read_failure(error));
        }
        if (!lies_within(folder, root_)) {
            return std::unexpected(track_read_error("A library directory moved during discovery."));
        }
        fs::directory_iterator listing(folder, error);
        if (error) {
            return std::unexpected(read_failure(error));
        }
        // Stepped by hand: a range-for would throw when the listing fails midway.
        for (; listing != fs::directory_iterator(); listing.increment(error)) {
            if (auto step = take_entry(*listing, item.depth, stack); !step) {
                return step;
            }
        }
        // A failed increment turns the iterator into the end iterator, so the loop stops as it
        // does after a full listing; error tells the two apart.
        if (error) {
            return std::unexpected(read_failure(error));
        }
        return {};
    }

    // Counts one entry, then queues it if it is a folder, records it if it is a track file, or
    // passes over it. The order of the checks matters: links leave before their path is measured
    // or validated.
    std::expected<void, ApplicationError> take_entry(const fs::directory_entry& entry,
                                                     std::uint32_t depth,
                                                     std::vector<WalkItem>& stack) {
        if (auto in_time = check_track_deadline_at(); !in_time) {
            return in_time;
        }
        // The count covers files, folders and links over the whole walk; with a maximum of 3, the
        // fourth entry fails.
        if (++count_ > max_entries_) {
            return std::unexpected(limit("Track discovery supports at most " +
                                         std::to_string(max_entries_) + " directory entries."));
        }
        struct stat status {};
        // lstat describes a link itself, where stat would describe its target and hide it from the
        // test below.
        if (::lstat(entry.path().c_str(), &status) != 0) {
            return std::unexpected(read_failure(std::error_code(errno, std::system_category())));
        }
        if (S_ISLNK(status.st_mode)) {
            return {};  // links are never followed, but they count
        }
        const std::string relative = entry.path().lexically_relative(root_).generic_string();
        // JSON text needs valid UTF-8. The check comes before the file kind is looked at, so a bad
        // name ends the walk even on a file that would be passed over.
        if (relative.empty() || !telemetry::utf8::is_valid(relative)) {
            return std::unexpected(track_read_error("A library path cannot be represented."));
        }
        // Folders and files of other kinds use up the budget too, since the walk handles their
        // paths as well.
        path_bytes_ += relative.size();
        if (path_budget_ != 0 && path_bytes_ > path_budget_) {
            return std::unexpected(limit("Track library paths exceed the discovery byte budget."));
        }
        // Folders are tested first, so one named x.ktrck is entered, not recorded. The depth is
        // checked when the folder is taken from the stack, so even an empty folder that is too
        // deep fails the walk.
        if (S_ISDIR(status.st_mode)) {
            stack.push_back({entry.path(), depth + 1});
        } else if (telemetry::lowercase_extension(entry.path()) == "ktrck") {
            // Times are counted from 1970 in an unsigned number, so an earlier one has no value.
            if (status.st_mtim.tv_sec < 0) {
                return std::unexpected(
                    track_read_error("second time provided was later than self"));
            }
            entries_.push_back(
                TrackLibraryEntry{.path = root_ / fs::path(relative),
                                  .relative_path = relative,
                                  .bytes = static_cast<std::uint64_t>(status.st_size),
                                  .modified_seconds = modified_seconds(status),
                                  .modified_nanoseconds = modified_nanoseconds(status)});
        }
        return {};
    }

    // The cast relies on take_entry having refused negative seconds.
    static std::uint64_t modified_seconds(const struct stat& status) {
        return static_cast<std::uint64_t>(status.st_mtim.tv_sec);
    }
    static std::uint32_t modified_nanoseconds(const struct stat& status) {
        return static_cast<std::uint32_t>(status.st_mtim.tv_nsec);
    }

    std::expected<void, ApplicationError> check_track_deadline_at() const {
        // Reaching the deadline exactly already counts as late. The clock is passed in as a
        // function, so callers can supply their own.
        if (now_() >= deadline_) {
            return std::unexpected(track_slice_error());
        }
        return {};
    }

    fs::path root_;
    std::uint64_t max_entries_;
    std::uint64_t path_budget_;
    TrackDeadline deadline_;
    TrackDeadline (*now_)();
    // Running totals over the whole walk, not per folder.
    std::uint64_t count_ = 0;
    std::uint64_t path_bytes_ = 0;
    std::vector<TrackLibraryEntry> entries_;
};

}  // namespace

ApplicationError track_slice_error() {
    return limit(
        "Track discovery exceeded its execution slice. Use a smaller library or inspect one file.");
}

ApplicationError track_read_error(std::string_view reason) {
    return ApplicationError::make(ErrorCode::unavailable,
                                  "Cannot read track data: " + std::string(reason));
}

std::expected<std::vector<TrackLibraryEntry>, ApplicationError> discover_track_library(
    const fs::path& root, std::uint64_t max_entries, TrackDeadline deadline,
    TrackDeadline (*now)()) {
    struct stat status {};
    if (::lstat(root.c_str(), &status) != 0) {
        // A library that does not exist is an empty one, not an error. ENOTDIR means that a parent
        // in the path is not a directory.
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::vector<TrackLibraryEntry>{};
        }
        return std::unexpected(read_failure(std::error_code(errno, std::system_category())));
    }
    // Must come before canonical, which would resolve a link at the root and hide it. Links higher
    // up in the path are still accepted and resolved.
    if (!S_ISDIR(status.st_mode)) {
        return std::unexpected(
            track_read_error("The library must be a regular directory, not a link."));
    }
    std::error_code error;
    fs::path canonical = fs::canonical(root, error);
    if (error) {
        return std::unexpected(read_failure(error));
    }
    return LibraryWalk(std::move(canonical), max_entries, deadline, now).run();
}

// Joins the two numbers as digits, so no 64-bit limit applies. Nanoseconds are padded to nine
// places: 12 s and 5 ns give 12000000005. This relies on nanoseconds having at most nine digits.
std::string modified_unix_ns_text(const TrackLibraryEntry& entry) {
    // Without seconds the padding is left out, because a JSON number may not begin with extra
    // zeros: 0 s and 5 ns give 5.
    if (entry.modified_seconds == 0) {
        return std::to_string(entry.modified_nanoseconds);
    }
    std::string nanoseconds = std::to_string(entry.modified_nanoseconds);
    nanoseconds.insert(0, 9 - nanoseconds.size(), '0');
    return std::to_string(entry.modified_seconds) + nanoseconds;
}

std::expected<std::uint64_t, ApplicationError> modified_unix_ns(const TrackLibraryEntry& entry) {
    constexpr std::uint64_t ns_per_second = 1'000'000'000;
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    // Divides instead of multiplying, so the test itself cannot overflow. The largest time
    // accepted is 18446744073 s with 709551615 ns; one more nanosecond lowers the quotient to
    // 18446744072 and the entry is refused.
    if (entry.modified_nanoseconds >= ns_per_second ||
        entry.modified_seconds > (most - entry.modified_nanoseconds) / ns_per_second) {
        return std::unexpected(ApplicationError::make(ErrorCode::internal, "number out of range"));
    }
    return entry.modified_seconds * ns_per_second + entry.modified_nanoseconds;
}

std::expected<std::string, ApplicationError> track_catalog_text(
    const std::vector<TrackLibraryEntry>& entries, std::size_t limit_bytes) {
    std::string text = "[";
    for (const TrackLibraryEntry& entry : entries) {
        // A text already past the limit is refused as too long, whatever follows.
        if (text.size() > limit_bytes) {
            return std::unexpected(ApplicationError::make(ErrorCode::limit_exceeded,
                                                          application::response_limit_message));
        }
        // The text is longer than the opening bracket from the second entry on, so no comma
        // precedes the first.
        if (text.size() > 1) {
            text += ',';
        }
        const std::string path = entry.path.string();
        // Discovery validated the relative path, but the full path also contains the root, which
        // was not checked there.
        if (!telemetry::utf8::is_valid(path) || !telemetry::utf8::is_valid(entry.relative_path)) {
            return std::unexpected(ApplicationError::make(
                ErrorCode::internal, application::kinds::invalid_utf8_path_message));
        }
        text += "{\"path\":";
        telemetry::json::append_json_string(text, path);
        text += ",\"relative_path\":";
        telemetry::json::append_json_string(text, entry.relative_path);
        text += ",\"bytes\":" + std::to_string(entry.bytes);
        text += ",\"modified_unix_ns\":" + modified_unix_ns_text(entry) + "}";
    }
    text += "]";
    // Covers the last entry and the closing bracket, which the check in the loop does not see. A
    // text of exactly limit_bytes passes.
    if (text.size() > limit_bytes) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, application::response_limit_message));
    }
    return text;
}

}  // namespace kelvanor::analysis
