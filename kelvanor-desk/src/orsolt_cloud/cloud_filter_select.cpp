/*
 * Draws a single-choice filter whose select is kept with the window under the filter's id. The
 * first render builds the select and subscribes to its confirmations; later renders compare the
 * given options and choice with the kept ones and touch the select only when they differ. A
 * confirmed row is mapped to its option's value, recorded as the kept choice and then passed to
 * the `choose` callback together with the cloud state.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_filter_select.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_option_item.hpp"

#include "orsolt-ui/select/select_element.hpp"
#include "orsolt-ui/select/select_state.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/window.hpp"

#include <memory>

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;

// `options` and `chosen` mirror what the select shows, and each render is compared with them. The
// subscription is kept here so that it lives as long as the field.
struct SelectFilterField {
    std::vector<CloudSelectOption> options;
    std::optional<std::string> chosen;
    kui::Entity<kit::SelectState> select;
    kui::Subscription confirmations;
};

// One label for each option in the same order, so a row of the select is an index into the
// options.
std::vector<kui::SharedString> select_option_labels(const std::vector<CloudSelectOption>& options) {
    std::vector<kui::SharedString> labels;
    for (const CloudSelectOption& option : options)
        labels.emplace_back(option.label);
    return labels;
}

// Finds the first option with the value. No value, or one that no option has, gives no row, so the
// select then shows no choice.
std::optional<std::size_t> select_option_row(const std::vector<CloudSelectOption>& options,
                                             const std::optional<std::string>& value) {
    if (value)
        for (std::size_t i = 0; i < options.size(); ++i)
            if (options[i].value == *value)
                return i;
    return std::nullopt;
}

// Options with avatars draw them; rows are checked by value, so two options of one label are
// two choices.
void show_select_option_looks(kit::SelectState& select,
                              const std::vector<CloudSelectOption>& options, kui::App& app) {
    app.update(select.list, [&](kit::SelectList& list, auto&) {
        list.delegate.title_element = option_title_renderer(options);
        list.delegate.check_values = option_check_values(options);
    });
}

std::shared_ptr<SelectFilterField> make_select_filter_field(const OrsoltCloudEntity& cloud,
                                                            CloudSelectFilter spec,
                                                            kui::Window& window, kui::App& app) {
    // The select is built while `spec.options` and `spec.chosen` are still whole; both are moved
    // into the field afterwards.
    auto select = app.new_entity<kit::SelectState>([&](kui::Context<kit::SelectState>& cx) {
        std::optional<kit::IndexPath> chosen;
        if (const auto row = select_option_row(spec.options, spec.chosen))
            chosen = kit::IndexPath{.row = *row};
        kit::SelectState state =
            kit::SelectState::make(select_option_labels(spec.options), chosen, window, cx);
        state.searchable = true;
        show_select_option_looks(state, spec.options, cx.app());
        return state;
    });
    auto field =
        std::make_shared<SelectFilterField>(SelectFilterField{.options = std::move(spec.options),
                                                              .chosen = std::move(spec.chosen),
                                                              .select = std::move(select),
                                                              .confirmations = {}});
    // The select tells of every confirmed row, the chosen one again included, and closes.
    field->confirmations = app.subscribe<kit::SelectEvent>(
        field->select,
        [weak_field = std::weak_ptr<SelectFilterField>(field), weak = cloud.downgrade(),
         choose = std::move(spec.choose)](const kui::Entity<kit::SelectState>& from,
                                          const kit::SelectEvent&, kui::App& a) {
            // The field owns the subscription and the subscription owns this callback, so a shared
            // pointer captured here would be a cycle that keeps the field alive for good.
            const auto kept = weak_field.lock();
            if (!kept)
                return;
            // An empty selection or a row past the end of the options leaves this without a value,
            // and `choose` is still called, with no choice.
            std::optional<std::string> value;
            const auto& committed = from.read(a).selected_values;
            if (!committed.empty() && committed.front().item < kept->options.size())
                value = kept->options[committed.front().item].value;
            kept->chosen = value;  // what the field shows already: no need to give it again
            (void)a.update(weak, [&](OrsoltCloud& s, kui::Context<OrsoltCloud>& cx) {
                choose(s, std::move(value), cx);
            });  // a cloud state that is gone filters nothing
        });
    return field;
}

// New options or a choice made elsewhere, given to the select as it stands: an open list stays
// open.
void refresh_select_filter_field(SelectFilterField& field, kui::App& app) {
    app.update(field.select, [&](kit::SelectState& s, kui::Context<kit::SelectState>& cx) {
        show_select_option_looks(s, field.options, cx.app());
        // The labels go in before the row is shown, because the row is an index into the new
        // options. If the kept choice is no longer among them, the select is told to show none.
        s.set_items(select_option_labels(field.options), cx);
        s.show_value(select_option_row(field.options, field.chosen), cx);
    });
}

}  // namespace

kui::AnyElement render_cloud_select_filter(const OrsoltCloudEntity& cloud, CloudSelectFilter spec,
                                           kui::Window& window, kui::App& app) {
    // The slot starts as an empty pointer and is held by reference, so the assignment below stores
    // the field for later renders.
    auto& field = window.element_state<std::shared_ptr<SelectFilterField>>(
        kui::ElementId(kui::SharedString(spec.id)),
        [] { return std::shared_ptr<SelectFilterField>(); });
    const CloudFilterLook& look = spec.look;
    const std::string box_id = spec.id;
    const float width_px = spec.width_px;
    if (!field) {
        field = make_select_filter_field(cloud, std::move(spec), window, app);
    } else if (field->options != spec.options || field->chosen != spec.chosen) {
        // Only the options and the choice are brought up to date. The `choose` of the first render
        // stays in use, so it must not capture anything that changes from one render to the next.
        // If the cloud state did not take up a confirmed value, the kept choice differs from the
        // given one, and the select is set back here.
        field->options = std::move(spec.options);
        field->chosen = std::move(spec.chosen);
        refresh_select_filter_field(*field, app);
    }
    // The select's id gets a suffix to keep it apart from the box around it, which uses the plain
    // id.
    kit::SelectElement select{.state = field->select,
                              .id = kui::ElementId(kui::SharedString(box_id + "-select")),
                              .placeholder = kui::SharedString(look.placeholder),
                              .style = kui::StyleRefinement{}.w_full(),
                              .search_placeholder = kui::SharedString(look.search_placeholder),
                              .menu_width = kui::Length(kui::rems(look.menu_width_rems))};
    return kui::into_any(kui::div()
                             .id(kui::SharedString(box_id))
                             .w(kui::px(width_px))
                             .flex_none()
                             .child(std::move(select).render(window, app)));
}

}  // namespace kelvanor::desk
