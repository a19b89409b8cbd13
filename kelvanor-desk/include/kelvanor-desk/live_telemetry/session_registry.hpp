#pragma once
// Which live sessions are attached at the moment. The registry refuses a second attachment of
// the same session under the same sign-in, bounds the number of assistant attachments, and
// holds the stop token of every attach task. Adding and querying never wait for its lock
// (busy means "try again" or "added"); only a task's end waits, to remove its entry.
//
// `begin_live_attach` reserves a session and starts its attach task; the task itself (the
// attempts over the transport) is given by the context, so that this side stays the same
// whichever transport links the session.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kelvanor-application/activation/activation.hpp"
#include "kelvanor-application/jobs/cloud_catalog_requests.hpp"
#include "kelvanor-desk/live_telemetry/cancellation_token.hpp"
#include "kelvanor-desk/live_telemetry/controller.hpp"
#include "kelvanor-desk/live_telemetry/pipeline.hpp"

namespace kelvanor::desk::live_telemetry {

inline constexpr std::size_t live_session_limit = 16;
inline constexpr const char* account_changed_message =
    "Cloud account changed. Refresh Live Devices.";
inline constexpr const char* registry_busy_message = "Live connections are updating. Try again.";
inline constexpr const char* session_added_message = "This live session is already added";
inline constexpr const char* capacity_full_message =
    "Live connection capacity is full. Disconnect a session before adding another.";

struct LiveSessionKey {
    std::uint64_t authorization_generation = 0;
    std::string logical_session_id;
    friend auto operator<=>(const LiveSessionKey&, const LiveSessionKey&) = default;
};

class LiveSessionRegistry {
  public:
    // Never waits: nothing while another holder has the lock.
    std::unique_lock<std::mutex> try_lock() { return std::unique_lock(mutex_, std::try_to_lock); }
    std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
    // Under a lock of the caller's.
    std::map<LiveSessionKey, CancellationToken>& entries() { return entries_; }

  private:
    std::mutex mutex_;
    std::map<LiveSessionKey, CancellationToken> entries_;
};

// A reserved session; dropping it removes the session from the registry.
class LiveSessionReservation {
  public:
    LiveSessionReservation(LiveSessionKey key, std::shared_ptr<LiveSessionRegistry> registry)
        : key_(std::move(key)), registry_(std::move(registry)) {}
    ~LiveSessionReservation();
    LiveSessionReservation(const LiveSessionReservation&) = delete;
    LiveSessionReservation& operator=(const LiveSessionReservation&) = delete;

    const LiveSessionKey& key() const { return key_; }

  private:
    LiveSessionKey key_;
    std::shared_ptr<LiveSessionRegistry> registry_;
};

// The attach task's side of the latch that holds an assistant-prepared attachment back until
// its command commits: the task does not subscribe before the latch is activated, and ends
// without subscribing when the preparation lets go of it unactivated.
struct LiveAttachLatch {
    application::ActivationWaiter waiter;
    application::ActivationWatcher watcher;
};

// Everything an attach task is given; it owns it all, and its end drops the reservation.
struct LiveAttachTask {
    application::LiveDevice device;
    std::string organization;
    std::unique_ptr<LiveSessionReservation> reservation;
    CancellationToken token;
    std::shared_ptr<LiveEvents> events;
    std::shared_ptr<WakeSignal> wake;
    std::uint64_t expected_generation = 0;
    std::shared_ptr<LiveAttachLatch> gate;
};

struct LiveConnectContext {
    std::shared_ptr<LiveSessionRegistry> registry = std::make_shared<LiveSessionRegistry>();
    // The current authorization generation of the cloud session.
    std::function<std::uint64_t()> authorization_generation;
    // Starts the attach task off the UI thread.
    std::function<void(LiveAttachTask)> spawn_attach;
};

struct LiveAttachHandle {
    std::shared_ptr<LiveEvents> events;
    CancellationToken token;
};

std::expected<LiveAttachHandle, std::string> begin_live_attach(
    const LiveConnectContext& context, application::LiveDevice device, std::string organization,
    std::shared_ptr<WakeSignal> wake, std::uint64_t expected_generation,
    std::shared_ptr<LiveAttachLatch> gate = nullptr);

// The assistant's attachment: the same, behind a new latch whose owner the connect
// preparation activates at its commit (or drops); the task does not subscribe before.
struct GatedLiveAttach {
    LiveAttachHandle handle;
    application::Activation gate;
};
std::expected<GatedLiveAttach, std::string> begin_gated_live_attach(
    const LiveConnectContext& context, application::LiveDevice device, std::string organization,
    std::shared_ptr<WakeSignal> wake, std::uint64_t expected_generation);

// True also while the registry is busy, so that a row never offers a second add.
bool is_live_session_added(const LiveConnectContext& context, const std::string& session);

}  // namespace kelvanor::desk::live_telemetry
