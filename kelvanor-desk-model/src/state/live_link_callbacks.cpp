/*
 * Carries events of a live link from its callbacks to the code that waits on them, through cells
 * guarded by a mutex. One cell keeps a failure text, the other the latest peer state with a
 * version that waiters compare against. Beside them stand small tests for cancellation, stop flags
 * and item identity, and a reader for the cursor axis.
 */
#include "kelvanor-desk-model/state/live_link_callbacks.hpp"

#include <array>

#include "kelvanor-application/records/external_enums.hpp"

namespace kelvanor::desk {
namespace {

// Ordered as CursorAxis, since read_axis_from_json casts the index: "distance" gives 1.
constexpr std::array<std::string_view, 3> axis_names = {"time", "distance", "track_distance"};

// Closes the cell when the handler holding it is released.
struct PeerStateSender {
    std::shared_ptr<PeerStateCell> cell;
    ~PeerStateSender() {
        if (cell)
            cell->close();
    }
};

}  // namespace

void LinkFailureCell::record_link_failure(std::string text) {
    std::lock_guard held(lock_);
    // The first failure wins, so a close that follows an error does not replace the error's text.
    if (!text_)
        text_ = std::move(text);
}

std::optional<std::string> LinkFailureCell::failure() const {
    std::lock_guard held(lock_);
    return text_;
}

void on_telemetry_channel_close(const std::shared_ptr<LinkFailureCell>& cell) {
    cell->record_link_failure("the SFU closed the telemetry channel");
}

void on_telemetry_channel_error(const std::shared_ptr<LinkFailureCell>& cell,
                                const std::string& error) {
    cell->record_link_failure("the telemetry channel failed: " + error);
}

void PeerStateCell::report(std::uint8_t state) {
    {
        std::lock_guard held(lock_);
        seen_.state = state;
        // Counted even when the state repeats, so a waiter also wakes for an equal state.
        ++seen_.version;
    }
    changed_.notify_all();
}

void PeerStateCell::close() {
    {
        std::lock_guard held(lock_);
        seen_.closed = true;
    }
    changed_.notify_all();
}

PeerStateCell::Seen PeerStateCell::seen() const {
    std::lock_guard held(lock_);
    return seen_;
}

PeerStateCell::Seen PeerStateCell::wait_past(std::uint64_t after) const {
    std::unique_lock held(lock_);
    // With after = 2, reports 3 and 4 may both land before the waiter runs; it then gets only the
    // state of 4. A closed cell returns at once even without a newer version, so callers have to
    // look at closed too.
    changed_.wait(held, [&] { return seen_.version > after || seen_.closed; });
    return seen_;
}

std::function<void(std::uint8_t)> on_peer_state_change(const std::shared_ptr<PeerStateCell>& cell) {
    auto sender = std::make_shared<PeerStateSender>(PeerStateSender{cell});
    return [sender](std::uint8_t state) { sender->cell->report(state); };
}

bool parents_not_cancelled(const CancelledTest& first_cancelled,
                           const CancelledTest& second_cancelled) {
    if (first_cancelled())
        return false;  // the second parent is not asked
    return !second_cancelled();
}

bool stop_flag_clear(const std::shared_ptr<const std::atomic<bool>>& stop) {
    return !stop->load(std::memory_order_acquire);
}

bool item_id_equals(const application::Uuid& id, const application::Json& item) {
    if (!item.is_object() || !item.contains("id"))
        return false;
    // Compared as text, so an id spelled differently from to_string does not match.
    return item["id"] == application::Json(id.to_string());
}

std::expected<CursorAxis, std::string> read_axis_from_json(const application::Json& value) {
    auto variant = application::read_external_variant(value, axis_names);
    if (!variant)
        return std::unexpected(std::move(variant.error()));
    return static_cast<CursorAxis>(variant->index);
}

}  // namespace kelvanor::desk
