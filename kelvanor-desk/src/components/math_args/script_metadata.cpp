/*
 * Hands a component that is being drawn the parsed declaration of a script without parsing on the
 * UI thread. A result already in the cache is returned at once; otherwise a background extraction
 * is started for the id and a muted line stands in. When the extraction ends the windows are drawn
 * again, and that draw asks the cache once more.
 */
#include "kelvanor-desk/components/math_args/script_metadata.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace ts = telemetry::scripting;

// Kept per window under "{id}-extract" while the component is drawn; its creation starts the
// one extraction of that id.
struct MetadataExtraction {};

void extract_in_background(std::shared_ptr<const std::string> source,
                           script_modules::ScriptModules modules, std::string kind_text,
                           kui::App& app) {
    app.background().run([source = std::move(source), modules = std::move(modules),
                          kind_text = std::move(kind_text), &app] {
        auto parsed = ts::parse_script_meta_cached(*source, modules, ts::kDeclarationLimits);
        if (!parsed) {
            static const auto logger =
                telemetry::module_logger("kelvanor_desk::components::math_args");
            logger->warn("{} metadata extraction failed: {}", kind_text, parsed.error().fmt());
        }
        // This closure runs on the pool, so the redraw is posted to the foreground; it is posted
        // after a failed parse too.
        app.foreground().post([&app] { app.refresh_windows(); });
    });
}

kui::AnyElement placeholder() {
    auto line = kui::div();
    line.text_color(orsolt::ui::design::design_color("muted"))
        .child(kui::text(loading_script_information_text));
    return kui::into_any(std::move(line));
}

}  // namespace

ScriptMetadataOrPlaceholder script_metadata_or_placeholder(
    const std::string& id, const std::shared_ptr<const std::string>& source,
    const script_modules::ScriptModules& modules, const std::string& kind_text, kui::Window& window,
    kui::App& app) {
    if (auto cached = ts::cached_script_meta(*source, modules))
        return cached;
    (void)window.element_state<MetadataExtraction>(
        kui::ElementId(kui::SharedString(id + "-extract")), [&] {
            // Reached when the window holds no state under this key, so redraws during the parse
            // start no second one. The copied pointer keeps the text alive.
            extract_in_background(source, modules, kind_text, app);
            return MetadataExtraction{};
        });
    return placeholder();
}

}  // namespace kelvanor::desk
