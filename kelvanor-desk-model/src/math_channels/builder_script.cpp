#include "kelvanor-desk-model/math_channels/builder_script.hpp"

#include <fmt/format.h>

#include "kelvanor-desk-model/math_channels/builder_name.hpp"
#include "telemetry-lib/scripting/calculus/calculus_unit.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::desk {
namespace {

namespace ts = telemetry::scripting;

constexpr std::array<std::string_view, 9> operation_descriptions = {
    "Time-derivative (rate of change)",
    "Cumulative time-integral",
    "Gaussian smoothing (window radius in seconds)",
    "Absolute value",
    "a * factor + offset",
    "a + b",
    "a - b",
    "a * b",
    "a / b"};

constexpr std::array<std::string_view, 3> axis_names = {"time", "distance_traveled",
                                                        "track_distance"};

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

std::optional<ts::Channel> channel_on(const BuilderChannel& choice, const ts::OutingView& view) {
    if (choice.recorded)
        return ts::Channel(*choice.recorded);
    if (choice.predefined)
        return ts::Channel::from_predefined_name(*choice.predefined,
                                                 view.mandatory_channel_names());
    return std::nullopt;
}

// The predefined name the script runtime reads as the chosen channel; none for an unknown one.
std::optional<std::string_view> predefined_name(const BuilderChannel& choice) {
    if (!choice.predefined)
        return std::nullopt;
    for (std::string_view name : predefined_channel_names)
        if (name == *choice.predefined)
            return name;
    return std::nullopt;
}

// The body of an operation on the current samples of its operands; no value where one is missing.
std::string simple_body(std::string_view expression, bool two) {
    return fmt::format(
        "\ton_sample = function(state, sample, emit)\n"
        "\t\tlocal a = sample.channels.a\n"
        "{}"
        "\t\tif a ~= nil{} then\n"
        "\t\t\temit {{ timestamp = sample.time, value = {} }}\n"
        "\t\telse\n"
        "\t\t\temit {{ timestamp = sample.time, value = nil }}\n"
        "\t\tend\n"
        "\tend,\n",
        two ? "\t\tlocal b = sample.channels.b\n" : "", two ? " and b ~= nil" : "", expression);
}

// Gaussian smoothing needs the samples one radius either side of a value: the helpers keep them
// and emit each value once its window is complete.
constexpr std::string_view smoothing_helpers =
    "local function smoothed(state, index, radius)\n"
    "\tlocal centre = state.times[index]\n"
    "\tif not state.values[index] then\n"
    "\t\treturn nil\n"
    "\tend\n"
    "\tlocal sigma = radius / 3\n"
    "\tlocal total, weight = 0, 0\n"
    "\tfor i = state.first, #state.times do\n"
    "\t\tlocal t = state.times[i]\n"
    "\t\tif t > centre + radius then\n"
    "\t\t\tbreak\n"
    "\t\tend\n"
    "\t\tlocal v = state.values[i]\n"
    "\t\tif v and t >= centre - radius then\n"
    "\t\t\tlocal w = math.exp(-0.5 * ((t - centre) / sigma) ^ 2)\n"
    "\t\t\ttotal += w * v\n"
    "\t\t\tweight += w\n"
    "\t\tend\n"
    "\tend\n"
    "\treturn if weight > 0 then total / weight else nil\n"
    "end\n"
    "\n"
    "local function emit_next(state, emit)\n"
    "\tlocal index = state.next\n"
    "\temit { timestamp = state.times[index], value = smoothed(state, index, state.radius) }\n"
    "\tstate.next += 1\n"
    "\tlocal centre = state.times[state.next]\n"
    "\twhile centre and state.times[state.first] < centre - state.radius do\n"
    "\t\tstate.first += 1\n"
    "\tend\n"
    "end\n"
    "\n";

// The callbacks of one operation, indented as members of the returned table.
std::string operation_body(const BuilderForm& form) {
    const std::string_view axis = axis_names[static_cast<std::size_t>(form.axis)];
    switch (form.operation) {
        case BuilderOperation::differentiate:
        case BuilderOperation::integrate: {
            const std::string helper =
                form.operation == BuilderOperation::differentiate
                    ? fmt::format("calculus.derivative(\"{}\")", axis)
                    : fmt::format("calculus.integral(\"{}\", \"{}\")", axis,
                                  form.scope == IntegralScope::lap ? "lap" : "outing");
            return fmt::format(
                "\tinit = function()\n"
                "\t\treturn {{ calculus = {} }}\n"
                "\tend,\n"
                "\ton_sample = function(state, sample, emit)\n"
                "\t\tfor _, value in state.calculus:push(sample, sample.channels.a) do\n"
                "\t\t\temit(value)\n"
                "\t\tend\n"
                "\tend,\n"
                "\ton_end = function(state, context, emit)\n"
                "\t\tfor _, value in state.calculus:flush() do\n"
                "\t\t\temit(value)\n"
                "\t\tend\n"
                "\tend,\n"
                // A rate or a sum never spans a gap: what came before it is finished first.
                "\ton_gap = function(state, gap, emit)\n"
                "\t\tfor _, value in state.calculus:flush() do\n"
                "\t\t\temit(value)\n"
                "\t\tend\n"
                "\tend,\n",
                helper);
        }
        case BuilderOperation::smooth:
            // Each value is emitted once the samples one radius after it have arrived.
            return "\tinit = function(params)\n"
                   "\t\treturn { times = {}, values = {}, first = 1, next = 1,\n"
                   "\t\t         radius = math.max(0.01, params.smoothing) }\n"
                   "\tend,\n"
                   "\ton_sample = function(state, sample, emit)\n"
                   "\t\ttable.insert(state.times, sample.time)\n"
                   "\t\ttable.insert(state.values, sample.channels.a or false)\n"
                   "\t\twhile state.times[state.next] + state.radius < sample.time do\n"
                   "\t\t\temit_next(state, emit)\n"
                   "\t\tend\n"
                   "\tend,\n"
                   "\ton_end = function(state, context, emit)\n"
                   "\t\twhile state.next <= #state.times do\n"
                   "\t\t\temit_next(state, emit)\n"
                   "\t\tend\n"
                   "\tend,\n"
                   // The samples before a gap are smoothed among themselves: none reaches over it.
                   "\ton_gap = function(state, gap, emit)\n"
                   "\t\twhile state.next <= #state.times do\n"
                   "\t\t\temit_next(state, emit)\n"
                   "\t\tend\n"
                   "\t\tstate.times, state.values, state.first, state.next = {}, {}, 1, 1\n"
                   "\tend,\n";
        case BuilderOperation::absolute_value:
            return simple_body("math.abs(a)", false);
        case BuilderOperation::scale_offset:
            return "\tinit = function(params)\n"
                   "\t\treturn { factor = params.factor, offset = params.offset }\n"
                   "\tend,\n" +
                   simple_body("a * state.factor + state.offset", false);
        case BuilderOperation::add:
            return simple_body("a + b", true);
        case BuilderOperation::subtract:
            return simple_body("a - b", true);
        case BuilderOperation::multiply:
            return simple_body("a * b", true);
        case BuilderOperation::divide:
            return simple_body("if b ~= 0 then a / b else nil", true);
    }
    return {};
}

// The unit typed in; left blank for a rate or a sum, the unit that the calculus gives for the
// first operand's unit along the chosen axis.
std::string output_unit(const BuilderForm& form, std::span<const telemetry::FileHandle> outings) {
    std::string unit = trimmed(form.output_unit);
    const bool calculus = form.operation == BuilderOperation::differentiate ||
                          form.operation == BuilderOperation::integrate;
    if (!unit.empty() || !calculus)
        return unit;
    const std::optional<std::string> operand = channel_unit_text(form.operand_a, outings);
    if (!operand)
        return unit;
    return ts::calculus::calculus_unit(*operand, form.axis != BuilderAxis::time,
                                       form.operation == BuilderOperation::integrate);
}

}  // namespace

