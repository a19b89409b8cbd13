#pragma once
// The views that hold channel traces, as a staged rebuild of every trace sees them, and the
// app-wide registry that lists them. A view registers an owner that refers to it weakly; once
// the view is gone, the owner says so from every operation.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/context.hpp"

namespace kelvanor::desk::traces {

class ChannelTrace;

// Which lap list an owner's traces follow.
enum class OwnerLapScope : std::uint8_t { Selected = 0, Available = 1, NoLaps = 2 };

// Run once, later, on the UI thread.
using DeferredAction = std::function<void(kui::App&)>;

struct TraceUpdate {
    bool all_found = false;         // false when an index had no trace or the view is gone
    DeferredAction follow_up = {};  // the owner's reaction to new laps, to run later
    // What the view drew from its old traces, taken out of it by an update with new laps; the
    // caller releases it away from the UI thread.
    std::shared_ptr<void> taken_caches = {};
};

class ChannelOwner {
  public:
    virtual ~ChannelOwner() = default;
    virtual kui::EntityId entity() const = 0;
    // Nothing once the view is gone.
    virtual std::optional<OwnerLapScope> lap_scope(kui::App& app) const = 0;
    // One update of the view: `visit` sees each listed trace with its position in the list.
    // With `laps_changed` the view then reacts to the new laps and may hand back a follow-up.
    virtual TraceUpdate update_traces(
        std::span<const std::size_t> trace_indices,
        const std::function<void(std::size_t, ChannelTrace&, kui::App&)>& visit, bool laps_changed,
        kui::App& app) = 0;
    // Whether the traces draw the lap selection; nothing once the view is gone.
    virtual std::optional<bool> follows_selection(kui::App& app) const = 0;
    // False when there is no trace at the index or the view is gone.
    virtual bool visit_trace(std::size_t trace_index,
                             const std::function<void(ChannelTrace&, kui::App&)>& visit,
                             kui::App& app) = 0;
    virtual bool gone() const = 0;
};

using ChannelOwnerHandle = std::shared_ptr<ChannelOwner>;

// The owners of the app, by entity identity.
struct ChannelOwnerRegistry {
    std::map<kui::EntityId, ChannelOwnerHandle> owners;
    // Hands every trace of a newly registered owner the mark of the page it lies on; set by the
    // pages, so that the model need not know them.
    std::function<void(kui::EntityId, kui::App&)> assign_page_gate = {};
};

inline constexpr std::size_t kMostChannelOwners = 64;

ChannelOwnerRegistry& channel_owner_registry(kui::App& app);
// A view registers once: a second registration of the same view keeps the first owner and
// returns false. A new owner's traces take their page's mark once the current update is over.
bool register_channel_owner(kui::App& app, ChannelOwnerHandle owner);
// Drops the owner of the view (the release of the view does it).
void forget_channel_owner(kui::App& app, kui::EntityId view);
// The same for the owner of `view`, whose entry leaves the registry when the view is released.
template <class View>
void register_channel_owner(kui::App& app, const kui::Entity<View>& view,
                            ChannelOwnerHandle owner) {
    if (!register_channel_owner(app, std::move(owner)))
        return;
    app.update(view, [](View&, kui::Context<View>& cx) {
        cx.on_release([id = cx.entity_id()](View&, kui::App& a) { forget_channel_owner(a, id); });
    });
}
// The live owners in registry order (owners whose view is gone are dropped here); refused with
// limit_exceeded past 64 owners, and empty while nothing was ever registered.
std::expected<std::vector<ChannelOwnerHandle>, application::ApplicationError>
collect_channel_owners(kui::App& app);

}  // namespace kelvanor::desk::traces
