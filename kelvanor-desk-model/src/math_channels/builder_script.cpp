/*
 * Generates the Luau source of a math channel from the builder form. The operation selects a
 * formula text, and the per-sample body, the flush text and the calculus helper are derived by
 * matching on that text. The operands become input declarations with defaults, and units are
 * looked up in the given outings. generate_builder_script puts all of this into one fixed layout,
 * so the names declared as inputs must agree with those the bodies read.
 */
#include "kelvanor-desk-model/math_channels/builder_script.hpp"

#include <fmt/format.h>

#include "kelvanor-desk-model/math_channels/builder_name.hpp"
#include "telemetry-lib/scripting/calculus/calculus_unit.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::desk {
namespace {

namespace ts = telemetry::scripting;

// Indexed by the numeric value of BuilderOperation, as is operation_expressions. A new operation
// needs an entry at the same place in both tables.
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

// Indexed by the numeric value of the form's axis; the names are written into the script as
// arguments of the calculus helper.
constexpr std::array<std::string_view, 3> axis_names = {"time", "distance_traveled",
                                                        "track_distance"};

// Without the white space around it, of any kind Unicode counts (a no-break or an ideographic
// space pasted in with a name as well as blanks and tabs).
std::string trimmed(std::string_view text) {
    return std::string(telemetry::utf8::trim_white_space(text));
}

// A recorded channel wins over a predefined name. Predefined names are resolved with the outing's
// own channel names, which is why a view is needed.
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

// Each operation's formula over the script's arguments: the per-sample body, the text that
// finishes the data at its end and at a gap, and the calculus helper are derived from it.
constexpr std::array<std::string_view, 9> operation_expressions = {
    "return args.a:derivative()",
    "return args.a:integrate()",
    "return args.a:smooth(args.smoothing)",
    "return args.a:abs()",
    "return args.a * args.factor + args.offset",
    "return args.a + args.b",
    "return args.a - args.b",
    "return args.a * args.b",
    "return args.a / args.b"};

// Smoothing needs samples from both sides, so a value is emitted with a delay of one radius: with
// radius 0.3 the sample at 10.0 waits until one at 10.3 or later arrives. Samples more than two
// radii old can go, because the next centre is less than one radius back and its window reaches
// one more. Each removal shifts the buffer, so next is lowered with it. The floor of 0.01 keeps
// the division by radius/3 valid when the parameter is 0.
constexpr std::string_view smoothing_body =
    "local buffer=state.buffer\n"
    "        table.insert(buffer,sample)\n"
    "        local radius=math.max(0.01,state.params.smoothing)\n"
    "        while state.next <= #buffer and sample.time-buffer[state.next].time >= radius do\n"
    "            local center=buffer[state.next]\n"
    "            local sum,weight=0,0\n"
    "            for _,point in buffer do\n"
    "                local dt=point.time-center.time\n"
    "                if math.abs(dt)<=radius and point.channels.a then\n"
    "                    local w=math.exp(-0.5*(dt/(radius/3))^2)\n"
    "                    sum+=point.channels.a*w; weight+=w\n"
    "                end\n"
    "            end\n"
    "            emit {timestamp=center.time,value=if weight>0 and center.channels.a then "
    "sum/weight else nil}\n"
    "            state.next+=1\n"
    "        end\n"
    "        while state.next>1 and #buffer>0 and sample.time-buffer[1].time > 2*radius do\n"
    "            table.remove(buffer,1); state.next-=1\n"
    "        end";

// Emits the centres still waiting for later samples, using the part of the window that exists.
// Without it the last radius of every stretch would have no output. The weighting must match
// smoothing_body, or values would jump near the end.
constexpr std::string_view smoothing_flush =
    "for i=state.next,#state.buffer do local x=state.buffer[i]; local sum,weight=0,0; local "
    "radius=math.max(0.01,state.params.smoothing); for _,point in state.buffer do local "
    "dt=point.time-x.time; if math.abs(dt)<=radius and point.channels.a then local "
    "w=math.exp(-0.5*(dt/(radius/3))^2); sum+=point.channels.a*w; weight+=w end end; emit "
    "{timestamp=x.time,value=if weight>0 and x.channels.a then sum/weight else nil} end";

// One pushed sample can yield no output, one or several, so the results are emitted in a loop.
constexpr std::string_view calculus_body =
    "for _,output in state.calculus:push(sample,sample.channels.a) do emit(output) end";
constexpr std::string_view calculus_flush =
    "for _,output in state.calculus:flush() do emit(output) end";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, since that would match at every
// position without end.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// An element-wise operation evaluated on the operands' current samples; no value where an
// operand has none. A division by zero needs no guard of its own: the script host keeps a value
// that is not finite as no value.
std::string element_wise_body(std::string_view expression) {
    std::string formula(expression.substr(std::string_view("return ").size()));
    // The call to abs has to go first: once args.a is shortened to a, its text would no longer
    // match. The scaling formula ends up as "a * state.params.factor + state.params.offset".
    formula = replaced(std::move(formula), "args.a:abs()", "math.abs(a)");
    formula = replaced(std::move(formula), "args.a", "a");
    formula = replaced(std::move(formula), "args.b", "b");
    formula = replaced(std::move(formula), "args.factor", "state.params.factor");
    formula = replaced(std::move(formula), "args.offset", "state.params.offset");
    // The guard follows the operands the formula uses. Requiring b for a one-operand formula would
    // leave every sample without a value.
    const std::string_view guard =
        contains(expression, "args.b") ? "a ~= nil and b ~= nil" : "a ~= nil";
    return fmt::format(
        "local a,b=sample.channels.a,sample.channels.b\n"
        "        emit {{timestamp=sample.time,value=if {} then {} else nil}}",
        guard, formula);
}

// Smoothing and calculus formulas are recognised by their exact text. If one is reworded in
// operation_expressions but not here, it falls through to the element-wise body.
std::string sample_body(std::string_view expression) {
    if (expression == "return args.a:smooth(args.smoothing)")
        return std::string(smoothing_body);
    if (expression == "return args.a:derivative()" || expression == "return args.a:integrate()")
        return std::string(calculus_body);
    return element_wise_body(expression);
}

// Element-wise operations hold no samples back, so their end and gap callbacks have nothing to
// emit.
std::string_view flush_text(std::string_view expression) {
    if (contains(expression, ":smooth"))
        return smoothing_flush;
    if (contains(expression, ":derivative") || contains(expression, ":integrate"))
        return calculus_flush;
    return {};
}

// The text begins with a comma because it is appended to the state table right after next=1.
// Integrating over time per lap gives ",calculus=calculus.integral(\"time\",\"lap\")"; the scope
// has no role in a derivative.
std::string calculus_initialiser(std::string_view expression, const BuilderForm& form) {
    const std::string_view axis = axis_names[static_cast<std::size_t>(form.axis)];
    if (contains(expression, ":derivative"))
        return fmt::format(",calculus=calculus.derivative(\"{}\")", axis);
    if (contains(expression, ":integrate"))
        return fmt::format(",calculus=calculus.integral(\"{}\",\"{}\")", axis,
                           form.scope == IntegralScope::lap ? "lap" : "outing");
    return {};
}

// The input names written here are the ones the bodies read as sample.channels.a,
// sample.channels.b and state.params, so renaming one means changing both. The smoothing input may
// be 0, which the script raises to 0.01.
std::string declarations(const BuilderForm& form, std::span<const telemetry::FileHandle> outings) {
    std::string lines = write_channel_input_declaration("a", form.operand_a, outings);
    if (form.operation == BuilderOperation::smooth)
        lines +=
            "\n\t\t{ name = \"smoothing\", kind = \"number\", default = 0.3, min = 0.0, "
            "max = 1.0 },";
    if (form.operation == BuilderOperation::scale_offset)
        lines +=
            "\n\t\t{ name = \"factor\", kind = \"number\", default = 1.0 },"
            "\n\t\t{ name = \"offset\", kind = \"number\", default = 0.0 },";
    if (takes_two_operands(form.operation))
        lines += "\n" + write_channel_input_declaration("b", form.operand_b, outings);
    return lines;
}

// The unit typed in; left blank for a rate or a sum, the unit that the calculus gives for the
// first operand's unit along the chosen axis.
std::string output_unit(const BuilderForm& form, std::span<const telemetry::FileHandle> outings) {
    std::string unit = trimmed(form.output_unit);
    const bool calculus = form.operation == BuilderOperation::differentiate ||
                          form.operation == BuilderOperation::integrate;
    if (!unit.empty() || !calculus)
        return unit;
    // Without a known unit for the operand there is nothing to derive from, and the script gets an
    // empty unit.
    const std::optional<std::string> operand = channel_unit_text(form.operand_a, outings);
    if (!operand)
        return unit;
    return ts::calculus::calculus_unit(*operand, form.axis != BuilderAxis::time,
                                       form.operation == BuilderOperation::integrate);
}

}  // namespace

