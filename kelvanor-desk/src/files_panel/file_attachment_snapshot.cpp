/*
 * Copies the files panel's outings into a snapshot and later tells whether the panel still matches
 * it. Preparing refuses unless each outing is complete and recorded, then keeps the storage
 * handles with their revisions and the laps of enabled outings. Verifying compares the panel with
 * those kept values, so it must be given the snapshot that preparing returned. Neither step
 * changes the panel, and a refusal comes back as an error value.
 */
#include "kelvanor-desk/files_panel/file_attachment_snapshot.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;

ApplicationError outings_changed() {
    return ApplicationError::make(ErrorCode::conflict, attachment_outings_changed_message);
}

// Readable now, complete, and recorded rather than growing from a live link.
bool completed_recorded(const LoadedOuting& outing) {
    return outing.telemetry && !outing.live && outing.telemetry->try_is_complete();
}

}  // namespace

std::expected<FileAttachmentSnapshot, ApplicationError> prepare_file_attachment(
    const FilesPanel& panel, const kui::App& app) {
    // The panel still detecting the laps of its own files is the program's track preparation.
    if (panel.outings.size() > attachment_outing_limit || panel.settling)
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, attachment_outings_unavailable_message));
    // Disabled outings must pass too, since they also enter the snapshot. Passing guarantees the
    // non-null telemetry that the copy loop dereferences.
    for (const auto& outing : panel.outings)
        if (!completed_recorded(outing.read(app))) {
            auto busy = ApplicationError::make(ErrorCode::busy, attachment_sources_busy_message);
            busy.retry_after_ms = attachment_busy_retry_ms;
            return std::unexpected(std::move(busy));
        }
    FileAttachmentSnapshot snapshot{
        .outings = {}, .enabled_laps = 0, .list_revision = panel.catalog_revision};
    // Counted before any lap is copied, so an oversized request costs no lap snapshots. Enabled
    // outings of 30 and 12 laps beside a disabled one of 50 give 42; a total equal to the limit is
    // accepted.
    for (const auto& outing : panel.outings)
        if (outing.read(app).enabled)
            snapshot.enabled_laps += outing.read(app).laps.size();
    if (snapshot.enabled_laps > attachment_lap_limit)
        return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, attachment_laps_limit_message));
    for (const auto& outing : panel.outings) {
        const LoadedOuting& loaded = outing.read(app);
        if (loaded.closing)
            return std::unexpected(outings_changed());
        // A disabled outing's laps stay out of the import: the worker's bests and optimal lap
        // count the enabled outings, as the limit above does.
        std::vector<telemetry::LapPtr> laps;
        if (loaded.enabled)
            for (const auto& lap : loaded.laps)
                laps.push_back(lap_snapshot(app, lap));
        snapshot.outings.push_back({.outing = outing.id(),
                                    .storage = loaded.telemetry,
                                    .storage_revision = loaded.telemetry->revision(),
                                    .enabled = loaded.enabled,
                                    .source = loaded.source,
                                    .laps = std::move(laps)});
    }
    return snapshot;
}

std::expected<void, ApplicationError> verify_file_attachment(const FileAttachmentSnapshot& snapshot,
                                                             const FilesPanel& panel,
                                                             const kui::App& app) {
    // An outing switched off and on again has its old flag but is still refused: mark_changed
    // raised the revision twice, say from 7 to 9. The size test keeps the indexing below in range.
    if (panel.catalog_revision != snapshot.list_revision || panel.settling ||
        panel.outings.size() != snapshot.outings.size())
        return std::unexpected(outings_changed());
    for (std::size_t i = 0; i < panel.outings.size(); ++i) {
        const auto& expected = snapshot.outings[i];
        const LoadedOuting& loaded = panel.outings[i].read(app);
        // Outings are matched by position, so a different order counts as a change. The null test
        // has to precede the revision call.
        if (panel.outings[i].id() != expected.outing || loaded.telemetry != expected.storage ||
            !loaded.telemetry || loaded.telemetry->revision() != expected.storage_revision ||
            loaded.enabled != expected.enabled)
            return std::unexpected(outings_changed());
    }
    return {};
}

}  // namespace kelvanor::desk
