/*
 * Gathers the laps a detector runs over and, when its script reads the reference lap, that lap
 * with the offsets to line it up. The reference is captured once and then passed to each run's
 * gathering, so runs built from one capture share the same axis and reference. The values that
 * influenced the alignment are also returned as plain numbers, which can be compared with those of
 * an earlier result.
 */
#include "kelvanor-desk/events/detector_run_laps.hpp"

#include <algorithm>

#include "kelvanor-desk-model/lap_data/lap_axis_offset.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"

namespace kelvanor::desk {

namespace {

const SelectedLaps* selection(const kui::App& app) {
    const auto* global = app.try_global<SelectedLapsEntity>();
    return global ? &global->entity.read(app) : nullptr;
}

// A lap that is not selected is drawn without an offset.
double offset_of(const SelectedLaps& laps, kui::EntityId lap, telemetry::LapAxis axis) {
    const SelectedLapEntry* entry = laps.find(lap);
    return entry ? lap_axis_offset(axis, entry->time_offset_seconds, entry->distance_offset_meters)
                 : 0.0;
}

}  // namespace

// The axis is filled in even when no reference is selected or its data is not there; only the lap
// and identity are then left unset.
DetectorReference capture_detector_reference(const kui::App& app) {
    DetectorReference captured;
    if (const auto* cursor = app.try_global<CursorEntity>())
        captured.axis = lap_axis_of(cursor->entity.read(app).axis);
    const SelectedLaps* laps = selection(app);
    if (!laps || !laps->reference)
        return captured;
    const auto data = lap_data(app, *laps->reference);
    if (!data)
        return captured;
    captured.lap = data->share();
    captured.identity = laps->reference->id();
    return captured;
}

// Through its declared inputs (a channel measured against the reference bound to one, or an
// input whose default is such a channel), or by naming such a channel in its source.
bool detector_reads_reference_lap(const PreparedDetector& detector) {
    const telemetry::scripting::ScriptedMathChannel& script = detector.script;
    for (const auto& [input, binding] : *script.args)
        if (const auto* channel = binding.channel(); channel && channel->uses_reference())
            return true;
    // A default counts only while no channel is bound to its input. With a default that needs the
    // reference, an input that is unbound, or bound to something other than a channel, answers
    // true; one bound to an ordinary channel does not.
    for (const auto& [input, context] : *script.input_context) {
        if (!context.default_needs_reference)
            continue;
        const auto bound = script.args->find(input);
        if (bound == script.args->end() || !bound->second.channel())
            return true;
    }
    return script.source_mentions_reference_lap();
}

bool any_detector_reads_reference_lap(const PreparedDetectors& prepared) {
    // Detectors not yet prepared, and empty entries among them, count as not reading the
    // reference.
    return prepared && std::any_of(prepared->begin(), prepared->end(), [](const auto& entry) {
               return entry && detector_reads_reference_lap(*entry);
           });
}

DetectorRunLaps detector_run_laps(const kui::App& app,
                                  const std::vector<kui::Entity<RevisionedLap>>& outing_laps,
                                  const PreparedDetector& detector,
                                  const DetectorReference& reference) {
    DetectorRunLaps run;
    run.laps.axis = reference.axis;
    for (const auto& lap : outing_laps)
        run.laps.laps.push_back(lap_snapshot(app, lap));
    // A detector that ignores the reference leaves here with no lap inputs, so moving a lap or
    // picking another reference does not make its inputs differ.
    if (!reference.lap || !detector_reads_reference_lap(detector))
        return run;
    run.laps.reference.reference_lap = reference.lap;
    const SelectedLaps* laps = selection(app);
    if (laps)
        run.shift = offset_of(*laps, reference.identity, reference.axis);
    for (const auto& lap : outing_laps) {
        // Each offset is the reference's shift minus the lap's own. With the reference drawn at
        // 2.0 and a lap at 0.5, that lap gets 1.5; an unselected lap counts as 0.0 and gets 2.0.
        // Offsets follow the order of the outing laps.
        const double own = laps ? offset_of(*laps, lap.id(), reference.axis) : 0.0;
        run.laps.reference.offsets.push_back(run.shift - own);
    }
    // The reference's identity leads the inputs: a selection replaced whole with another
    // reference says only that it was replaced.
    run.lap_inputs.push_back(static_cast<double>(reference.identity));
    // For identity 7 and offsets 1.5 and 2.0 the inputs are 7, 1.5, 2.0.
    run.lap_inputs.insert(run.lap_inputs.end(), run.laps.reference.offsets.begin(),
                          run.laps.reference.offsets.end());
    return run;
}

}  // namespace kelvanor::desk
