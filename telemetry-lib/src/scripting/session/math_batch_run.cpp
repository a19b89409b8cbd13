// The math batch run: a streaming session over an in-memory batch whose
// emissions are placed on the samples their timestamps identify.
#include "telemetry-lib/scripting/session/math_batch_run.hpp"

#include <algorithm>

namespace kelvanor::telemetry::scripting {
namespace {

// Sample times in ascending order with the sample each belongs to; of equal
// times the later sample wins.
struct TimeIndex {
    std::vector<double> times;
    std::vector<std::size_t> samples;

    explicit TimeIndex(const std::vector<std::optional<double>>& given) {
        std::vector<std::pair<double, std::size_t>> pairs;
        for (std::size_t i = 0; i < given.size(); ++i) {
            if (given[i])
                pairs.emplace_back(*given[i], i);
        }
        // Stability matters: samples of equal time stay in input order, which lets the loop below
        // keep the later one by overwriting.
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [time, sample] : pairs) {
            // Times 2, none, 1, 2 sort to (1, sample 2), (2, sample 0), (2, sample 3) and end as
            // times {1, 2} with samples {2, 3}. The times are then strictly ascending, so a lookup
            // has one answer.
            if (!times.empty() && times.back() == time) {
                samples.back() = sample;
                continue;
            }
            times.push_back(time);
            samples.push_back(sample);
        }
    }
};

// One entry per input sample in both vectors. `written` is separate because an emission without a
// value leaves its entry in `values` empty, yet still counts as that sample's one emission.
struct BatchOutput {
    std::vector<std::optional<double>> values;
    std::vector<bool> written;
};

// Drains the session's buffer and files each value under the sample whose time it carries. The
// first bad emission ends the batch, so what was already placed in `output` does not matter then.
std::expected<void, ScriptError> take_math_outputs(ScriptSession& session, const TimeIndex& index,
                                                   BatchOutput& output) {
    ScriptOutputs taken = session.take_outputs();
    if (!taken.events.empty()) {
        return std::unexpected(
            ScriptError::invalid_script("event detector cannot be used as a math channel"));
    }
    for (const EmittedValue& emitted : taken.values) {
        // A batch's times are exact (no file rounded them), so an output
        // names its sample by exactly that sample's time.
        auto found = std::lower_bound(index.times.begin(), index.times.end(), emitted.timestamp);
        if (found == index.times.end() || *found != emitted.timestamp) {
            return std::unexpected(
                ScriptError::invalid_script("math output timestamp must identify an input sample"));
        }
        std::size_t sample = index.samples[static_cast<std::size_t>(found - index.times.begin())];
        // `output` lives across all drains of a run, so a repeat is caught even when the two
        // emissions come from different pushes.
        if (output.written[sample]) {
            return std::unexpected(
                ScriptError::invalid_script("math channel emitted a sample more than once"));
        }
        output.written[sample] = true;
        output.values[sample] = emitted.value;
    }
    return {};
}

// Guards the indexing in the run loop, which reads the times and each column at every sample
// number. A plain number input has no length to check.
std::expected<void, ScriptError> check_inputs(const std::map<std::string, BatchInput>& inputs,
                                              std::size_t times, std::size_t sample_count) {
    if (times != sample_count) {
        return std::unexpected(ScriptError::invalid_script(
            "internal error: " + std::to_string(times) + " timestamps for " +
            std::to_string(sample_count) + " samples"));
    }
    for (const auto& [name, input] : inputs) {
        const auto* column = std::get_if<std::vector<std::optional<double>>>(&input);
        if (column && column->size() != sample_count) {
            return std::unexpected(ScriptError::invalid_script(
                "internal error: input '" + name + "' has " + std::to_string(column->size()) +
                " samples, expected " + std::to_string(sample_count)));
        }
    }
    return {};
}

}  // namespace

std::expected<std::vector<std::optional<double>>, ScriptError> run_math_batch(
    std::string_view source, const script_modules::ScriptModules& modules,
    const std::map<std::string, BatchInput>& inputs,
    std::shared_ptr<const std::vector<std::optional<double>>> times, std::size_t sample_count,
    const ScriptLimits& limits) {
    // Stands in for absent times; the size check then passes only for a batch of zero samples.
    static const std::vector<std::optional<double>> no_times;
    const auto& sample_times = times ? *times : no_times;
    if (auto checked = check_inputs(inputs, sample_times.size(), sample_count); !checked)
        return std::unexpected(checked.error());
    std::map<std::string, double> numbers;
    // Points into `inputs`, so no column is copied; `inputs` must stay unchanged while the run
    // uses these pointers.
    std::vector<std::pair<std::string, const std::vector<std::optional<double>>*>> channels;
    for (const auto& [name, input] : inputs) {
        if (const double* number = std::get_if<double>(&input))
            numbers.emplace(name, *number);
        else
            channels.emplace_back(name, &std::get<std::vector<std::optional<double>>>(input));
    }
    // The declaration is read before a session is opened, so a script of another kind is refused
    // by name without being started.
    auto meta = parse_script_meta_cached(source, modules, kDeclarationLimits);
    if (!meta)
        return std::unexpected(meta.error());
    if ((*meta)->kind != ScriptKind::Math) {
        return std::unexpected(
            ScriptError::invalid_script("a " + std::string(script_kind_name((*meta)->kind)) +
                                        " script cannot be used as a math channel"));
    }
    auto session = ScriptSession::open(source, modules, numbers, "math", limits);
    if (!session)
        return std::unexpected(session.error());
    // Built from all sample times up front, so an emission can name an earlier sample than the one
    // just pushed.
    TimeIndex index(sample_times);
    BatchOutput output{std::vector<std::optional<double>>(sample_count),
                       std::vector<bool>(sample_count)};
    // One sample object serves all rows. Its channel list is filled once in the order of
    // `channels`, which is why the loop can set values by position.
    ScriptSample sample;
    for (const auto& [name, column] : channels)
        sample.channels.emplace_back(name, std::nullopt);
    for (std::size_t i = 0; i < sample_count; ++i) {
        std::expected<void, ScriptError> pushed;
        if (sample_times[i]) {
            sample.time = *sample_times[i];
            for (std::size_t c = 0; c < channels.size(); ++c)
                sample.channels[c].second = (*channels[c].second)[i];
            pushed = (*session)->push_sample(sample);
        } else {
            // A sample without a time is passed as a gap and its channel values are not handed
            // over. It is missing from the index too, so no emission can name it and its result
            // stays empty.
            pushed = (*session)->push_gap(std::nullopt, "missing timestamp");
        }
        if (!pushed)
            return std::unexpected(pushed.error());
        // Draining after each push keeps the session's buffer from growing with the batch and
        // stops at the first misplaced emission.
        if (auto taken = take_math_outputs(**session, index, output); !taken)
            return std::unexpected(taken.error());
    }
    if (auto finished = (*session)->finish(); !finished)
        return std::unexpected(finished.error());
    // Finishing can run script code that emits once more, so the buffer is drained a last time.
    if (auto taken = take_math_outputs(**session, index, output); !taken)
        return std::unexpected(taken.error());
    return std::move(output.values);
}

}  // namespace kelvanor::telemetry::scripting