// Relies on the enum order: the two-operand operations stand at the end, starting with add. A new
// one-operand operation belongs before add.
bool takes_two_operands(BuilderOperation operation) {
    return operation >= BuilderOperation::add;
}

std::optional<BuilderChannel> builder_channel_of(const ts::Channel& channel) {
    if (const auto* recorded = channel.extra())
        return BuilderChannel{.predefined = std::nullopt, .recorded = *recorded};
    // Only "distance" depends on the outing's names, and it names a recorded channel, which is
    // taken above.
    const auto names = telemetry::MandatoryChannelNames::for_system("");
    // A channel does not tell its predefined name, so each known name is resolved and compared. If
    // none matches, the channel cannot be shown as a builder choice.
    for (std::string_view name : predefined_channel_names)
        if (ts::Channel::from_predefined_name(name, names) == channel)
            return BuilderChannel{.predefined = std::string(name), .recorded = std::nullopt};
    return std::nullopt;
}

// The first readable outing decides, even when it gives no unit; later ones are not asked.
// Unresolved channels, the kinds None and Custom and an empty symbol all count as no unit, so the
// declaration leaves the unit out.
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

// Each input character is handled once, so the added backslashes are not escaped again. A typed
// quote becomes a backslash and a quote. Carriage returns are dropped, which turns a Windows line
// end into a single \\n.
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

