#pragma once
// A file joining the loaded outings, on the side of the lap tables that show every outing's
// laps: before the file shows, each such table's metric traces have the new outing's laps
// computed ahead, one metric or one lap per step, so that a table never shows the outing
// without its laps. The table itself is not touched before the commit; every step and the
// commit check that it is still there, still shows every outing, is not open for editing and
// that its traces are still those the steps started from. The commit hands the computed laps to
// the traces right after the file has joined the panel; what is left is dropped a trace per
// release step.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view table_attachment_changed_message =
    "The All-lap table changed during file preparation.";
inline constexpr std::string_view table_attachment_limit_message =
    "Table file attachment supports eight channels and 256 prepared lap caches.";
inline constexpr std::string_view file_attachment_caches_message =
    "File attachment exceeds 128 visible laps or 256 prepared table/lap caches.";
inline constexpr std::size_t table_attachment_max_channels = 8;
inline constexpr std::size_t table_attachment_max_caches = 256;
inline constexpr std::size_t file_attachment_max_laps = 128;

// The laps of an outing that does not show yet, with their data: the traces cannot find them
// among the loaded outings before it does.
struct AttachedLaps {
    std::vector<traces::TraceLap> laps;
    traces::PreparedChannelContext data;
};
std::shared_ptr<const AttachedLaps> attached_laps_of(const kui::Entity<LoadedOuting>& outing,
                                                     const kui::App& app);

// The tables of the window's pages whose lap scope is every outing, in page and row order.
std::vector<kui::Entity<TelemetryWidget>> all_lap_tables(kui::Window& window, const kui::App& app);

// limit_exceeded with the message above when the All-lap tables would show more than 128 laps
// (`visible_laps`: every outing's laps and optimal laps, the new outing's among them), or when
// those laps times the tables' channels together are more than 256 caches.
std::expected<void, application::ApplicationError> check_file_attachment_caches(
    std::size_t visible_laps, std::uint64_t channels);
// The tables' channels together.
std::uint64_t table_channel_count(const std::vector<kui::Entity<TelemetryWidget>>& tables,
                                  const kui::App& app);
// conflict "The All-lap table changed during file preparation."
application::ApplicationError table_attachment_changed();

class TableFileAttachment {
  public:
    enum class Step { pending, done };

    static std::expected<TableFileAttachment, application::ApplicationError> begin(
        const kui::Entity<TelemetryWidget>& table, std::shared_ptr<const AttachedLaps> laps,
        kui::App& app);
    // One piece of work: the next metric's snapshot, its trace computing ahead, or one lap.
    std::expected<Step, application::ApplicationError> step(kui::App& app);
    std::expected<void, application::ApplicationError> validate(const kui::App& app) const;
    // After the file has joined the panel: the table's traces take the computed laps.
    void commit(kui::App& app);
    // Drops one trace still held; true once nothing is left.
    bool release_step();
    // An attachment given up: the lap its traces compute is no longer waited for.
    void cancel();

    std::size_t metrics_staged() const { return staged_.size(); }

  private:
    TableFileAttachment() = default;

    kui::WeakEntity<TelemetryWidget> table_;
    std::shared_ptr<const AttachedLaps> laps_;
    std::size_t channel_count_ = 0;
    // Per metric staged so far: what its trace was when its laps began, and the trace computing
    // them (none for a metric without a channel).
    std::vector<std::optional<traces::TraceSnapshot>> snapshots_;
    std::vector<std::optional<traces::ChannelTrace>> staged_;
    std::optional<traces::TraceSnapshot> current_;
    bool current_taken_ = false;
    std::size_t lap_index_ = 0;
};

}  // namespace kelvanor::desk
