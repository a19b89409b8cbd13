#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "telemetry-lib/scripting/script_error.hpp"

namespace kelvanor::telemetry::scripting {

// Bytes charged per element of a calculated series (a value with its
// presence).
inline constexpr std::uint64_t kCalculatedSampleBytes = 16;

// The series a run computes per lap and channel name (inputs measured
// against a reference lap, computed predefined channels), kept while the run
// stays in that lap. An optional byte budget is shared with the run's other
// storage; without one the cache is unlimited.
class CalculatedInputCache {
  public:
    using Budget = std::shared_ptr<std::uint64_t>;
    // Computes a series; nothing when the channel is not there (kept as an
    // empty series).
    using Compute = std::function<std::expected<std::optional<Column>, ScriptError>()>;

    explicit CalculatedInputCache(Budget budget = nullptr) : budget_(std::move(budget)) {}

    void set_budget(Budget budget) { budget_ = std::move(budget); }
    const Budget& budget() const { return budget_; }

    // The cached series of (lap, name), else the computed one, charged its
    // capacity once. Refused with the calculated input storage limit when
    // `expected_count` elements, or the computed series, do not fit; the
    // earlier entries stay.
    std::expected<const Column*, ScriptError> get_or_compute(std::uint64_t lap,
                                                             std::string_view name,
                                                             std::size_t expected_count,
                                                             const Compute& compute);

    // Drops the series of every lap but `lap`, giving their bytes back.
    void evict_other_laps(std::uint64_t lap);

    // Drops every series, giving their bytes back.
    void clear();

    std::size_t size() const { return entries_.size(); }

  private:
    void give_back(const Column& series);

    std::map<std::pair<std::uint64_t, std::string>, Column> entries_;
    Budget budget_;
};

}  // namespace kelvanor::telemetry::scripting
