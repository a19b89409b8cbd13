/*
 * Creates two text inputs for a lower and an upper bound and reports both classified bounds
 * whenever the text of either changes. One change handler serves both inputs: it reads their
 * current texts, classifies each and passes the two results on in a single call. The last function
 * applies such a result to a caller's flag and number.
 */
#include "kelvanor-desk/components/settings_form/bound_inputs.hpp"

#include <array>
#include <memory>

#include "kelvanor-desk/components/settings_form/field_rows.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::settings_form {

namespace {

constexpr const char* automatic_placeholder = "Auto";

}  // namespace

BoundInputs subscribed_bound_inputs(std::string minimum_text, std::string maximum_text,
                                    kui::Window& window, kui::App& app, BoundsHandler handler) {
    // Each input's handler reaches the other through this pair, filled once both exist; weak, so
    // that the inputs' own subscriptions do not keep them alive.
    using Pair = std::array<kui::WeakEntity<orsolt::ui::InputState>, 2>;
    const auto pair = std::make_shared<Pair>();
    const auto on_change = [pair, handler = std::move(handler)](
                               const kui::Entity<orsolt::ui::InputState>&,
                               const orsolt::ui::InputEvent& event, kui::App& a) {
        if (event.kind != orsolt::ui::InputEvent::Kind::change)
            return;
        const auto minimum = (*pair)[0].upgrade();
        const auto maximum = (*pair)[1].upgrade();
        // Either upgrade fails when its input has been released or the pair is not filled yet; the
        // handler needs both texts, so it is skipped.
        if (!minimum || !maximum)
            return;
        handler(classify_bound_text(minimum->read(a).text()),
                classify_bound_text(maximum->read(a).text()), a);
    };
    const auto input = [&](std::string text) {
        auto made = subscribed_text_input(std::move(text), window, app, on_change);
        app.update(made, [](orsolt::ui::InputState& state, kui::Context<orsolt::ui::InputState>&) {
            state = std::move(state).placeholder(automatic_placeholder);
        });
        return made;
    };
    BoundInputs inputs{.minimum = input(std::move(minimum_text)),
                       .maximum = input(std::move(maximum_text))};
    *pair = {inputs.minimum.downgrade(), inputs.maximum.downgrade()};
    return inputs;
}

void take_typed_bound(const BoundText& bound, bool& automatic, double& value) {
    if (bound.kind == BoundKind::invalid)
        return;
    // An automatic bound leaves the number alone: with value 5, typing "auto" sets the flag and
    // keeps 5, then typing "7" clears the flag and stores 7. Invalid text changes neither.
    automatic = bound.kind == BoundKind::automatic;
    if (bound.kind == BoundKind::value)
        value = bound.value;
}

}  // namespace kelvanor::desk::settings_form
