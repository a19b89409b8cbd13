/*
 * Evaluates a script definition over a telemetry file and returns one optional value per sample,
 * along with the parsed declaration and the input bindings used. Control runs through a chain of
 * checks, from source size and declaration to channel admission and input binding, and the first
 * failure ends it with an application error. Parsing and replay draw on the same deadline, so time
 * spent early shortens what the script gets. The replay's output, kept by distinct time, is then
 * spread back over the file's samples.
 */
#include "kelvanor-analysis-core/scripts/math_definition.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <span>

#include "kelvanor-analysis-core/scripts/isolated_replay.hpp"
#include "kelvanor-analysis-core/scripts/script_error_refusal.hpp"
#include "kelvanor-analysis-core/scripts/script_input_overrides.hpp"
#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::analysis {
namespace {

namespace ts = telemetry::scripting;
using application::ApplicationError;
using application::Json;

ApplicationError invalid(const std::string& message) {
    return ApplicationError::make(application::ErrorCode::invalid_arguments, message);
}

// Adds up module and main source sizes, stopping at the largest value instead of wrapping. A
// wrapped sum would look small and slip under the size limit.
std::uint64_t source_bytes(const MathDefinition& definition) {
    const std::uint64_t modules = definition.modules.total_source_len();
    return modules > std::numeric_limits<std::uint64_t>::max() - definition.source.size()
               ? std::numeric_limits<std::uint64_t>::max()
               : modules + definition.source.size();
}

// Runs before parsing, so an oversized source is never parsed. A size equal to the limit is still
// accepted.
std::expected<void, ApplicationError> check_sizes(const MathDefinition& definition,
                                                  const AnalysisLimits& limits) {
    if (source_bytes(definition) > limits.max_script_source_bytes ||
        definition.overrides.size() > limits.max_script_inputs) {
        return std::unexpected(invalid(
            "Scripts are limited to " + std::to_string(limits.max_script_source_bytes / 1024) +
            " KiB of source including required modules and " +
            std::to_string(limits.max_script_inputs) + " input bindings."));
    }
    return {};
}

// Each phrase includes its article, so that the message reads "is a math script, not an events
// script".
std::string kind_words(ts::ScriptKind kind) {
    switch (kind) {
        case ts::ScriptKind::Math:
            return "a math";
        case ts::ScriptKind::Events:
            return "an events";
        case ts::ScriptKind::Aggregation:
            break;
    }
    return "an aggregation";
}

// The override limit was checked earlier; this one covers the inputs that the script itself
// declares, a number known once it is parsed.
std::expected<void, ApplicationError> check_declaration(const ts::ScriptMeta& declaration,
                                                        const std::string& label,
                                                        ts::ScriptKind expected,
                                                        const AnalysisLimits& limits) {
    if (declaration.kind != expected) {
        return std::unexpected(invalid(label + " is " + kind_words(declaration.kind) +
                                       " script, not " + kind_words(expected) + " script."));
    }
    if (declaration.inputs.size() > limits.max_script_inputs) {
        return std::unexpected(invalid(label + " declares more than " +
                                       std::to_string(limits.max_script_inputs) + " inputs."));
    }
    return {};
}

// Hex digest of the main source text, used in the replay's session key. The text of the modules is
// not part of it.
std::string source_identity(const std::string& source) {
    return telemetry::to_hex(telemetry::sha256(
        std::span(reinterpret_cast<const std::uint8_t*>(source.data()), source.size())));
}

// A channel knows its script by the file's own name, without the folders it lies in.
std::optional<std::string> file_name_of(const std::optional<std::string>& path) {
    if (!path) {
        return std::nullopt;
    }
    std::string name = std::filesystem::path(*path).filename().string();
    // A path that ends in a separator has no file name, and is treated like a missing path.
    if (name.empty()) {
        return std::nullopt;
    }
    return name;
}

// The run's output at each sample, found at the sample's time: the run keeps
// one output per distinct time, so rows that share a time share its value. A
// gap, an unwritten sample and a value that is not finite are all missing.
std::vector<std::optional<double>> output_values(const ts::OutingRunOutput& output,
                                                 std::span<const double> times,
                                                 std::uint64_t samples) {
    std::vector<std::optional<double>> values(samples);
    const std::span<const double> output_times = output.sample_times.span();
    // Slots are read no further than the shorter of the two lists, so a time without a slot is
    // ignored.
    const std::size_t slots = std::min(output_times.size(), output.slots.size());
    std::size_t slot = 0;
    for (std::size_t row = 0; row < values.size() && row < times.size(); ++row) {
        // Both time lists must ascend, since the slot index never moves back. With output times 1,
        // 2 and sample times 1, 1, 2, the slot stays at 0 for the first two rows and moves to 1
        // for the third. A sample time of 1.5 would move it to 1 but find no equal time, and stay
        // empty.
        while (slot < slots && output_times[slot] < times[row]) {
            ++slot;
        }
        // No output is left for this row or the later ones, which keep their empty values.
        if (slot == slots) {
            break;
        }
        const auto value =
            output_times[slot] == times[row] ? output.slots.value(slot) : std::nullopt;
        if (value && std::isfinite(*value)) {
            values[row] = *value;
        }
    }
    return values;
}

}  // namespace

