/*
 * Runs an aggregation script over generated sample ranges and records what goes wrong. The
 * declaration is parsed first, because its inputs decide both the channels fed beside the samples
 * and the default settings the script is loaded with. Each range then goes through evaluate_range
 * in one call, and one range is picked for a split test that drives start_range, push_samples and
 * finish_range step by step. Findings gather in the run's result, and the caller derives validity
 * from the errors there.
 */
#include <algorithm>
#include <cmath>

#include "scripting/validation/synthetic_fixture.hpp"
#include "scripting/validation/validation_run.hpp"
#include "telemetry-lib/aggregation/window_samples.hpp"
#include "telemetry-lib/scripting/aggregation/aggregation_script.hpp"

namespace kelvanor::telemetry::scripting::validation_detail {
namespace {

// `label` ends up inside diagnostics, as in "(for 200 samples)". `channels` may cover more time
// than `samples`: the clipped range keeps its channels at full length.
struct SyntheticRange {
    std::string label;
    std::vector<TimedSample> samples;
    ChannelSamples channels;
};

// Pairs by index, so `values` must be at least as long as `times`. A missing value stays in place
// as a sample without a number.
std::vector<TimedSample> timed(const std::vector<double>& times,
                               const std::vector<std::optional<double>>& values) {
    std::vector<TimedSample> out(times.size());
    for (std::size_t i = 0; i < times.size(); ++i)
        out[i] = {times[i], values[i]};
    return out;
}

// Each non-zero size gives two ranges, the clipped one before the full one, and two fixed ranges
// follow. Sizes 10 and 200 thus give six ranges; an empty size list still gives two.
std::vector<SyntheticRange> synthetic_ranges(const ScriptMeta& meta,
                                             const std::vector<std::size_t>& sizes) {
    std::vector<SyntheticRange> ranges;
    for (std::size_t n : sizes) {
        std::vector<double> times = fixture_times(n);
        std::vector<TimedSample> samples = timed(times, wave_values(times, {10.0, 0.8, 1.0}));
        ChannelSamples channels;
        // Counts channel inputs only, so a number input between two channels does not shift their
        // waves.
        std::size_t k = 0;
        for (const ScriptInputDecl& input : meta.inputs) {
            if (input.is_channel())
                channels[input.name] = timed(times, wave_values(times, channel_wave(k++, 2)));
        }
        // Size 0 yields no samples, and back() below needs at least one.
        if (samples.empty())
            continue;
        // Fixture times start at 0, so the last time is also the length. Four samples end at 0.08,
        // which makes the window 0.024 to 0.056.
        double end = samples.back().time;
        std::string size = std::to_string(n);
        // The clipped range has to be built first, since the next push moves `samples` and
        // `channels` away.
        ranges.push_back({size + " samples, clipped range",
                          window_samples(samples, 0.3 * end, 0.7 * end), channels});
        ranges.push_back({size + " samples", std::move(samples), std::move(channels)});
    }
    ranges.push_back({"a single sample", {{1.0, 4.0}}, {}});
    // Empty here means two samples without a value, not zero samples.
    ranges.push_back({"an empty range", {{0.0, std::nullopt}, {1.0, std::nullopt}}, {}});
    return ranges;
}

// Two missing values agree, one missing value does not. The scale is at least 1, so small numbers
// may differ by 1e-9 and numbers near 2000000 by about 0.002. A NaN agrees with nothing, not even
// another NaN.
bool agree(const std::optional<double>& a, const std::optional<double>& b) {
    if (!a || !b)
        return !a && !b;
    double scale = std::max({1.0, std::fabs(*a), std::fabs(*b)});
    return std::fabs(*a - *b) <= 1e-9 * scale;
}

// Feeds the range in two parts and reads the result twice; a script that
// keeps its progress in the state gives the same numbers as in one call.
void split_test(ValidationRun& run, AggregationScript& script, const SyntheticRange& range) {
    std::string where = " (for the " + range.label + " fed in parts)";
    auto fail = [&](const ScriptError& error) { run.error_with_suffix(error, where); };
    // Rounds down: five samples are fed as two and then three. The channels go in whole with both
    // parts.
    std::size_t half = range.samples.size() / 2;
    std::span<const TimedSample> all(range.samples);
    auto part = script.start_range();
    if (!part)
        return fail(part.error());
    if (auto pushed = script.push_samples(*part, all.first(half), range.channels); !pushed)
        return fail(pushed.error());
    auto a = script.finish_range(*part);
    if (!a)
        return fail(a.error());
    // Nothing is pushed between the two readings, so a difference from the first means that
    // reading changed the state.
    auto b = script.finish_range(*part);
    if (!b)
        return fail(b.error());
    // Continues with the state that was already read twice, so the final value also shows whether
    // reading disturbed later progress.
    if (auto pushed = script.push_samples(*part, all.subspan(half), range.channels); !pushed)
        return fail(pushed.error());
    auto c = script.finish_range(*part);
    if (!c)
        return fail(c.error());
    auto d = script.evaluate_range(all, range.channels);
    if (!d)
        return fail(d.error());
    // The first pair covers only the first half and the second pair the whole range, so values are
    // compared within a pair, not across.
    if (agree(a->value, b->value) && agree(c->value, d->value))
        return;
    run.error(ScriptDiagnostic::from_text(
        "callbacks", "result differs when the " + range.label +
                         " are fed in parts or read twice; keep all progress in the state from "
                         "init and do not change it in result"));
}

// The range with the most samples among those with at least two; the later
// one of equal counts.
const SyntheticRange* split_candidate(const std::vector<SyntheticRange>& ranges) {
    // Points into `ranges`, so the vector must outlive the result and stay unchanged. It is null
    // only when no range has two samples, which the fixed empty range rules out for lists from
    // synthetic_ranges.
    const SyntheticRange* best = nullptr;
    for (const SyntheticRange& range : ranges) {
        if (range.samples.size() >= 2 && (!best || range.samples.size() >= best->samples.size()))
            best = &range;
    }
    return best;
}

// The settings a validation runs with: every named setting at its input's
// declared default, as a library with nothing set yet would give it.
ScriptSettings default_settings(const ScriptMeta& meta) {
    // Number inputs without a setting are left out. If two inputs name the same setting, the later
    // default replaces the earlier one.
    ScriptSettings settings;
    for (const ScriptInputDecl& input : meta.inputs) {
        const auto* number = std::get_if<NumberInputDecl>(&input.kind);
        if (number != nullptr && number->setting)
            settings.insert_or_assign(*number->setting,
                                      SettingValue::make(number->default_value, std::nullopt));
    }
    return settings;
}

}  // namespace

void validate_aggregation(ValidationRun& run) {
    const ValidationOptions& options = run.options;
    auto meta = parse_script_meta_cached(run.source, options.modules, options.limits);
    if (!meta) {
        run.error(ScriptDiagnostic::from_error("callbacks", meta.error()));
        return;
    }
    auto script = AggregationScript::load(run.source, options.modules, {}, options.limits,
                                          default_settings(**meta));
    if (!script) {
        run.error(ScriptDiagnostic::from_error("callbacks", script.error()));
        return;
    }
    std::vector<SyntheticRange> ranges = synthetic_ranges(**meta, options.fixture_sizes);
    std::size_t with_value = 0;
    // One failing range does not stop the others, so a script can collect several errors here.
    // Cancellation ends the loop and also skips the split test.
    for (const SyntheticRange& range : ranges) {
        auto done = script->evaluate_range(range.samples, range.channels);
        if (done) {
            with_value += done->value ? 1 : 0;
            continue;
        }
        run.error_with_suffix(done.error(), " (for " + range.label + ")");
        if (done.error().kind == ScriptErrorKind::Cancelled)
            return;
    }
    // Given only without errors, since a failure already accounts for the lack of values.
    if (with_value == 0 && run.result.errors.empty())
        run.warning("callbacks", "result returned nil for every synthetic range");
    if (const SyntheticRange* candidate = split_candidate(ranges))
        split_test(run, *script, *candidate);
}

}  // namespace kelvanor::telemetry::scripting::validation_detail
