/*
 * Turns the laps and outings named by a command into plain data, or into one error for the whole
 * batch. The three passes are independent but work alike: each walks its input in order, returns
 * at the first entry that fails and otherwise gives one result per input, at the same position.
 */
#include "kelvanor-desk-model/lap_data/command_lap_reads.hpp"

#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::desk {

using application::ApplicationError;
using application::ErrorCode;

namespace {

ApplicationError not_ready(LapReadinessUser user) {
    switch (user) {
        case LapReadinessUser::track_command_staging:
            return ApplicationError::make(ErrorCode::unavailable,
                                          "An outing is still being prepared.");
        case LapReadinessUser::file_preparation:
            return ApplicationError::make(ErrorCode::conflict,
                                          "Loaded outings changed during file preparation.");
    }
    // Reached only by a value that neither case names.
    return ApplicationError::make(ErrorCode::unavailable, "An outing is still being prepared.");
}

}  // namespace

std::expected<std::vector<telemetry::LapPtr>, ApplicationError> complete_live_laps(
    const kui::App& app, std::span<const kui::Entity<RevisionedLap>> laps, LapReadinessUser user) {
    std::vector<telemetry::LapPtr> live;
    live.reserve(laps.size());
    for (const auto& lap : laps) {
        const RevisionedLap& state = app.read(lap);
        // A snapshot that is there but not complete is refused too: replace_lap clears the mark
        // whenever it puts in a new one, so such a lap may still be growing.
        if (!state.complete || !state.lap)
            return std::unexpected(not_ready(user));
        // This shares the snapshot: a later replace_lap swaps the pointer in the entity and leaves
        // this list as it was.
        live.push_back(*state.lap);
    }
    return live;
}

std::expected<std::vector<application::records::command_edits::Entry>, ApplicationError>
read_selection_entries(const application::Json& selected) {
    using application::records::command_edits::Entry;
    if (!selected.is_array())
        return std::unexpected(ApplicationError::invalid_arguments("expected an array of laps"));
    std::vector<Entry> entries;
    entries.reserve(selected.size());
    for (const application::Json& element : selected) {
        // Elements are decoded one by one, so the caller gets the error of the first bad element,
        // and the entries read before it are dropped.
        auto entry = application::decode_operation_arguments<application::Record<Entry>>(element);
        if (!entry)
            return std::unexpected(std::move(entry.error()));
        entries.push_back(std::move(*entry));
    }
    return entries;
}

std::expected<std::vector<ResolvedTrackCommandEntry>, ApplicationError>
resolve_track_command_entries(std::span<const TrackCommandEntry> entries,
                              const PublishedIdentity& outing_identity,
                              const PublishedIdentity& lap_identity) {
    std::vector<ResolvedTrackCommandEntry> resolved;
    resolved.reserve(entries.size());
    for (const TrackCommandEntry& entry : entries) {
        ResolvedTrackCommandEntry out{.lap = std::nullopt, .fields = entry.fields, .outing = {}};
        if (entry.outing) {
            // An outing without an identity fails the whole batch; an entry that names no outing
            // just keeps this field empty.
            out.outing = outing_identity(*entry.outing);
            if (!out.outing)
                return std::unexpected(ApplicationError::make(
                    ErrorCode::conflict, "A selected outing has no published identity."));
        }
        // Without lap_entry the lap is not looked up and stays empty, which is no error.
        if (entry.lap_entry) {
            out.lap = lap_identity(entry.lap);
            if (!out.lap)
                return std::unexpected(
                    ApplicationError::make(ErrorCode::conflict, "A selected lap was removed."));
        }
        resolved.push_back(std::move(out));
    }
    return resolved;
}

}  // namespace kelvanor::desk
