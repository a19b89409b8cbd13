/*
 * Decides whether a library file is a module or a script with a declaration, and validates it
 * accordingly. For a script it compiles the source, reads the declaration, fills the summary and
 * passes one shared ValidationRun to the aggregation checks or to the math and events checks. The
 * latter build inputs for each fixture size and run the script on them, as one batch for math and
 * sample by sample for events. Once the checks are done, the collected errors decide whether the
 * script is valid.
 */
#include "telemetry-lib/scripting/validation/script_validation.hpp"

#include <algorithm>
#include <map>

#include "kelvanor-script-modules/module_paths.hpp"
#include "scripting/validation/synthetic_fixture.hpp"
#include "scripting/validation/validation_run.hpp"
#include "telemetry-lib/scripting/session/math_batch_run.hpp"
#include "telemetry-lib/scripting/session/script_session.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::telemetry::scripting {
namespace validation_detail {
namespace {

// Puts the run's flag into the thread's slot and restores the previous one.
class CancelSlot {
  public:
    // Installs the new flag and keeps the old one in a single step.
    explicit CancelSlot(CancelFlag flag) : previous_(swap_thread_cancel_flag(std::move(flag))) {}
    // Runs on each way out of the scope, so the early returns of validate_script restore the flag
    // too. Copying is deleted because a copy's destructor would restore it a second time.
    ~CancelSlot() { swap_thread_cancel_flag(previous_); }
    CancelSlot(const CancelSlot&) = delete;
    CancelSlot& operator=(const CancelSlot&) = delete;

  private:
    CancelFlag previous_;
};

// Each channel has as many values as there are times, so one index means the same instant in all
// of them.
struct FixtureInputs {
    std::vector<double> times;
    std::map<std::string, std::vector<std::optional<double>>> channels;  // name order
    std::map<std::string, double> numbers;
};

FixtureInputs fixture_inputs(const ScriptMeta& meta, std::size_t n) {
    FixtureInputs inputs;
    inputs.times = fixture_times(n);
    std::size_t k = 0;
    // An input that is not a channel is taken to be a number and gets its declared default. `k`
    // advances on channels only: the first has amplitude 1 and frequency 0.5, the second 10 and
    // 0.8.
    for (const ScriptInputDecl& input : meta.inputs) {
        if (input.is_channel())
            inputs.channels[input.name] = wave_values(inputs.times, channel_wave(k++, 0));
        else
            inputs.numbers[input.name] = input.number()->default_value;
    }
    return inputs;
}

// The result tells whether at least one value was emitted. False is not a failure; the caller
// turns it into a warning.
std::expected<bool, ScriptError> run_math_fixture(ValidationRun& run, const FixtureInputs& inputs,
                                                  std::size_t n) {
    // Channels and numbers share one map keyed by input name, so names must differ across both
    // groups.
    std::map<std::string, BatchInput> batch;
    for (const auto& [name, values] : inputs.channels)
        batch[name] = values;
    for (const auto& [name, value] : inputs.numbers)
        batch[name] = value;
    // The batch takes times in the same optional form as values, though no time is missing here.
    auto times = std::make_shared<const std::vector<std::optional<double>>>(inputs.times.begin(),
                                                                            inputs.times.end());
    auto values =
        run_math_batch(run.source, run.options.modules, batch, times, n, run.options.limits);
    if (!values)
        return std::unexpected(values.error());
    return std::any_of(values->begin(), values->end(), [](const auto& v) { return v.has_value(); });
}

// Feeds the samples in time order with a gap and a lap change at the middle. For n = 5, samples 0
// and 1 are lap 1, the gap comes at the time of sample 2, and samples 2 to 4 are lap 2. The first
// failure ends the fixture.
std::expected<void, ScriptError> run_events_fixture(ValidationRun& run, const FixtureInputs& inputs,
                                                    std::size_t n) {
    auto session = ScriptSession::open(run.source, run.options.modules, inputs.numbers,
                                       "validation", run.options.limits);
    if (!session)
        return std::unexpected(session.error());
    ScriptSession& s = **session;
    std::size_t half = n / 2;
    for (std::size_t i = 0; i < n; ++i) {
        // For n = 1 the half is 0, so the gap comes before the only sample, which is then lap 2.
        if (i == half) {
            if (auto gap = s.push_gap(inputs.times[i], "synthetic gap"); !gap)
                return gap;
            // Outputs are taken and dropped, here and after each sample; only failures matter to
            // this check.
            s.take_outputs();
        }
        ScriptSample sample;
        sample.time = inputs.times[i];
        sample.lap = i < half ? 1u : 2u;
        for (const auto& [name, values] : inputs.channels)
            sample.channels.emplace_back(name, values[i]);
        if (auto pushed = s.push_sample(sample); !pushed)
            return pushed;
        s.take_outputs();
    }
    // A failure while finishing counts as a failure of the fixture.
    return s.finish();
}

}  // namespace

void validate_math_or_events(ValidationRun& run, const ScriptMeta& meta) {
    std::string unit = meta.unit;
    if (utf8::is_blank(unit))
        run.warning("meta", "script declares no unit");
    else if (ConcreteUnit::parse(unit).kind() == CanonicalUnit::Custom)
        run.warning("meta", "unit '" + unit +
                                "' is not a known unit; values will not be convertible (treated "
                                "as custom)");
    for (std::size_t n : run.options.fixture_sizes) {
        // Catches cancellation between fixtures. During a fixture it arrives as a Cancelled error
        // instead, which ends the loop below.
        if (run.cancelled()) {
            run.error(ScriptDiagnostic::from_error("callbacks", ScriptError::cancelled()));
            return;
        }
        FixtureInputs inputs = fixture_inputs(meta, n);
        // Starts out as success, so a math run without values leads to a warning and not to an
        // error.
        std::expected<void, ScriptError> outcome;
        if (meta.kind == ScriptKind::Math) {
            auto emitted = run_math_fixture(run, inputs, n);
            if (!emitted)
                outcome = std::unexpected(emitted.error());
            else if (!*emitted)
                run.warning("callbacks", "No values emitted for the " + std::to_string(n) +
                                             " sample fixture (valid for conditional or delayed "
                                             "output)");
        } else {
            outcome = run_events_fixture(run, inputs, n);
        }
        // Other failures let the loop go on to the next size, so the suffix is needed to tell the
        // reports apart.
        if (!outcome) {
            run.error_with_suffix(outcome.error(), " (at " + std::to_string(n) + " samples)");
            if (outcome.error().kind == ScriptErrorKind::Cancelled)
                return;
        }
    }
}

}  // namespace validation_detail

