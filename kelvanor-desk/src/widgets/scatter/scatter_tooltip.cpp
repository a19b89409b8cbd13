/*
 * Lays out the label and value rows of the scatter readout as one column. Each entry becomes a row
 * with its label on the left and its formatted number, followed by any unit, on the right.
 */
#include "kelvanor-desk/widgets/scatter/scatter_tooltip.hpp"

#include <fmt/format.h>

#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

// Both gaps are design pixels over the 14 px root size, so they scale with the rem: 12 px and 5 px
// at 14 px.
constexpr float row_gap_rems = 12.0F / 14.0F;
constexpr float value_gap_rems = 5.0F / 14.0F;

kui::Div text_in(const std::string& text, design::TypeRole role, const char* colour) {
    auto box = design::apply_type_spec(kui::div(), role);
    box.text_color(design::design_color(colour)).child(kui::text(kui::SharedString(text)));
    return box;
}

}  // namespace

std::string scatter_tooltip_value(const ScatterTooltipEntry& entry) {
    // The inner braces take the precision from the entry: 3.14159 with 2 decimals gives "3.14".
    return fmt::format("{:.{}f}", entry.value, entry.decimals);
}

kui::AnyElement scatter_tooltip_rows(std::span<const ScatterTooltipEntry> entries,
                                     kui::DefiniteLength row_spacing) {
    auto rows = kui::div();
    rows.flex().flex_col().gap(row_spacing);
    for (const ScatterTooltipEntry& entry : entries) {
        // An entry without a label ends the list, so labelled entries after it are dropped too.
        if (!entry.label)
            break;
        auto value = kui::div();
        value.flex()
            .flex_row()
            .items_baseline()
            .gap(kui::rems(value_gap_rems))
            .child(text_in(scatter_tooltip_value(entry), design::TypeRole::Number, "foreground"));
        // An empty child would still take the flex gap and push the number off the right edge.
        if (!entry.unit_text.empty())
            value.child(text_in(entry.unit_text, design::TypeRole::Caption, "muted"));
        rows.child(kui::div()
                       .flex()
                       .flex_row()
                       .justify_between()
                       .gap(kui::rems(row_gap_rems))
                       .child(text_in(*entry.label, design::TypeRole::L2, "support"))
                       .child(std::move(value)));
    }
    return kui::into_any(std::move(rows));
}

}  // namespace kelvanor::desk
