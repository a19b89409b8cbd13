// Reading a device's catalog replies into the device outing records.
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-worker/devices/device_catalog_records.hpp"

namespace kelvanor::worker::devices {
namespace {

namespace kinds = application::kinds;
using application::field;
using application::Record;
using application::RecordHead;
using application::RecordSpec;
using application::UnknownKeys;

// Common head of the record specs below. Skipping unknown keys lets a reply carry members that no
// spec lists, and read_outing_details depends on it: the summary and the lists are read from one
// document, so each spec meets the other's keys.
template <typename R>
RecordHead head(std::string_view name) {
    return {.name = name, .identity = name, .unknown_keys = UnknownKeys::skip};
}

// Identifier, start, duration, lap count, size and both counters are not marked defaulted, so they
// have no fallback here. The spec is a static local, built on first use and shared by later calls.
const RecordSpec<Summary>& summary_spec() {
    using S = Summary;
    // The optional members are none when left out, so a positional summary
    // may end before its last one.
    static const auto spec = application::declare_record<S>(
        head<S>("Summary"),
        {field<&S::id, kinds::Text>("id"),
         field<&S::name, kinds::Optional<kinds::Text>>("name", {.defaulted = true}),
         field<&S::tags, kinds::List<kinds::Text>>("tags", {.defaulted = true}),
         field<&S::is_complete, kinds::Bool>("is_complete", {.defaulted = true}),
         field<&S::start_timestamp, kinds::I64>("start_timestamp"),
         field<&S::duration_seconds, kinds::F64>("duration_seconds"),
         field<&S::track_name, kinds::Optional<kinds::Text>>("track_name", {.defaulted = true}),
         field<&S::total_distance_m, kinds::Optional<kinds::F64>>("total_distance_m",
                                                                  {.defaulted = true}),
         field<&S::lap_count, kinds::U32>("lap_count"),
         field<&S::fastest_lap_ms, kinds::Optional<kinds::U64>>("fastest_lap_ms",
                                                                {.defaulted = true}),
         field<&S::size_bytes, kinds::U64>("size_bytes"),
         field<&S::error_count, kinds::U32>("error_count"),
         field<&S::warning_count, kinds::U32>("warning_count"),
         field<&S::main_recording_id, kinds::Optional<kinds::Text>>("main_recording_id",
                                                                    {.defaulted = true})});
    return spec;
}

// Only the name lacks a default. The spec is declared ahead of lap_spec because SectorRecord,
// which wraps it, is the element type of a lap's sector list.
const RecordSpec<Sector>& sector_spec() {
    static const auto spec = application::declare_record<Sector>(
        head<Sector>("Sector"),
        {field<&Sector::name, kinds::Text>("name"),
         field<&Sector::time_ms, kinds::Optional<kinds::U64>>("time_ms", {.defaulted = true}),
         field<&Sector::is_valid, kinds::Bool>("is_valid", {.defaulted = true})});
    return spec;
}

using SectorRecord = application::RecordOf<Sector, &sector_spec>;

// Sectors may be left out, which leaves a lap with an empty list. The lap number accepts none as a
// value but, unlike a sector's time, is not marked defaulted.
const RecordSpec<Lap>& lap_spec() {
    static const auto spec = application::declare_record<Lap>(
        head<Lap>("Lap"),
        {field<&Lap::lap_type, kinds::Text>("lap_type"),
         field<&Lap::lap_number, kinds::Optional<kinds::U32>>("lap_number"),
         field<&Lap::lap_time_ms, kinds::U64>("lap_time_ms"),
         field<&Lap::start_time_ms, kinds::U64>("start_time_ms"),
         field<&Lap::end_time_ms, kinds::U64>("end_time_ms"),
         field<&Lap::sectors, kinds::List<SectorRecord>>("sectors", {.defaulted = true})});
    return spec;
}

// The timestamp can be none but is not marked defaulted, whereas code and source are both optional
// and defaulted. Level and message are plain text, so none is not a value for them.
const RecordSpec<Event>& event_spec() {
    static const auto spec = application::declare_record<Event>(
        head<Event>("Event"),
        {field<&Event::timestamp, kinds::Optional<kinds::Text>>("timestamp"),
         field<&Event::level, kinds::Text>("level"), field<&Event::message, kinds::Text>("message"),
         field<&Event::code, kinds::Optional<kinds::Text>>("code", {.defaulted = true}),
         field<&Event::source, kinds::Optional<kinds::Text>>("source", {.defaulted = true})});
    return spec;
}

// No member is optional or defaulted. The spec knows the outing's identifier only as `outing_id`,
// so a reply that uses `session_id` must pass through with_outing_id first.
const RecordSpec<Recording>& recording_spec() {
    using R = Recording;
    static const auto spec = application::declare_record<R>(
        head<R>("Recording"),
        {field<&R::id, kinds::Text>("id"), field<&R::outing_id, kinds::Text>("outing_id"),
         field<&R::scene_name, kinds::Text>("scene_name"),
         field<&R::quality, kinds::Text>("quality"),
         field<&R::length_seconds, kinds::F64>("length_seconds"),
         field<&R::size_bytes, kinds::U64>("size_bytes")});
    return spec;
}

using SummaryRecord = application::RecordOf<Summary, &summary_spec>;
using LapRecord = application::RecordOf<Lap, &lap_spec>;
using EventRecord = application::RecordOf<Event, &event_spec>;
using RecordingRecord = application::RecordOf<Recording, &recording_spec>;

// The part of a details reply that is not the summary. It exists only while reading:
// read_outing_details moves each list into the Details it returns.
struct DetailLists {
    std::vector<Lap> laps{};
    std::vector<std::string> errors{};
    std::vector<std::string> warnings{};
    std::vector<Event> log_events{};
};

// Each list is defaulted, so a reply that mentions none of them still reads, as four empty lists.
const RecordSpec<DetailLists>& detail_lists_spec() {
    using D = DetailLists;
    static const auto spec = application::declare_record<D>(
        head<D>("Details"),
        {field<&D::laps, kinds::List<LapRecord>>("laps", {.defaulted = true}),
         field<&D::errors, kinds::List<kinds::Text>>("errors", {.defaulted = true}),
         field<&D::warnings, kinds::List<kinds::Text>>("warnings", {.defaulted = true}),
         field<&D::log_events, kinds::List<EventRecord>>("log_events", {.defaulted = true})});
    return spec;
}

using DetailListsRecord = application::RecordOf<DetailLists, &detail_lists_spec>;

// `session_id` names the same field as `outing_id`; both at once, or either
// twice, are a repeated key. The document keeps repeated keys, so they are
// counted here, before the rename leaves one of them behind.
std::expected<application::Json, std::string> with_outing_id(application::Json recording) {
    // Anything that is not an object passes through untouched, leaving the typed read to judge it.
    // An object without `session_id` needs no rename and is also returned as it came.
    if (!recording.is_object() || !recording.contains("session_id")) {
        return recording;
    }
    // contains() only tells that the key is there at least once, so the repeats have to be counted
    // by walking the members.
    std::size_t sessions = 0;
    for (const auto& member : recording.items()) {
        sessions += member.key() == "session_id" ? 1 : 0;
    }
    // One `session_id` and no `outing_id` gives a count of 1 and goes on to the rename. Two
    // `session_id` keys, or one of each name, stop here, since there would be no telling which
    // value was meant. The message uses `outing_id` in both cases, the name the record itself has.
    if (recording.contains("outing_id") || sessions > 1) {
        return std::unexpected(std::string("duplicate field `outing_id`"));
    }
    recording["outing_id"] = std::move(recording["session_id"]);
    recording.erase("session_id");
    return recording;
}

}  // namespace

// No key needs renaming in a summary, so the text is parsed and read in a single step, unlike the
// recordings below.
std::expected<std::vector<Summary>, std::string> read_outing_list(std::string_view text) {
    return application::read_text_value<kinds::List<SummaryRecord>>(text);
}

// Works in two stages, because the rename has to happen on the parsed document before the typed
// read looks for `outing_id`.
std::expected<std::vector<Recording>, std::string> read_recording_list(std::string_view text) {
    auto parsed = application::parse_record_text(text);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    // Any other kind of document skips the loop and is passed to the typed read, which expects a
    // list, so there is a single place that reports a wrong shape.
    if (parsed->is_array()) {
        for (auto& element : *parsed) {
            // The element is moved out, renamed and put back in its place, which keeps the order.
            // One recording with a repeated key fails the whole list; no partial result is
            // returned.
            auto renamed = with_outing_id(std::move(element));
            if (!renamed) {
                return std::unexpected(std::move(renamed.error()));
            }
            element = std::move(*renamed);
        }
    }
    return application::read_value<kinds::List<RecordingRecord>>(std::move(*parsed));
}

// The device sends the summary's members and the lists side by side in one object, so the same
// document is read twice with two specs. An error in either read discards both results.
std::expected<Details, std::string> read_outing_details(std::string_view text) {
    auto parsed = application::parse_record_text(text);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    // The summary reads a copy: the lists are read from the same document after it.
    auto summary = application::read_value<SummaryRecord>(Json(*parsed));
    if (!summary) {
        return std::unexpected(std::move(summary.error()));
    }
    // The last use of the document, so it can be moved instead of copied. The lists may be long,
    // and the summary has already been taken.
    auto lists = application::read_value<DetailListsRecord>(std::move(*parsed));
    if (!lists) {
        return std::unexpected(std::move(lists.error()));
    }
    return Details{.summary = std::move(*summary),
                   .laps = std::move(lists->laps),
                   .errors = std::move(lists->errors),
                   .warnings = std::move(lists->warnings),
                   .log_events = std::move(lists->log_events)};
}

}  // namespace kelvanor::worker::devices