ScriptValidation validate_script(std::string_view library_path, std::string_view source,
                                 CancelFlag cancel, const ValidationOptions& options) {
    // Set before any script work, so that module validation is covered as well.
    validation_detail::CancelSlot slot(cancel);
    // The prefix alone settles this case, before the source is compiled.
    if (script_modules::starts_with_lib_prefix(library_path))
        return validate_module(library_path, source, options);
    auto compiled = compile_script(source);
    // A file without the prefix can still turn out to be a module, but that is only looked into
    // once it compiles. Otherwise the compile error is reported below.
    if (compiled) {
        LibraryFileKind kind = read_declaration_or_module(library_path, source, options.modules);
        if (kind.kind == LibraryFileKind::Kind::Module ||
            kind.kind == LibraryFileKind::Kind::ModuleFailed)
            return validate_module(library_path, source, options);
    }
    // The run refers to `source`, `options` and `cancel` without owning them, so it must not
    // outlive this call.
    validation_detail::ValidationRun run{source, options, cancel, {}};
    ScriptValidation& result = run.result;
    if (!compiled) {
        run.error(ScriptDiagnostic::from_error("compile", compiled.error()));
        result.valid = false;
        return result;
    }
    // The declaration is read under its own limits; the callback checks use those from `options`.
    auto meta = parse_script_meta_cached(source, options.modules, kDeclarationLimits);
    if (!meta) {
        run.error(ScriptDiagnostic::from_error("meta", meta.error()));
        result.valid = false;
        return result;
    }
    const ScriptMeta& m = **meta;
    // Filled before the callbacks run, so the report has a summary even when they fail.
    result.summary = DeclarationSummary{
        m.name, m.description, m.unit, m.inputs, m.kind, ConcreteUnit::parse(m.unit).kind()};
    if (utf8::is_blank(m.description))
        run.warning("meta", "script declares no description");
    if (m.kind == ScriptKind::Aggregation)
        validation_detail::validate_aggregation(run);
    else
        validation_detail::validate_math_or_events(run, m);
    // Warnings do not make a script invalid.
    result.valid = result.errors.empty();
    result.module = false;
    return result;
}

}  // namespace kelvanor::telemetry::scripting
