/*
 * Keeps the in-memory list of downloaded cloud resources, the transfers under way and the cached
 * cloud scopes, plus the text helpers for times and sizes. Downloads and transfers are looked up
 * by resource key, scopes by scope key, with linear scans. Scope updates merge new events with
 * those already held, then drop the ended ones, which relies on the timestamp parser here. None of
 * these methods announces a change: a caller that alters the store has to do that, as the
 * housekeeping does when drop_ended_events returns true.
 */
#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"

#include "kelvanor-desk-model/state/managed_download_folder.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace kelvanor::desk {

namespace {

constexpr std::uint64_t kib = 1024;
constexpr std::uint64_t mib = kib * 1024;
constexpr std::uint64_t gib = mib * 1024;

// Reads a fixed-width number. The whole field must be consumed: "1x" with count 2 stops after one
// character and fails, though out may already hold 1. Use out only after a true result.
bool read_digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
    // Checked first, so that the pointers below stay inside text.
    if (at + count > text.size())
        return false;
    auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + count, out);
    return ec == std::errc() && end == text.data() + at + count;
}

// An end time equal to now counts as ended. One that cannot be parsed does not, so such an event
// stays until something else removes it.
bool ended_by(const CachedCurrentEvent& event, std::chrono::system_clock::time_point now) {
    auto ends = parse_rfc3339(event.records.detail.event.ends_at);
    return ends && *ends <= now;
}

const std::string& event_id(const CachedCurrentEvent& event) {
    return event.records.detail.event.id;
}

// The result points into events and dangles once that vector grows or is erased from.
const CachedCurrentEvent* find_event(const std::vector<CachedCurrentEvent>& events,
                                     std::string_view id) {
    for (const CachedCurrentEvent& event : events)
        if (event_id(event) == id)
            return &event;
    return nullptr;
}

}  // namespace

// Ranges from 0 to 100: 512 of 2048 bytes gives 25. An unknown total of zero gives 0 instead of a
// division by zero.
float RunningDownload::percent_done() const {
    if (total_bytes == 0)
        return 0;
    // Past the total (a size told wrong, or a body longer than announced) the bar is full.
    const double share =
        static_cast<double>(std::min(done_bytes, total_bytes)) / static_cast<double>(total_bytes);
    return static_cast<float>(share * 100);
}

// Accepts 1 to 128 ASCII letters, digits, '-', '.' and '_'. With no separator allowed, an accepted
// name stays a single path component; the ban on a final dot also rules out "." and "..". So
// "run-2.b" passes, "a/b" does not.
bool is_cache_instance_name(std::string_view name) {
    constexpr std::size_t longest_name = 128;
    if (name.empty() || name.size() > longest_name || name.back() == '.')
        return false;
    return std::ranges::all_of(name, [](char c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        return letter || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    });
}

// Gives no path when the record cannot be placed, so callers must handle an empty result. A record
// of this run's own instance lies under folder; one of another instance is resolved from
// data_root.
std::optional<std::filesystem::path> ManagedDownloads::local_path(
    const ManagedDownload& download) const {
    std::filesystem::path root = folder;
    if (download.cache_instance != own_instance()) {
        const auto& named = download.cache_instance;
        // A record without an instance name skips the name check, but still needs a data_root to
        // start from.
        if ((named && !is_cache_instance_name(*named)) || data_root.empty())
            return std::nullopt;
        root = managed_downloads_folder(data_root, named);
    }
    std::filesystem::path relative(download.relative_path);
    // An empty path would name the downloads folder itself, and joining an absolute path with
    // operator/ would discard root.
    if (download.relative_path.empty() || relative.is_absolute() || relative.has_root_name())
        return std::nullopt;
    // Each part is judged as stored, not normalised: "a/.." or "." names the downloads folder
    // itself, which a deletion would then remove.
    for (const auto& part : relative)
        if (part == "." || part == "..")
            return std::nullopt;
    return root / relative;
}

// The pointer goes into downloads, so it must not be kept across a removal or an insertion.
const ManagedDownload* ManagedDownloads::find(const ManagedResourceKey& key) const {
    for (const ManagedDownload& download : downloads)
        if (download.key == key)
            return &download;
    return nullptr;
}

bool ManagedDownloads::download_in_progress(const ManagedResourceKey& key) const {
    return std::find(in_progress.begin(), in_progress.end(), key) != in_progress.end();
}

// in_progress and in_progress_status are parallel: entry i of one belongs to entry i of the other.
// A key already listed only gets its status replaced, so it is never listed twice.
void ManagedDownloads::mark_in_progress(const ManagedResourceKey& key, std::string status) {
    auto it = std::find(in_progress.begin(), in_progress.end(), key);
    if (it == in_progress.end()) {
        in_progress.push_back(key);
        in_progress_status.push_back(std::move(status));
        return;
    }
    in_progress_status[static_cast<std::size_t>(it - in_progress.begin())] = std::move(status);
}

// Clearing a key that is not listed does nothing.
void ManagedDownloads::clear_in_progress(const ManagedResourceKey& key) {
    auto it = std::find(in_progress.begin(), in_progress.end(), key);
    if (it == in_progress.end())
        return;
    // Taken before the erase, which invalidates the iterator; the index then finds the matching
    // status.
    const auto at = it - in_progress.begin();
    in_progress.erase(it);
    if (static_cast<std::size_t>(at) < in_progress_status.size())
        in_progress_status.erase(in_progress_status.begin() + at);
}

bool ManagedDownloads::remove(const ManagedResourceKey& key) {
    auto it = std::find_if(downloads.begin(), downloads.end(),
                           [&](const ManagedDownload& d) { return d.key == key; });
    if (it == downloads.end())
        return false;
    downloads.erase(it);
    return true;
}

