#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "telemetry-lib/scripting/session/script_session.hpp"

namespace kelvanor::telemetry::scripting {

// A run's computed channels, evaluated on first use per lap and name and kept
// for the run; values that need a reference lap are absent without one.
class ComputedInputStore {
  public:
    virtual ~ComputedInputStore() = default;
    virtual std::expected<const Column*, ScriptError> values(std::uint64_t lap_key,
                                                             std::string_view name,
                                                             std::size_t row_count) = 0;
};

// What the lookup needs of the sample being pushed.
struct PredefinedContext {
    std::optional<double> distance;
    double time = 0.0;
    std::uint64_t row = 0;
    double lap_first_row = 0.0;  // fractional row indices of the sample's lap
    double lap_last_row = 0.0;
    std::uint64_t lap_key = 0;
};

// `sample.predefined` on an outing: recorded channels at a sample's row,
// computed channels by the sample's position within its lap. Nothing is read
// for a name the script never asks for. Lives for one pass over the outing.
class OutingPredefinedLookup {
  public:
    OutingPredefinedLookup(const OutingView& outing, ComputedInputStore* store);

    std::expected<std::optional<double>, std::string> lookup(const PredefinedContext& sample,
                                                             std::string_view name);

  private:
    std::optional<double> mandatory_value(const PredefinedContext& sample, MandatoryChannel role);
    std::expected<std::optional<double>, std::string> computed_value(
        const PredefinedContext& sample, std::string_view name);

    const OutingView& outing_;
    ComputedInputStore* store_;
    MandatoryChannelNames names_;
    std::map<MandatoryChannel, Column> recorded_;  // read on first use
};

// The lookup of the pass under way, or none between passes.
using PredefinedLookupSlot = std::shared_ptr<OutingPredefinedLookup*>;

// One sample's `sample.predefined`: the run's lookup at that sample's row and
// lap. A script may keep the sample; read in a later callback, or a later
// pass, it still gives that sample's values.
class SamplePredefined final : public PredefinedSource {
  public:
    SamplePredefined(PredefinedLookupSlot slot, const PredefinedContext& context)
        : slot_(std::move(slot)), context_(context) {}

    std::optional<double> value(std::string_view name) override;
    std::expected<std::optional<double>, std::string> lookup(std::string_view name) override;

  private:
    PredefinedLookupSlot slot_;
    PredefinedContext context_;
};

// Position of a row within its lap: rows before the lap read its first
// value, rows after it the position just past its end.
std::uint64_t position_in_lap(std::uint64_t row, double first_row, double last_row);

}  // namespace kelvanor::telemetry::scripting
