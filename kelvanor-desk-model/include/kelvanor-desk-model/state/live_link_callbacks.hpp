#pragma once
// Small callbacks and tests other parts hand to their machinery: the live link's data channel
// handlers (the first failure recorded wins) and its peer state cell (the newest state replaces
// the older one, and the waiting connect step is woken), the cancellation sources of derived job
// tokens, the identity test of published list items, and the comparison axis read from JSON.
// The live handlers run on the connection's own threads and touch only their cells.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"

namespace kelvanor::desk {

// Why the live link failed; set once.
class LinkFailureCell {
  public:
    void record_link_failure(std::string text);
    std::optional<std::string> failure() const;

  private:
    mutable std::mutex lock_;
    std::optional<std::string> text_;
};

void on_telemetry_channel_close(const std::shared_ptr<LinkFailureCell>& cell);
void on_telemetry_channel_error(const std::shared_ptr<LinkFailureCell>& cell,
                                const std::string& error);

// The connect step's view of the peer connection's state: a byte, starting at 1, with a
// version that advances on every report.
class PeerStateCell {
  public:
    void report(std::uint8_t state);
    // Marks the cell closed once its last sender is gone.
    void close();
    struct Seen {
        std::uint8_t state = 1;
        std::uint64_t version = 0;
        bool closed = false;
    };
    Seen seen() const;
    // Waits until the version passes `after` or the cell closes.
    Seen wait_past(std::uint64_t after) const;

  private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    Seen seen_{};
};

// The handler the connect step registers; its sending side closes the cell when dropped last.
std::function<void(std::uint8_t)> on_peer_state_change(const std::shared_ptr<PeerStateCell>& cell);

// Cancellation sources: true while the work may go on.
using CancelledTest = std::function<bool()>;
bool parents_not_cancelled(const CancelledTest& first_cancelled,
                           const CancelledTest& second_cancelled);
bool stop_flag_clear(const std::shared_ptr<const std::atomic<bool>>& stop);

// The item's "id" is the UUID's lower-case hyphenated text.
bool item_id_equals(const application::Uuid& id, const application::Json& item);

// "time", "distance", "track_distance", or a one-key object naming one of them.
std::expected<CursorAxis, std::string> read_axis_from_json(const application::Json& value);

}  // namespace kelvanor::desk
