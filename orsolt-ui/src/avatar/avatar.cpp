// The avatar's circle: its diameter per size, the placeholder icon or the initials.

#include "orsolt-ui/avatar/avatar.hpp"

#include "orsolt-ui/avatar/avatar_initials.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/img.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <string>

namespace orsolt::ui {

namespace {

// The icon's size as a share of the diameter: a 48 px avatar gets a 28.8 px icon.
constexpr float placeholder_share = 0.6f;
// Far more than half the diameter of any named size, so the corners close into a circle.
constexpr float full_round_px = 9999;

// The initials' font size in rems for each size; none keeps the T1 role's own.
std::optional<float> initials_rems(SizeStep s) {
    switch (s.kind) {
        case SizeStep::Kind::xsmall:
            return 8.f / 14;
        case SizeStep::Kind::small:
            return std::nullopt;
        case SizeStep::Kind::medium:
            return 20.f / 14;
        case SizeStep::Kind::large:
            return 32.f / 14;
        // None here does not leave the T1 size in place: render sets the text to half the given
        // pixel diameter instead.
        case SizeStep::Kind::pixels:
            return std::nullopt;
    }
    return std::nullopt;
}

// The picture as a disc of the avatar's diameter, or with the corners the caller gave the avatar.
// A picture that is not square covers the disc, centred, rather than being squeezed into it.
kui::Img picture_image(
    const std::variant<std::shared_ptr<const kui::ImageData>, kui::SharedString>& source, float d,
    const kui::StyleRefinement& caller) {
    kui::Img image =
        std::visit([](const auto& s) { return kui::img(s).object_fit_cover(); }, source);
    // All four corners are rounded first, then the ones the caller set replace them one by one. In
    // the other order the full rounding would wipe out the caller's corners.
    image.w(kui::px(d)).h(kui::px(d)).rounded(kui::px(full_round_px));
    const auto& corners = caller.corner_radii;
    if (corners.top_left)
        image.rounded_tl(*corners.top_left);
    if (corners.top_right)
        image.rounded_tr(*corners.top_right);
    if (corners.bottom_right)
        image.rounded_br(*corners.bottom_right);
    if (corners.bottom_left)
        image.rounded_bl(*corners.bottom_left);
    return image;
}

}  // namespace

// The initials are worked out once, here, and render only draws them. Render asks whether a name
// was given, not whether it has letters, so an empty name still suppresses the placeholder icon.
Avatar Avatar::name(std::string_view text) && {
    name_ = kui::SharedString(std::string(text));
    initials_ = kui::SharedString(avatar_initials(text));
    return std::move(*this);
}

// A pixel size ignores the rem size; named sizes scale with it. Medium is 48 px at 14 px per rem
// and about 54.9 px at 16.
float Avatar::diameter_px(float rem_size) const {
    switch (size_.kind) {
        case SizeStep::Kind::pixels:
            return size_.pixels;
        case SizeStep::Kind::xsmall:
            return rem_size * 16.f / 14;
        case SizeStep::Kind::small:
            return rem_size * 24.f / 14;
        case SizeStep::Kind::medium:
            return rem_size * 48.f / 14;
        case SizeStep::Kind::large:
            return rem_size * 80.f / 14;
    }
    return rem_size * 48.f / 14;
}

kui::Div Avatar::render(kui::Window& window, kui::App&) && {
    const float d = diameter_px(window.rem_size());
    auto circle = kui::div();
    // The circle may not shrink, so a crowded flex row cannot squeeze it into an oval, and content
    // reaching past its edge is clipped.
    circle.w(kui::px(d))
        .h(kui::px(d))
        .flex()
        .items_center()
        .justify_center()
        .overflow_hidden()
        .flex_shrink(0)
        .rounded(kui::px(full_round_px))
        .bg(design::design_color("secondary"))
        .text_color(design::design_color("foreground"))
        .border(kui::rems(1.f / 14))
        .border_color(design::design_color("border"));
    // A picture wins over a name, and the icon appears only when neither was given.
    if (picture_) {
        circle.child(picture_image(*picture_, d, style_));
    } else if (!name_) {
        circle.text_size(kui::px(placeholder_share * d))
            .child(Icon(IconName::path(IconName::user)));
    } else {
        kui::Div text = design::apply_type_spec(kui::div(), design::TypeRole::T1);
        // Set after the type role so that it overrides the role's font size.
        if (auto rems = initials_rems(size_))
            text.text_size(kui::rems(*rems));
        else if (size_.kind == SizeStep::Kind::pixels)
            text.text_size(kui::px(size_.pixels / 2));
        circle.child(std::move(text).child(kui::text(initials_)));
    }
    // Applied last so the caller's style wins over the defaults above. A width or height set there
    // does not resize the picture, icon or initials, which were already sized from the avatar's
    // own size.
    circle.refine_style(style_);
    return circle;
}

}  // namespace orsolt::ui
