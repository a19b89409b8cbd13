#include "kelvanor-desk/orsolt_cloud/cloud_select_field.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/select/select_element.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

namespace design = orsolt::ui::design;

kui::Entity<CloudSelectField> CloudSelectField::make(std::string label, const CloudSelect& select,
                                                     CloudSelectChange on_change,
                                                     kui::Window& window, kui::App& app) {
    std::vector<kui::SharedString> rows;
    for (const CloudSelectOption& option : select.options)
        rows.emplace_back(option.label);
    std::optional<orsolt::ui::IndexPath> chosen;
    if (select.selected)
        chosen = orsolt::ui::IndexPath{.row = *select.selected};
    auto state =
        app.new_entity<orsolt::ui::SelectState>([&](kui::Context<orsolt::ui::SelectState>& cx) {
            return orsolt::ui::SelectState::make(std::move(rows), chosen, window, cx);
        });
    return app.new_entity<CloudSelectField>([&](kui::Context<CloudSelectField>& cx) {
        CloudSelectField field(std::move(label), select.filter_placeholder, state);
        // The committed row, not its text, names the option: two teams may share a name.
        field.changed_ = cx.subscribe<orsolt::ui::SelectEvent>(
            state, [on_change = std::move(on_change)](
                       CloudSelectField&, const kui::Entity<orsolt::ui::SelectState>& from,
                       const orsolt::ui::SelectEvent& event, kui::Context<CloudSelectField>& c) {
                if (event.kind != orsolt::ui::SelectEvent::Kind::change)
                    return;
                const auto& committed = c.app().read(from).selected_values;
                std::optional<std::size_t> row;
                if (!committed.empty())
                    row = static_cast<std::size_t>(committed.front().position.row);
                on_change(row, c.app());
                c.notify();
            });
        // The kit's select draws inside this view: its changes and its popup list's redraw it.
        auto redraw = [](CloudSelectField&, const auto&, kui::Context<CloudSelectField>& c) {
            c.notify();
        };
        field.redraws_.push_back(cx.observe(state, redraw));
        field.redraws_.push_back(cx.observe(state.read(cx.app()).list, redraw));
        return field;
    });
}

kui::AnyElement CloudSelectField::render(kui::Window&, kui::Context<CloudSelectField>& cx) {
    std::vector<kui::SharedString> chosen = cx.app().read(select_).selected_texts();
    kui::SharedString shown = chosen.empty() ? kui::SharedString("") : chosen.front();
    auto field = kui::div();
    field.flex().flex_col().gap(kui::rems(design::design_geometry("field_gap")));
    field.child(kui::text(kui::SharedString(label_)));
    field.child(kui::div()
                    .role(kui::AccessRole::combo_box)
                    .aria_label(kui::SharedString(label_))
                    .aria_text_value(shown)
                    .child(orsolt::ui::SelectElement{
                        .state = select_,
                        .id = kui::ElementId(kui::SharedString("cloud-select-" + label_)),
                        .placeholder = ""}));
    // The kit has no text field yet: the filter shows its placeholder only.
    if (filter_placeholder_)
        field.child(kui::div()
                        .text_color(design::design_color("muted"))
                        .child(kui::text(kui::SharedString(*filter_placeholder_))));
    return kui::into_any(std::move(field));
}

}  // namespace kelvanor::desk
