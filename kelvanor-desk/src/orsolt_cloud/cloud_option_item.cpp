/*
 * Builds the select rows for cloud options: a picture or name avatar, if there is one, followed by
 * a single line of text. An option reaches the screen through the title renderer, which looks it
 * up by index, and then through the row and avatar helpers, which return type-erased elements. The
 * avatar is a small component of its own, so its picture is looked up at render time and not when
 * the row is built. A separate function yields the options' values in the same order, so an index
 * means the same option in both.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_option_item.hpp"

#include "kelvanor-desk/orsolt_cloud/avatar_pictures.hpp"

#include "orsolt-ui/avatar/avatar.hpp"
#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace kelvanor::desk {

namespace design = orsolt::ui::design;

namespace {

// A text that starts with a scheme and its colon ("https:", "data:") is an absolute address, to
// be had from the network; any other text names an image asset.
bool is_absolute_address(std::string_view text) {
    const std::size_t colon = text.find(':');
    // A colon in first place or a first character that is no letter rules out a scheme: ":x" and
    // "1a:b" are asset names, while "a:b" passes, since the check below holds for an empty rest.
    if (colon == std::string_view::npos || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    return std::ranges::all_of(text.substr(1, colon - 1), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// Drawn with the app at hand, so that a picture fetched since the last frame shows.
struct OptionAvatar {
    CloudAvatar avatar;
    orsolt::ui::SizeStep size;

    kui::Div render(kui::Window& window, kui::App& app) && {
        auto drawn = orsolt::ui::Avatar().name(avatar.text).size(size);
        if (avatar.image_url && !is_absolute_address(*avatar.image_url)) {
            drawn = std::move(drawn).picture(kui::SharedString(*avatar.image_url));
        } else if (avatar.image_url) {
            // While no picture is to be had, the avatar keeps only the name set above, so the row
            // never waits for the network.
            if (auto picture = avatar_picture(*avatar.image_url, app))
                drawn = std::move(drawn).picture(std::move(picture));
        }
        return std::move(drawn).render(window, app);
    }
};

}  // namespace

kui::AnyElement render_option_avatar(const CloudAvatar& avatar, orsolt::ui::SizeStep size) {
    return kui::into_any(OptionAvatar{avatar, size});
}

kui::AnyElement render_option_row(std::string label, const std::optional<CloudAvatar>& avatar) {
    auto row = kui::div();
    // The minimum width of zero, here and on the text, lets the row shrink below its content;
    // without it a long label would push outwards instead of ending in an ellipsis.
    row.flex().flex_row().items_center().gap(kui::rems(8.F / 14)).min_w(kui::Length(kui::px(0)));
    if (avatar) {
        row.child(render_option_avatar(*avatar, orsolt::ui::SizeStep::small()));
    }
    auto text = kui::div();
    // Chained calls run left to right, so the accessibility label takes its copy before the last
    // call moves the string away.
    text.role(kui::AccessRole::label)
        .aria_label(kui::SharedString(label))
        .min_w(kui::Length(kui::px(0)))
        .overflow_hidden()
        .whitespace_nowrap()
        .text_ellipsis()
        .child(kui::text(kui::SharedString(std::move(label))));
    return kui::into_any(
        std::move(row).child(design::apply_type_spec(std::move(text), design::TypeRole::T1)));
}

kui::AnyElement render_cloud_option_item(const CloudSelectOption& option) {
    return render_option_row(option.label, option.avatar);
}

std::shared_ptr<const orsolt::ui::ItemTitleRenderer> option_title_renderer(
    std::vector<CloudSelectOption> options) {
    // The renderer owns its options, so it may outlive the caller's list. An index past the end,
    // as after a list has shrunk, gives an empty row instead of a read out of bounds.
    return std::make_shared<const orsolt::ui::ItemTitleRenderer>(
        [options = std::move(options)](std::size_t item, kui::Window&, kui::App&) {
            return item < options.size() ? render_cloud_option_item(options[item])
                                         : render_option_row("", std::nullopt);
        });
}

std::shared_ptr<const std::vector<std::string>> option_check_values(
    std::span<const CloudSelectOption> options) {
    auto values = std::make_shared<std::vector<std::string>>();
    values->reserve(options.size());
    for (const CloudSelectOption& option : options)
        values->push_back(option.value);
    return values;
}

}  // namespace kelvanor::desk