const CachedCloudScope* ManagedDownloads::latest_cached_scope(std::string_view environment) const {
    const CachedCloudScope* newest = nullptr;
    for (const CachedCloudScope& scope : cached_scopes)
        if (scope.key.environment == environment &&
            (!newest || newest->cached_at <= scope.cached_at))
            newest = &scope;
    return newest;
}

// Say A and B are held with details, and a new scope lists A and C without. A takes over its
// earlier copy and C is dropped. B stays if replace_events is false and goes if it is true.
void ManagedDownloads::upsert_cached_scope(CachedCloudScope scope, bool replace_events,
                                           std::chrono::system_clock::time_point now) {
    auto old = std::find_if(cached_scopes.begin(), cached_scopes.end(),
                            [&](const CachedCloudScope& s) { return s.key == scope.key; });
    if (old != cached_scopes.end()) {
        for (CachedCurrentEvent& event : scope.current_events) {
            const CachedCurrentEvent* earlier = find_event(old->current_events, event_id(event));
            // The earlier copy replaces the whole event, not just its missing details.
            if (!event.details_loaded && earlier && earlier->details_loaded)
                event = *earlier;
        }
        // A partial list says nothing of the events it lacks: they stay.
        if (!replace_events) {
            for (const CachedCurrentEvent& event : old->current_events)
                if (event.details_loaded && !find_event(scope.current_events, event_id(event)))
                    scope.current_events.push_back(event);
        }
    }
    // Runs after the merge, so that events listed without details first had the chance to take
    // over an earlier copy.
    std::erase_if(scope.current_events,
                  [](const CachedCurrentEvent& e) { return !e.details_loaded; });
    // old points into this vector, so the erase must wait until the merge is finished with it.
    std::erase_if(cached_scopes, [&](const CachedCloudScope& s) { return s.key == scope.key; });
    cached_scopes.push_back(std::move(scope));
    drop_ended_events(now);
}

// Goes through all scopes. The result tells whether anything was removed, so that housekeeping
// announces a change only when there is one.
bool ManagedDownloads::drop_ended_events(std::chrono::system_clock::time_point now) {
    std::size_t dropped = 0;
    for (CachedCloudScope& cached : cached_scopes)
        dropped += std::erase_if(cached.current_events,
                                 [&](const CachedCurrentEvent& e) { return ended_by(e, now); });
    return dropped > 0;
}

// Takes a date and time with a mandatory zone, 'Z' or an offset such as "+02:00", and returns the
// UTC instant. "2024-05-01T12:00:00.25+02:00" becomes 10:00:00.250 UTC.
std::optional<std::chrono::system_clock::time_point> parse_rfc3339(std::string_view text) {
    int year, month, day, hour, minute, second;
    // The shortest accepted form, "2024-05-01T12:00:00Z", has 20 characters, so the fixed
    // positions read here exist.
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    if (!read_digits(text, 0, 4, year) || !read_digits(text, 5, 2, month) ||
        !read_digits(text, 8, 2, day) || !read_digits(text, 11, 2, hour) ||
        !read_digits(text, 14, 2, minute) || !read_digits(text, 17, 2, second))
        return std::nullopt;
    std::size_t at = 19;
    std::chrono::milliseconds fraction{0};
    if (at < text.size() && text[at] == '.') {
        ++at;
        int scale = 100;
        std::size_t digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            fraction += std::chrono::milliseconds((text[at] - '0') * scale);
            // The scale runs 100, 10, 1, then 0, so digits past the third are accepted but add
            // nothing: ".2569" gives 256 ms.
            scale /= 10;
            ++at;
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
    }
    std::chrono::minutes offset{0};
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        ++at;
    } else if (at + 6 == text.size() && (text[at] == '+' || text[at] == '-') &&
               text[at + 3] == ':') {
        int oh, om;
        if (!read_digits(text, at + 1, 2, oh) || !read_digits(text, at + 4, 2, om))
            return std::nullopt;
        offset = std::chrono::minutes(oh * 60 + om) * (text[at] == '-' ? -1 : 1);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;
    std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                     std::chrono::day(day)};
    // Second 60 is let through for leap seconds and rolls over in the sum below: 23:59:60 becomes
    // midnight of the next day.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    return std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::seconds(second) + fraction - offset;
}

std::string format_rfc3339(std::chrono::system_clock::time_point instant) {
    // Rounding down, not towards zero, keeps the time of day positive before 1970: one millisecond
    // before the epoch prints as 1969-12-31T23:59:59.999Z. Anything finer than a millisecond is
    // lost.
    auto ms = std::chrono::floor<std::chrono::milliseconds>(instant);
    auto days = std::chrono::floor<std::chrono::days>(ms);
    std::chrono::year_month_day date(days);
    std::chrono::hh_mm_ss time(ms - days);
    char text[40];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

// Units step by 1024 and stop at GiB: 1023 gives "1023 B", 1536 gives "1.5 KiB", and 2 TiB gives
// "2048.0 GiB".
std::string format_byte_size(std::uint64_t bytes) {
    char text[48];
    if (bytes < kib)
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    else if (bytes < mib)
        std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / kib);
    else if (bytes < gib)
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / mib);
    else
        std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / gib);
    return text;
}

// Each side picks its own unit, so 512 of 2097152 bytes reads "512 B / 2.0 MiB".
std::string format_transfer_progress(std::uint64_t done, std::uint64_t total) {
    return format_byte_size(done) + " / " + format_byte_size(total);
}

}  // namespace kelvanor::desk
