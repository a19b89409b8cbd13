#pragma once
// A trace hands its reload on with its key unchanged; its current result goes along only when
// the trace keeps showing it until the new one is ready, so a trace that does not keep it lets
// the old result go as soon as nothing else draws it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kelvanor::desk {

struct TraceReloadKey {
    std::uint64_t lap = 0;
    std::optional<std::uint64_t> second_lap{};
    std::vector<std::uint64_t> values{};
    friend bool operator==(const TraceReloadKey&, const TraceReloadKey&) = default;
};

template <class State, class Result>
State forward_trace_reload(
    const TraceReloadKey& key, bool keep, const std::shared_ptr<const Result>& current,
    const std::function<State(TraceReloadKey, std::shared_ptr<const Result>)>& reload) {
    return reload(key, keep ? current : nullptr);
}

}  // namespace kelvanor::desk