// Without a chosen channel, or with an unknown predefined name, the input is still declared but
// has no default. Recorded names come from data and are escaped; a predefined name is taken from
// the fixed table and needs no escaping.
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
    // The default name is filled in before the path is derived, so a blank form gets a path from
    // the default name. A path typed in is just trimmed and gets no extension added.
    std::string name = trimmed(form.name);
    if (name.empty())
        name = builder_default_name;
    // A name made only of punctuation derives no file name: the path stays empty, so the library
    // gives the script its default name rather than a bare ".luau".
    std::string path = trimmed(form.file_path);
    if (path.empty()) {
        path = builder_name(name);
        if (!path.empty())
            path += ".luau";
    }
    const auto op = static_cast<std::size_t>(form.operation);
    const std::string_view expression = operation_expressions[op];
    // The same text goes into on_end and on_gap. In on_gap it stands before the reset of buffer
    // and next, so waiting samples are emitted before they are discarded and smoothing does not
    // reach across the gap.
    const std::string_view flush = flush_text(expression);
    // Every script has the one layout, four spaces a level, with all of its callbacks, also those
    // an operation leaves empty. The name and the unit are escaped: a quote typed in them must not
    // end the script's string.
    std::string source = fmt::format(
        "{}\n"
        "return {{\n"
        "    kind=\"math\", name=\"{}\", description=\"{}\", unit=\"{}\",\n"
        "    inputs={{\n"
        "{}\n"
        "    }},\n"
        "    init=function(params) return {{params=params,buffer={{}},next=1{}}} end,\n"
        "    on_sample=function(state,sample,emit)\n"
        "        {}\n"
        "    end,\n"
        "    on_end=function(state,context,emit) {} end,\n"
        "    on_gap=function(state,gap,emit) {}\n"
        "        state.previous=nil; state.buffer={{}}; state.next=1 end,\n"
        "}}\n",
        builder_script_comment, escape_script_text(name), operation_descriptions[op],
        escape_script_text(output_unit(form, outings)), declarations(form, outings),
        calculus_initialiser(expression, form), sample_body(expression), flush, flush);
    return {.path = std::move(path), .source = std::move(source)};
}

}  // namespace kelvanor::desk
