#pragma once
// What a select's or combobox's drop-down list shows when it has no entry: the owning state's
// own empty content when it carries one, else the kit's placeholder, a muted inbox icon centred
// in a padded row.
//
// The callable keeps only a weak handle to the owning state: the list adapter that holds it may
// outlive the state, and a released state simply gets the placeholder.

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"

#include <functional>
#include <memory>

namespace orsolt::ui {

using EmptyContentFn = std::function<kui::AnyElement(kui::Window&, kui::App&)>;
// A state's custom empty content; null when it has none.
using EmptyRenderer = std::shared_ptr<const EmptyContentFn>;

// The searchable-list part of a select or combobox state, as far as its empty content goes.
template <class State>
concept HasEmptyRenderer = requires(const State& state) {
    { state.empty_renderer } -> std::convertible_to<EmptyRenderer>;
};

inline constexpr float empty_placeholder_padding_px = 24;
inline constexpr float empty_placeholder_alpha_factor = 0.6f;
inline constexpr IconName::Value empty_placeholder_icon_path = IconName::inbox;

// The kit's placeholder: a centred row padded 24 px above and below, in the theme's `muted`
// colour at 60 % of its alpha, holding one inbox icon of the `icon_glyph` size.
kui::AnyElement default_empty_placeholder(const kui::App& app);

template <HasEmptyRenderer State>
EmptyContentFn searchable_list_empty_content(kui::WeakEntity<State> owner) {
    return [owner = std::move(owner)](kui::Window& window, kui::App& app) -> kui::AnyElement {
        EmptyRenderer renderer;
        if (std::optional<kui::Entity<State>> state = owner.upgrade())
            renderer = app.read(*state).empty_renderer;
        // The strong handle is gone here: the custom content may close the state's window.
        if (renderer)
            return (*renderer)(window, app);
        return default_empty_placeholder(app);
    };
}

}  // namespace orsolt::ui
