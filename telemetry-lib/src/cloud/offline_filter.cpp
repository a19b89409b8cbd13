/*
 * Decides whether a download passes a set of list filters, using only data stored with it.
 * matches_offline_filters applies query, track, tags, dates and outing filters in turn, and the
 * first that fails rejects the download. Names are compared in lower case, and dates as calendar
 * days in the local time zone.
 */
#include "telemetry-lib/cloud/offline_filter.hpp"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <cwctype>
#include <locale>

#include "telemetry-lib/telemetry_files/date_time.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::telemetry {
namespace {

// ---- text ----

const std::ctype<wchar_t>* unicode_ctype() {
    // Looked up once and kept. The locale is static too, because the facet belongs to it and the
    // pointer must stay valid. Where this locale cannot be loaded the result is null, and
    // lowercase_text then changes only A to Z.
    static const std::ctype<wchar_t>* facet = []() -> const std::ctype<wchar_t>* {
        try {
            static const std::locale locale("C.UTF-8");
            return &std::use_facet<std::ctype<wchar_t>>(locale);
        } catch (const std::exception&) {
            return nullptr;  // ASCII only
        }
    }();
    return facet;
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

// ---- dates ----

bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // By this rule 1900 is no leap year and 2000 is one. The month must already be 1 to 12, as it
    // indexes the table.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Seconds since 1970 of an RFC 3339 date-time.
std::optional<std::int64_t> parse_rfc3339(std::string_view t) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The length test has to come before the separators are read by index. The shortest form,
    // whole seconds and a closing Z, has 20 characters.
    if (!digits(t, 0, 4, year) || t.size() < 20 || t[4] != '-' || !digits(t, 5, 2, month) ||
        t[7] != '-' || !digits(t, 8, 2, day) || (t[10] != 'T' && t[10] != 't' && t[10] != ' ') ||
        !digits(t, 11, 2, hour) || t[13] != ':' || !digits(t, 14, 2, minute) || t[16] != ':' ||
        !digits(t, 17, 2, second)) {
        return std::nullopt;
    }
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
        minute > 59 || second > 60) {
        return std::nullopt;
    }
    std::size_t at = 19;
    if (at < t.size() && t[at] == '.') {
        // At least one digit must follow the point; the fraction itself is dropped, as the result
        // counts whole seconds.
        const std::size_t start = ++at;
        while (at < t.size() && std::isdigit(static_cast<unsigned char>(t[at]))) {
            ++at;
        }
        if (at == start) {
            return std::nullopt;
        }
    }
    if (at >= t.size()) {
        return std::nullopt;
    }
    int offset = 0;
    if (t[at] == 'Z' || t[at] == 'z') {
        ++at;
    } else if (t[at] == '+' || t[at] == '-') {
        int oh = 0, om = 0;
        if (!digits(t, at + 1, 2, oh) || at + 3 >= t.size() || t[at + 3] != ':' ||
            !digits(t, at + 4, 2, om) || oh > 23 || om > 59) {
            return std::nullopt;
        }
        // The offset is how far local time is ahead of UTC, so it is subtracted at the end: 12:00
        // at +02:00 gives 7200 and becomes 10:00 UTC.
        offset = (oh * 60 + om) * 60 * (t[at] == '-' ? -1 : 1);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != t.size()) {
        return std::nullopt;
    }
    const std::int64_t days =
        days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // A leap second, 60, counts as 59 so that it stays in the same minute and day.
    return days * 86400 + hour * 3600 + minute * 60 + std::min(second, 59) - offset;
}

std::optional<std::string> snapshot_track_name(const ManagedResourceSnapshot& snapshot) {
    if (const auto* track = std::get_if<TrackDefinitionSummary>(&snapshot)) {
        return track->track.name;
    }
    if (const auto* lap = std::get_if<LapSummary>(&snapshot)) {
        return lap->track ? std::optional<std::string>(lap->track->name) : std::nullopt;
    }
    return std::get<OutingSummary>(snapshot).track_name;
}

// The result points into the snapshot and is valid only while that lives; a track definition gives
// null.
const std::vector<std::string>* snapshot_tags(const ManagedResourceSnapshot& snapshot) {
    if (const auto* lap = std::get_if<LapSummary>(&snapshot)) {
        return &lap->tags;
    }
    if (const auto* outing = std::get_if<OutingSummary>(&snapshot)) {
        return &outing->tags;
    }
    return nullptr;
}

const std::string& snapshot_date(const ManagedResourceSnapshot& snapshot) {
    if (const auto* track = std::get_if<TrackDefinitionSummary>(&snapshot)) {
        return track->updated_at;
    }
    if (const auto* lap = std::get_if<LapSummary>(&snapshot)) {
        return lap->recorded_at;
    }
    return std::get<OutingSummary>(snapshot).start_timestamp;
}

