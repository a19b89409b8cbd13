/*
 * Builds replacements for the owners' traces in small steps, so that a change of laps can later be
 * put in all at once. start checks the limits and takes the list of owners; step then collects a
 * trace's job, picks one of its laps or advances that lap's cache, and returns true once the
 * owners are exhausted. The jobs gather in a ReloadBatch, whose cursors hold the position between
 * calls. After the last step validate compares owners and traces again; committing the batch is
 * left to the caller.
 */
#include "kelvanor-desk-model/traces/reload/channel_context_preparation.hpp"

#include <algorithm>
#include <utility>

#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::desk::traces {

using application::ErrorCode;

ApplicationError context_limit_error() {
    return ApplicationError::make(ErrorCode::limit_exceeded,
                                  "Context preparation supports 16 selected laps, 128 available "
                                  "laps, 16 channels and 256 channel/lap caches.");
}

ApplicationError context_conflict_error() {
    return ApplicationError::make(
        ErrorCode::conflict,
        "Channel membership or configuration changed during context preparation.");
}

ChannelContextPreparation::ChannelContextPreparation(ReloadBatch batch,
                                                     std::optional<TraceLap> context_lap,
                                                     std::array<SharedLaps, 3> lap_lists,
                                                     PreparedChannelContext prepared_context,
                                                     bool selected_only, ContextLapCheck check)
    : context_lap_(context_lap),
      batch_(std::move(batch)),
      lap_lists_(std::move(lap_lists)),
      prepared_context_(std::move(prepared_context)),
      selected_only_(selected_only),
      check_(std::move(check)) {}

std::expected<ChannelContextPreparation, ApplicationError> ChannelContextPreparation::begin(
    std::optional<TraceLap> context_lap, SharedLaps selected_laps, SharedLaps available_laps,
    ContextLapCheck check, kui::App& app, PreparedChannelContext prepared_context) {
    return start(context_lap, std::move(selected_laps), std::move(available_laps),
                 std::move(prepared_context), false, std::move(check), app);
}

// Only owners with the Selected scope are visited in this mode, so the available laps are passed
// as an empty list.
std::expected<ChannelContextPreparation, ApplicationError>
ChannelContextPreparation::begin_live_follow(SharedLaps selected_laps,
                                             std::optional<TraceLap> context_lap,
                                             PreparedChannelContext prepared_context,
                                             ContextLapCheck check, kui::App& app) {
    return start(context_lap, std::move(selected_laps),
                 std::make_shared<const std::vector<TraceLap>>(), std::move(prepared_context), true,
                 std::move(check), app);
}

std::expected<ChannelContextPreparation, ApplicationError> ChannelContextPreparation::start(
    std::optional<TraceLap> context_lap, SharedLaps selected_laps, SharedLaps available_laps,
    PreparedChannelContext prepared_context, bool selected_only, ContextLapCheck check,
    kui::App& app) {
    // Both lists are dereferenced here, so neither pointer may be null.
    if (selected_laps->size() > kMostContextSelectedLaps ||
        available_laps->size() > kMostContextAvailableLaps)
        return std::unexpected(context_limit_error());
    auto owners = collect_channel_owners(app);
    if (!owners)
        return std::unexpected(std::move(owners.error()));
    // The position in this array is the numeric value of an owner's lap scope. The third list is
    // empty, so a job that uses it is pushed without warming a lap.
    std::array<SharedLaps, 3> lists = {std::move(selected_laps), std::move(available_laps),
                                       std::make_shared<const std::vector<TraceLap>>()};
    return ChannelContextPreparation(ReloadBatch(std::move(*owners)), context_lap, std::move(lists),
                                     std::move(prepared_context), selected_only, std::move(check));
}

// The order of the tests matters: a pending lap belongs to the current job, and a new job may be
// collected only when no current one is left. A result of false asks for another call.
std::expected<bool, ApplicationError> ChannelContextPreparation::step(kui::App& app) {
    if (pending_lap_)
        return warm_pending_lap();
    if (batch_.current)
        return advance_current_job(app);
    return collect_next_job(app);
}

// A lap waits for its cache: one staged step of the current job's replacement.
std::expected<bool, ApplicationError> ChannelContextPreparation::warm_pending_lap() {
    if (!batch_.current || !batch_.current->replacement)
        telemetry::fail_invariant("context preparation: a pending lap without a replacement");
    // True means the lap's cache is complete. Until then pending_lap_ stays set and the next step
    // comes back here. cache_count runs on across jobs, while push_current resets lap_cursor.
    if (batch_.current->replacement->advance_staged_refresh(*pending_lap_, prepared_context_)) {
        ++batch_.lap_cursor;
        ++batch_.cache_count;
        pending_lap_.reset();
    }
    return false;
}

