/*
 * Measures a unit's select title in the T1 type style and returns the larger of that and the width
 * passed in. Calling it over several units, each time with the last result, gives the width that
 * fits them all.
 */
#include "kelvanor-desk/settings/unit_label_width.hpp"

#include <algorithm>
#include <span>

#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "orsolt-ui/design/design_tokens.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/text_system.hpp"

namespace kelvanor::desk {

double widest_unit_label(double widest, telemetry::ConcreteUnit unit, const kui::Window& window,
                         kui::App& app) {
    namespace design = orsolt::ui::design;
    const std::string label = unit_select_title(unit);
    const design::TypeSpec& spec = design::design_type_spec(design::TypeRole::T1);
    // The type size is scaled by the window's rem: a rem 1.25 times the design's makes the
    // measured text 1.25 times as large.
    const float scale = window.rem_size() / design::design_px_per_rem;
    kui::TextRun run;
    // The single run has to span the whole label, counted in bytes.
    run.len = label.size();
    run.font = {.family = kui::SharedString(spec.font_family),
                .weight = {static_cast<int>(spec.weight)},
                .style = kui::FontStyle::normal};
    const auto width =
        app.text_system().shape_line(label, spec.size_px * scale, std::span(&run, 1)).width();
    return std::max(widest, static_cast<double>(width));
}

}  // namespace kelvanor::desk