bool matches_outing_filters(const ManagedResourceSnapshot* snapshot, const OutingFilters& filters) {
    const auto* outing = snapshot ? std::get_if<OutingSummary>(snapshot) : nullptr;
    // Without an outing, a set event or driver filter cannot be met, but empty filters still pass.
    if (outing == nullptr) {
        return !filters.event_id && !filters.driver_key;
    }
    if (filters.event_id && !(outing->event && outing->event->id == *filters.event_id)) {
        return false;
    }
    if (filters.driver_key) {
        return std::any_of(outing->drivers.begin(), outing->drivers.end(),
                           [&](const OutingDriver& d) { return d.key() == *filters.driver_key; });
    }
    return true;
}

}  // namespace

ManagedResourceKind snapshot_kind(const ManagedResourceSnapshot& snapshot) {
    // Relies on the enumerators having the same order as the variant's alternatives; reordering
    // only one of them would mislabel snapshots.
    return static_cast<ManagedResourceKind>(snapshot.index());
}

std::string lowercase_text(std::string_view text) {
    const std::ctype<wchar_t>* ctype = unicode_ctype();
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto b = static_cast<unsigned char>(text[at]);
        if (b < 0x80 || ctype == nullptr) {
            out += static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
            ++at;
            continue;
        }
        const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        // A stray continuation byte, or a lead byte whose sequence runs past the end of the text,
        // is copied unchanged.
        if (length == 1 || at + length > text.size()) {
            out += static_cast<char>(b);
            ++at;
            continue;
        }
        // The mask keeps the data bits of the lead byte, and each following byte adds six. For É,
        // bytes C3 89, that is 3, then 3 * 64 + 9 = C9 hexadecimal, which lowers to é, E9.
        char32_t c = b & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        }
        utf8::append_code_point(out,
                                static_cast<char32_t>(ctype->tolower(static_cast<wchar_t>(c))));
        at += length;
    }
    return out;
}

std::optional<CalendarDate> local_date_of_rfc3339(std::string_view text) {
    const auto seconds = parse_rfc3339(text);
    if (!seconds) {
        return std::nullopt;
    }
    // The day depends on the time zone of the process: 23:30 UTC already belongs to the next day
    // at +02:00.
    const std::time_t instant = static_cast<std::time_t>(*seconds);
    std::tm local{};
    if (localtime_r(&instant, &local) == nullptr) {
        return std::nullopt;
    }
    return CalendarDate{local.tm_year + 1900, static_cast<std::uint8_t>(local.tm_mon + 1),
                        static_cast<std::uint8_t>(local.tm_mday)};
}

bool track_selection_matches(std::string_view selection,
                             const std::optional<std::string>& track_name) {
    if (!track_name) {
        return false;
    }
    // The prefix is optional. White space is collapsed after its removal, so "name:  Long   Beach"
    // matches "long beach".
    if (selection.size() >= 5 && selection.starts_with("name:")) {
        selection.remove_prefix(5);
    }
    return lowercase_text(utf8::collapse_white_space(selection)) ==
           lowercase_text(utf8::collapse_white_space(*track_name));
}

bool matches_offline_filters(const ManagedDownload& download, ManagedResourceKind kind,
                             std::string_view query,
                             const std::optional<std::string>& track_selection,
                             std::span<const std::string> tags, const DateRangeFilter& dates,
                             const std::optional<OutingFilters>& outing_filters) {
    // A snapshot of another kind counts as absent: a tag filter then fails, and the date tested is
    // that of the import.
    const ManagedResourceSnapshot* snapshot =
        download.resource && snapshot_kind(*download.resource) == kind ? &*download.resource
                                                                       : nullptr;
    // Only the names are lowered here, so the query must already be in lower case. The track name
    // is searched only when outing filters are given, even empty ones.
    if (!query.empty()) {
        const bool in_name = contains(lowercase_text(download.name), query);
        const bool in_track = outing_filters && download.track_name &&
                              contains(lowercase_text(*download.track_name), query);
        if (!in_name && !in_track) {
            return false;
        }
    }
    if (track_selection) {
        const std::optional<std::string> snapshot_track =
            snapshot ? snapshot_track_name(*snapshot) : std::nullopt;
        if (!track_selection_matches(*track_selection, snapshot_track) &&
            !track_selection_matches(*track_selection, download.track_name)) {
            return false;
        }
    }
    if (!tags.empty()) {
        const std::vector<std::string>* held = snapshot ? snapshot_tags(*snapshot) : nullptr;
        if (held == nullptr || held->empty()) {
            return false;
        }
        // Every wanted tag must be present, with exactly the same spelling.
        for (const std::string& tag : tags) {
            if (std::find(held->begin(), held->end(), tag) == held->end()) {
                return false;
            }
        }
    }
    const std::string& date_text = snapshot ? snapshot_date(*snapshot) : download.imported_at;
    // Both ends of the range are included. A date that cannot be read rejects nothing, so such a
    // download passes this step whatever the range.
    if (const auto date = local_date_of_rfc3339(date_text)) {
        if ((dates.start && *date < *dates.start) || (dates.end && *date > *dates.end)) {
            return false;
        }
    }
    if (outing_filters && !matches_outing_filters(snapshot, *outing_filters)) {
        return false;
    }
    return true;
}

}  // namespace kelvanor::telemetry
