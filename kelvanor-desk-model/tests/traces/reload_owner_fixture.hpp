#pragma once
// A channel owner of a test: a list of traces with a lap scope the test sets, that can be made
// gone, and that counts the follow-ups it hands back after new laps.

#include <vector>

#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk-model/traces/reload/channel_owner.hpp"

namespace kelvanor::desk::traces::test {

class FakeOwner final : public ChannelOwner {
  public:
    explicit FakeOwner(kui::EntityId id, OwnerLapScope scope = OwnerLapScope::Selected)
        : id(id), scope(scope) {}

    kui::EntityId entity() const override { return id; }
    std::optional<OwnerLapScope> lap_scope(kui::App&) const override {
        return is_gone ? std::nullopt : std::optional(scope);
    }
    TraceUpdate update_traces(
        std::span<const std::size_t> indices,
        const std::function<void(std::size_t, ChannelTrace&, kui::App&)>& visit, bool laps_changed,
        kui::App& app) override {
        if (is_gone)
            return {};
        bool all_found = true;
        for (std::size_t k = 0; k < indices.size(); ++k) {
            if (indices[k] >= traces.size()) {
                all_found = false;
                continue;
            }
            visit(k, traces[indices[k]], app);
        }
        TraceUpdate update{.all_found = all_found};
        if (laps_changed && follow_up_log)
            update.follow_up = [log = follow_up_log, me = id](kui::App&) { log->push_back(me); };
        return update;
    }
    std::optional<bool> follows_selection(kui::App&) const override {
        return is_gone ? std::nullopt : std::optional(scope == OwnerLapScope::Selected);
    }
    bool visit_trace(std::size_t index, const std::function<void(ChannelTrace&, kui::App&)>& visit,
                     kui::App& app) override {
        if (is_gone || index >= traces.size())
            return false;
        visit(traces[index], app);
        return true;
    }
    bool gone() const override { return is_gone; }

    kui::EntityId id;
    OwnerLapScope scope;
    bool is_gone = false;
    std::vector<ChannelTrace> traces;
    // Where follow-ups record their owner when they run; none are handed back without it.
    std::shared_ptr<std::vector<kui::EntityId>> follow_up_log;
};

}  // namespace kelvanor::desk::traces::test