// The deadline has to be an instant of the execution clock. The order of steps matters: the
// declaration is needed for admission and for binding, and the arguments have to exist before the
// inputs can be reported or the script built.
std::expected<MathEvaluation, ApplicationError> evaluate_math_definition(
    const ScriptRequestContext& context, const telemetry::TelemetryFile& file,
    const ts::ExecutionLaps& laps, const MathDefinition& definition, ts::ScriptKind expected,
    const AnalysisLimits& limits, telemetry::ExecutionInstant deadline) {
    if (auto sizes = check_sizes(definition, limits); !sizes) {
        return std::unexpected(std::move(sizes.error()));
    }
    auto declaration = ts::parse_script_meta_cached(definition.source, definition.modules,
                                                    execution_allowance(limits, deadline));
    if (!declaration) {
        return std::unexpected(declaration_refusal(declaration.error()));
    }
    // Messages name the script by its path if it has one, otherwise by its declared name.
    const std::string label = definition.path.value_or((*declaration)->name);
    if (auto checked = check_declaration(**declaration, label, expected, limits); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    // Without a source in the context there is no projection to compare with, so admission is
    // skipped.
    if (context.source != nullptr) {
        if (auto prepared =
                admit_script_projection(*context.source, **declaration, definition.overrides);
            !prepared) {
            return std::unexpected(std::move(prepared.error()));
        }
    }
    const ts::FileOutingView outing(file);
    auto arguments = apply_input_overrides(**declaration, definition.overrides, outing);
    if (!arguments) {
        return std::unexpected(std::move(arguments.error()));
    }
    Json inputs = channel_input_bindings(**declaration, *arguments, outing,
                                         laps.reference.reference_lap.has_value());
    // Stopping here lets the caller see which inputs need a binding: the refusal carries all the
    // input records, not just the unresolved ones.
    if (required_input_unavailable(inputs)) {
        ApplicationError error =
            invalid(label + " has unresolved required inputs. " + context.hint);
        error.details["status"] = "requires_configuration";
        error.details["inputs"] = inputs;
        return std::unexpected(std::move(error));
    }
    ts::ScriptedMathChannel script =
        ts::ScriptedMathChannel::from_declaration(**declaration, definition.source,
                                                  file_name_of(definition.path))
            .with_modules(definition.modules);
    // The arguments are moved from here on; the bindings above had to be built from them first.
    script.args = std::make_shared<const ts::ScriptArgs>(std::move(*arguments));
    script = script.with_settings(**declaration, definition.settings);
    const std::uint64_t samples = file.sample_count();
    auto outcome = replay_isolated_script(
        {.script = script,
         .session_key = context.system + ":" + source_identity(definition.source),
         .outing = outing,
         .confirmed = samples,
         .laps = laps,
         .limits = limits,
         .deadline = deadline});
    if (!outcome) {
        // Replay failures take the same conversion as parse failures, with the label put in front
        // to show which script failed.
        ApplicationError error = declaration_refusal(outcome.error());
        error.message = label + ": " + error.message;
        return std::unexpected(std::move(error));
    }
    return MathEvaluation{.values = output_values(*outcome->output, outing.times(), samples),
                          .declaration = std::move(*declaration),
                          .inputs = std::move(inputs)};
}

// Maps each module path to the hex digest of its source. A module with a null source still gets an
// entry, hashed as empty text.
std::map<std::string, std::string> module_source_hashes(
    const script_modules::ScriptModules& modules) {
    std::map<std::string, std::string> hashes;
    for (const auto& [path, source] : modules.sources()) {
        hashes.emplace(path,
                       telemetry::to_hex(telemetry::sha256(source != nullptr ? *source : "")));
    }
    return hashes;
}

}  // namespace kelvanor::analysis