bool takes_two_operands(BuilderOperation operation) {
    return operation >= BuilderOperation::add;
}

std::optional<std::string> channel_unit_text(const std::optional<BuilderChannel>& channel,
                                             std::span<const telemetry::FileHandle> outings) {
    if (!channel || (!channel->predefined && !channel->recorded))
        return std::nullopt;
    for (const auto& outing : outings) {
        if (!outing)
            continue;  // unreadable: the next one decides
        const ts::FileOutingView view(*outing);
        const auto resolved = channel_on(*channel, view);
        const auto kind = resolved ? resolved->canonical_unit(view) : std::nullopt;
        if (!kind || *kind == telemetry::CanonicalUnit::None ||
            *kind == telemetry::CanonicalUnit::Custom)
            return std::nullopt;
        const std::string_view symbol = telemetry::ConcreteUnit::canonical_of(*kind).symbol();
        return symbol.empty() ? std::nullopt : std::optional(std::string(symbol));
    }
    return std::nullopt;
}

std::string escape_script_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else if (c != '\r')
            out += c;
    }
    return out;
}

std::string write_channel_input_declaration(std::string_view input,
                                            const std::optional<BuilderChannel>& channel,
                                            std::span<const telemetry::FileHandle> outings) {
    std::string line = fmt::format("\t\t{{ name = \"{}\", kind = \"channel\"", input);
    if (auto unit = channel_unit_text(channel, outings))
        line += fmt::format(", unit = \"{}\"", escape_script_text(*unit));
    if (channel && channel->recorded)
        line += fmt::format(", default = {{ channel = \"{}\", system = \"{}\" }}",
                            escape_script_text(channel->recorded->name),
                            escape_script_text(channel->recorded->system));
    else if (auto name = channel ? predefined_name(*channel) : std::nullopt)
        line += fmt::format(", default = {{ predefined = \"{}\" }}", *name);
    return line + " },";
}

