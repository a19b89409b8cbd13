#pragma once

// What a script preview offers before a run: one control per declared input,
// with the channels a channel input may be bound to, and the laps to pick.

#include <vector>

#include "kelvanor-analysis-core/analysis_limits.hpp"
#include "kelvanor-analysis-core/source_view.hpp"
#include "kelvanor-application/json.hpp"
#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::analysis {

struct ChannelChoice {
    application::Json binding;
    std::string label;
    telemetry::CanonicalUnit family = telemetry::CanonicalUnit::None;
};

// A recorded channel a preview may offer, with its unit kind.
struct CatalogChannel {
    telemetry::ChannelName name;
    telemetry::CanonicalUnit kind = telemetry::CanonicalUnit::None;
};

// The recorded channels of a held source: for a callback projection the
// original catalog, which names every channel of the recording and not only
// those transferred for the run; else the outing's own channels in file order.
std::vector<CatalogChannel> snapshot_channel_catalog(
    const SourceView& view, const telemetry::scripting::OutingView& outing);

// The predefined channels the outing can give, in their fixed order, then
// the source's recorded channels in catalog order, each labelled with its
// unit symbol.
std::vector<ChannelChoice> channel_choice_catalog(const telemetry::scripting::OutingView& outing,
                                                  const SourceView& view);

// {name, kind "channel", description, unit, optional, automatic, choices,
// choices_truncated} or {name, kind "number", description, default, min,
// max, unit, canonical_unit, setting, required}.
application::Json write_input_control(const telemetry::scripting::ScriptInputDecl& input,
                                      const std::vector<ChannelChoice>& catalog,
                                      const AnalysisLimits& limits);

// The first `max_available_laps` laps of the view, its open lap last:
// {id, index, start_time, end_time, complete, reference_eligible}.
application::Json available_laps(const SourceView& view, const AnalysisLimits& limits);

}  // namespace kelvanor::analysis
