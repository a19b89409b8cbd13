#pragma once
// A new outing made but not shown yet, and the lap tables of every outing's laps of a window
// computing its laps ahead, so that once it shows no such table lists it without them. The
// tables are untouched until the commit, which runs right after the outing has joined the panel;
// what the computation held is dropped a trace per release step afterwards. Both the person's
// own opening of a file and an assistant's load go through it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk/bridge/table_file_attachment.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

// A table of every outing's laps that has the new outing's laps computed before it shows.
struct TableRefreshTarget {
    kui::Entity<TelemetryWidget> table;
    kui::Entity<LoadedOuting> outing;
};

// Adds one target per table, each with the new outing, in the tables' order, after the targets
// the list holds already.
void import_refresh_targets(const std::vector<kui::Entity<TelemetryWidget>>& tables,
                            const kui::Entity<LoadedOuting>& outing,
                            std::vector<TableRefreshTarget>& targets);

class OutingTablesAhead {
  public:
    // Every table of the window's pages that shows every outing's laps takes part; refused when
    // the outing's laps for those tables are more than a load prepares ahead, or a table cannot.
    static std::expected<OutingTablesAhead, application::ApplicationError> begin(
        const kui::Entity<LoadedOuting>& outing, kui::Window& window, kui::App& app);
    // Only the tables an assistant's call named, in its order, each found among the window's
    // tables of every outing's laps (one gone is refused as a changed table), with the laps
    // counted against the channels the call found them with. `other_new_laps` are laps that
    // come with the outing but are not its own (the new optimal lap across the outings).
    static std::expected<OutingTablesAhead, application::ApplicationError> begin_named(
        const kui::Entity<LoadedOuting>& outing, const std::vector<application::Uuid>& table_ids,
        std::uint64_t table_channels, std::size_t other_new_laps, kui::Window& window,
        kui::App& app);

    // Runs at most `steps` steps of the tables' work; true once every table has the laps. A step
    // is one step of the table being computed; the table after it is begun once it has its
    // laps, in the same step.
    std::expected<bool, application::ApplicationError> advance(kui::App& app, int steps);
    // Every table is still the one its work started from.
    std::expected<void, application::ApplicationError> validate(const kui::App& app) const;
    // After the outing has joined the panel: each table takes the laps computed for it.
    void commit(kui::App& app);
    // Drops one trace still held; true once nothing is left.
    bool release_step();
    // The tables' laps still computing are given up.
    void cancel();

    // The tables taking part, and those begun so far (which hold what is to be let go of).
    std::size_t target_count() const { return targets_.size(); }
    std::size_t table_count() const { return tables_.size(); }
    // The tables begun so far, which go one after another in the tables' order.
    std::size_t tables_under_way() const { return tables_.size(); }

  private:
    OutingTablesAhead() = default;
    static std::expected<OutingTablesAhead, application::ApplicationError> start(
        const kui::Entity<LoadedOuting>& outing,
        const std::vector<kui::Entity<TelemetryWidget>>& tables, std::uint64_t channels,
        std::size_t other_new_laps, kui::App& app);
    std::expected<bool, application::ApplicationError> step(kui::App& app);

    std::vector<TableRefreshTarget> targets_;
    std::shared_ptr<const AttachedLaps> laps_;
    std::vector<TableFileAttachment> tables_;
    bool last_done_ = true;  // the last table begun has its laps
};

}  // namespace kelvanor::desk