GeneratedScript generate_builder_script(const BuilderForm& form,
                                        std::span<const telemetry::FileHandle> outings) {
    std::string name = trimmed(form.name);
    if (name.empty())
        name = builder_default_name;
    std::string path = trimmed(form.file_path);
    if (path.empty())
        path = builder_name(name) + ".luau";
    const auto op = static_cast<std::size_t>(form.operation);
    std::string source = fmt::format("{}\n", builder_script_comment);
    if (form.operation == BuilderOperation::smooth)
        source += smoothing_helpers;
    source +=
        fmt::format("return {{\n\tname = \"{}\",\n\tkind = \"math\",\n", escape_script_text(name));
    source += fmt::format("\tdescription = \"{}\",\n", operation_descriptions[op]);
    if (const std::string unit = output_unit(form, outings); !unit.empty())
        source += fmt::format("\tunit = \"{}\",\n", escape_script_text(unit));
    source += "\tinputs = {\n";
    source += write_channel_input_declaration("a", form.operand_a, outings) + "\n";
    if (takes_two_operands(form.operation))
        source += write_channel_input_declaration("b", form.operand_b, outings) + "\n";
    if (form.operation == BuilderOperation::smooth)
        source +=
            "\t\t{ name = \"smoothing\", kind = \"number\", default = 0.3, min = 0.0, "
            "max = 1.0 },\n";
    if (form.operation == BuilderOperation::scale_offset)
        source +=
            "\t\t{ name = \"factor\", kind = \"number\", default = 1.0 },\n"
            "\t\t{ name = \"offset\", kind = \"number\", default = 0.0 },\n";
    source += "\t},\n";
    source += operation_body(form);
    source += "}\n";
    return {.path = std::move(path), .source = std::move(source)};
}

}  // namespace kelvanor::desk