std::expected<bool, ApplicationError> ChannelContextPreparation::advance_current_job(
    kui::App& app) {
    const ReloadJob& job = *batch_.current;
    // Other work can run between steps, so the owner's scope and the trace are compared with what
    // was recorded at collection before a further lap is begun.
    const auto scope = batch_.owners()[job.owner_index]->lap_scope(app);
    if (!scope || static_cast<std::uint8_t>(*scope) != job.owner_tag ||
        !batch_.is_current_unchanged(app))
        return std::unexpected(context_conflict_error());
    const std::vector<TraceLap>& laps = laps_of(job.owner_tag);
    if (batch_.lap_cursor >= laps.size()) {
        batch_.push_current();
        return false;
    }
    // The count is of completed caches, so the limit itself can be reached and only a lap beyond
    // it is refused.
    if (batch_.cache_count >= kMostContextCaches)
        return std::unexpected(context_limit_error());
    const TraceLap& lap = laps[batch_.lap_cursor];
    if (auto checked = check_lap(lap); !checked)
        return std::unexpected(std::move(checked.error()));
    if (context_lap_) {
        if (auto checked = check_lap(*context_lap_); !checked)
            return std::unexpected(std::move(checked.error()));
    }
    pending_lap_ = lap;
    return false;
}

std::expected<bool, ApplicationError> ChannelContextPreparation::collect_next_job(kui::App& app) {
    if (batch_.owner_cursor >= batch_.owners().size())
        return true;
    const auto scope = batch_.owners()[batch_.owner_cursor]->lap_scope(app);
    if (!scope)
        return std::unexpected(context_conflict_error());
    const auto next_owner = [&] {
        ++batch_.owner_cursor;
        batch_.trace_cursor = 0;
    };
    if (selected_only_ && *scope != OwnerLapScope::Selected) {
        next_owner();
        return false;
    }
    const auto scope_index = static_cast<std::uint8_t>(*scope);
    auto collected =
        batch_.collect_job(batch_.owner_cursor, batch_.trace_cursor,
                           context_job_builder(context_lap_, lap_lists_[scope_index], *scope), app);
    // trace_cursor has run past the owner's last trace, which is how the scan learns to go on to
    // the next owner.
    if (collected.outcome == CollectOutcome::NoSuchTrace) {
        next_owner();
        return false;
    }
    if (!collected.job)
        return std::unexpected(context_conflict_error());
    batch_.current = std::move(collected.job);
    // jobs() does not hold the current job yet, so a full list here means that this job is one too
    // many.
    if (batch_.jobs().size() >= kMostContextJobs)
        return std::unexpected(context_limit_error());
    // plain_job leaves the replacement empty when the trace gave no snapshot or could not be
    // recreated from it.
    if (!batch_.current->replacement)
        return std::unexpected(context_conflict_error());
    return false;
}

ChannelContextPreparation::Progress ChannelContextPreparation::progress() const {
    // Each part of the counter saturates at 255.
    const auto counter = [](std::size_t high, std::size_t low) {
        // For example, 3 finished jobs and lap 5 give 3 * 256 + 5 = 773, while 300 and 2 give 255
        // * 256 + 2 = 65282, which still fits 16 bits.
        return static_cast<std::uint16_t>(std::min<std::size_t>(high, 255) * 256 +
                                          std::min<std::size_t>(low, 255));
    };
    using application::UiStepPhase;
    if (pending_lap_)
        return {UiStepPhase::channel_lap, counter(batch_.jobs().size(), batch_.lap_cursor)};
    if (batch_.current)
        return {UiStepPhase::channel, counter(batch_.jobs().size(), batch_.lap_cursor)};
    return {UiStepPhase::validation, counter(batch_.owner_cursor, batch_.trace_cursor)};
}

// Jobs pushed earlier were last compared while they were current, so their scopes are read again
// before the batch compares the snapshots.
std::expected<void, ApplicationError> ChannelContextPreparation::validate(kui::App& app) {
    for (const ReloadJob& job : batch_.jobs()) {
        const auto scope = batch_.owners()[job.owner_index]->lap_scope(app);
        if (!scope || static_cast<std::uint8_t>(*scope) != job.owner_tag)
            return std::unexpected(context_conflict_error());
    }
    if (!batch_.validate(app))
        return std::unexpected(context_conflict_error());
    return {};
}

// A lap already in the prepared context skips the check, and an empty check function lets every
// lap through.
std::expected<void, ApplicationError> ChannelContextPreparation::check_lap(
    const TraceLap& lap) const {
    if (prepared_context_ && prepared_context_->contains(lap.identity))
        return {};
    return check_ ? check_(lap) : std::expected<void, ApplicationError>{};
}

const std::vector<TraceLap>& ChannelContextPreparation::laps_of(std::uint8_t scope) const {
    return *lap_lists_.at(scope);
}

}  // namespace kelvanor::desk::traces
