#pragma once
// The live coordinator: lists the live connections (the live outings of the files panel, by
// weak handle, in the order they were added), knows which are following and which may drive
// the cursor, and applies arriving frames in short, fair, time-bounded turns on the UI thread.
//
// A link's pipeline wakes the coordinator through one pending signal; 16 ms later one turn
// runs: every connection takes its events, then connections apply one frame each in round
// robin for at most 2 ms (the position carries over to the next turn), then each publishes its
// changes. Work left over wakes the next turn, so the UI keeps the rest of every frame.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk/live_telemetry/controller.hpp"
#include "kelvanor-desk/live_telemetry/pipeline.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/clock.hpp"

namespace kelvanor::desk::live_telemetry {

inline constexpr kui::Duration live_wake_delay = std::chrono::milliseconds(16);
inline constexpr kui::Duration live_turn_budget = std::chrono::milliseconds(2);

struct FollowEntry {
    std::uint64_t stamp = 0;
    bool following = false;
    bool drives_cursor = false;
};

// Closes the wake signal when the coordinator ends: a link that outlives the program's UI
// then wakes nobody.
struct WakeCloser {
    std::shared_ptr<WakeSignal> wake;
    explicit WakeCloser(std::shared_ptr<WakeSignal> signal) : wake(std::move(signal)) {}
    WakeCloser(const WakeCloser&) = delete;
    WakeCloser& operator=(const WakeCloser&) = delete;
    ~WakeCloser() { wake->close(); }
};

// The cursor owner the cursor was last told to follow, with the stamp its following was
// enabled at: a new owner, or following enabled again, starts the cursor following anew.
struct CursorDrive {
    kui::EntityId connection = 0;
    std::uint64_t stamp = 0;
    friend bool operator==(const CursorDrive&, const CursorDrive&) = default;
};

struct LiveCoordinator {
    std::vector<kui::WeakEntity<LoadedOuting>> connections{};
    std::map<kui::EntityId, FollowEntry> follow{};
    std::uint64_t follow_stamp = 0;
    std::optional<CursorDrive> cursor_drive{};
    std::shared_ptr<WakeSignal> wake{};
    std::uint64_t turn_cursor = 0;
    std::shared_ptr<WakeCloser> closer{};
};

struct LiveCoordinatorEntity {
    kui::Entity<LiveCoordinator> entity;
};

// Creates the coordinator and its global; its wake signal runs a turn 16 ms after it is first
// offered.
void install_live_coordinator(kui::App& app);
const LiveCoordinator* live_coordinator(const kui::App& app);
std::shared_ptr<WakeSignal> live_wake_signal(const kui::App& app);

// Serves connections from `cursor` on, one batch each, while less than 2 ms have passed since
// `start` and fewer than `n` connections in a row made no progress. Returns the batches tried.
std::size_t round_robin_turn(std::size_t n, std::uint64_t& cursor, const kui::Clock& clock,
                             kui::Instant start, const std::function<bool(std::size_t)>& apply);

// One turn (the wake signal runs it).
void process_live_turn(kui::App& app);

void add_live_connection(kui::App& app, const kui::Entity<LoadedOuting>& outing, bool following);
// The attach path's last step: a new live outing named after the device, fed by the attach
// task's events, listed in the files panel and registered as a connection.
kui::Entity<LoadedOuting> add_live_outing(kui::App& app, const std::string& name,
                                          std::shared_ptr<LiveEvents> events,
                                          CancellationToken attach_token,
                                          std::shared_ptr<const LiveOrigin> origin, bool following);
// Detaches the connection's link (closed off the UI thread); what was received stays loaded.
bool disconnect_live_connection(kui::App& app, kui::EntityId connection);
// The files panel closes a live outing: its link ends at once, whatever still holds the outing.
void close_live_outing(kui::App& app, const kui::Entity<LoadedOuting>& outing);
// After the current update the coordinator forgets a closed outing's following and live
// registration and publishes them again. The files panel asks this for every outing it closes,
// listed or not, live or not, so no entry outlives its outing.
void forget_closed_outing(kui::App& app, kui::EntityId outing);
bool set_live_following(kui::App& app, kui::EntityId connection, bool following);
void refresh_live_roles(kui::App& app);
void publish_follow(kui::App& app);

// The following connection that drives the cursor and was resumed last.
std::optional<kui::EntityId> cursor_owner(const LiveCoordinator& coordinator);
// The connections whose outings are still loaded, in list order. An outing the files panel
// closed, or one that is gone, is no connection any more, even before the next turn drops its
// handle: the limits and checks of the live controls count only these. A turn runs only when a
// link or an attach task wakes the coordinator, and closing an outing wakes nothing: counting
// its handle would hold the controls at "busy" for an outing the person has closed, for as long
// as nothing else arrives.
std::vector<kui::Entity<LoadedOuting>> live_connections(const kui::App& app);
// The outing of `connection` is gone or was closed in the files panel.
bool connection_removed(const kui::App& app, const kui::WeakEntity<LoadedOuting>& connection);
std::optional<kui::Entity<LoadedOuting>> find_live_connection(const kui::App& app,
                                                              kui::EntityId connection);

}  // namespace kelvanor::desk::live_telemetry
