#include "kelvanor-desk/root/detector_script.hpp"

#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::desk::root {
namespace {

namespace ts = telemetry::scripting;

std::expected<ts::SharedScriptMeta, std::string> declaration(
    const std::string& source, const script_modules::ScriptModules& modules) {
    auto parsed = ts::parse_script_meta_cached(source, modules);
    if (!parsed)
        return std::unexpected(parsed.error().fmt());
    return *parsed;
}

// The detector's arguments for the inputs the library's copy still declares; an argument of an
// input the file no longer has would only be refused by the evaluation.
ts::ScriptArgs declared_arguments(const ts::ScriptArgs& arguments, const ts::ScriptMeta& meta) {
    ts::ScriptArgs kept;
    for (const auto& [name, binding] : arguments) {
        if (meta.input(name) != nullptr)
            kept.emplace(name, binding);
    }
    return kept;
}

std::expected<ts::ScriptedMathChannel, std::string> from_library(
    const application::records::script_settings::SavedDetector& detector,
    const LibraryScript& entry, const ts::ScriptSettings& settings) {
    if (entry.source->empty())
        return std::unexpected("Script could not be loaded.");
    ts::SharedScriptMeta meta = entry.meta;
    if (!meta) {
        auto parsed = declaration(*entry.source, entry.modules);
        if (!parsed)
            return std::unexpected(parsed.error());
        meta = *parsed;
    }
    // A math channel or an aggregation of the library marks no events.
    if (meta->kind != ts::ScriptKind::Events)
        return std::unexpected(std::string(choose_event_script_text));
    ts::ScriptedMathChannel script =
        ts::ScriptedMathChannel::from_declaration(*meta, *entry.source, entry.file_name)
            .with_modules(entry.modules);
    script.args =
        std::make_shared<const ts::ScriptArgs>(declared_arguments(detector.arguments, *meta));
    return script.with_settings(*meta, settings);
}

// The copy keeps the arguments it was taken with; the detector's own arguments replace them, so
// that an argument the user changed or set back to automatic since counts.
std::expected<ts::ScriptedMathChannel, std::string> from_embedded(
    const application::records::script_settings::SavedDetector& detector,
    const ts::ScriptedMathChannel& embedded, const ts::ScriptSettings& settings) {
    auto meta = declaration(*embedded.source, embedded.modules);
    if (!meta)
        return std::unexpected(meta.error());
    ts::ScriptedMathChannel script = embedded.reset_arguments();
    script.args =
        std::make_shared<const ts::ScriptArgs>(declared_arguments(detector.arguments, **meta));
    return script.with_settings(**meta, settings);
}

}  // namespace

std::expected<ts::ScriptedMathChannel, std::string> prepare_detector_script(
    const application::records::script_settings::SavedDetector& detector,
    const LibraryScript* entry, const ts::ScriptSettings& settings) {
    if (entry != nullptr)
        return from_library(detector, *entry, settings);
    if (detector.script)
        return from_embedded(detector, *detector.script, settings);
    if (detector.script_name)
        return std::unexpected("Script \"" + *detector.script_name +
                               "\" is missing from the library.");
    return std::unexpected(std::string(choose_event_script_text));
}

}  // namespace kelvanor::desk::root
