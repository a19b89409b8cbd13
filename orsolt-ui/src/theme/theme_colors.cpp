/*
 * Turns the design tokens into the theme's flat array of colours, and that array into fills. A
 * constant table names the token behind each position, and one loop looks the tokens up and lowers
 * the alpha where the table also names an opacity. The fills copy the colours position by
 * position, so the table, the colours and the fills share one index.
 */
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/theme/theme.hpp"

#include "ui-framework/fatal.hpp"

#include <algorithm>
#include <string_view>

namespace orsolt::ui {

namespace {

// One position of the theme's colours: a colour token, and an opacity key for the few that are
// drawn see-through.
struct ThemeColorSource {
    std::string_view token;
    // Left empty, the colour keeps the alpha its token has.
    std::string_view opacity = {};
};

// The order is the meaning: row i fills colors.values[i], so a row put in or taken out shifts all
// that follow. The counts in the comments start at 1, which places number 52, "primary" with
// "range_fill", at index 51. Too many rows do not compile, but too few do, and leave empty token
// names at the end.
constexpr std::array<ThemeColorSource, theme_color_count> theme_color_sources = {{
    // 1-10
    {"hover"},
    {"foreground"},
    {"panel"},
    {"panel"},
    {"app"},
    {"border"},
    {"floating"},
    {"selected"},
    {"foreground"},
    {"hover"},
    // 11-20
    {"danger"},
    {"danger"},
    {"app"},
    {"danger"},
    {"primary"},
    {"primary_pressed"},
    {"foreground"},
    {"primary_hover"},
    {"primary"},
    {"primary_pressed"},
    // 21-30
    {"foreground"},
    {"primary_hover"},
    {"secondary"},
    {"selected"},
    {"foreground"},
    {"hover"},
    {"success"},
    {"success"},
    {"foreground"},
    {"success"},
    // 31-40
    {"warning"},
    {"warning"},
    {"foreground"},
    {"warning"},
    {"panel"},
    {"foreground"},
    {"foreground"},
    {"tertiary"},
    {"switch_on"},
    {"accent"},
    // 41-50
    {"primary"},
    {"warning"},
    {"panel"},
    {"panel"},
    {"danger"},
    {"danger"},
    {"app"},
    {"danger"},
    {"panel"},
    {"foreground"},
    // 51-60
    {"primary"},
    {"primary", "range_fill"},
    {"foreground"},
    {"primary"},
    {"primary_pressed"},
    {"foreground"},
    {"primary_hover"},
    {"selected"},
    {"tertiary"},
    {"tertiary_pressed"},
    // 61-70
    {"tertiary_hover"},
    {"panel"},
    {"selected"},
    {"transparent"},
    {"panel"},
    {"panel"},
    {"hover"},
    {"secondary"},
    {"muted"},
    {"app"},
    // 71-80
    {"foreground"},
    {"primary"},
    {"primary_pressed"},
    {"foreground"},
    {"primary_hover"},
    {"primary"},
    {"primary"},
    {"border"},
    {"border"},
    {"unchecked"},
    // 81-90
    {"secondary"},
    {"selected"},
    {"support"},
    {"hover"},
    {"accent", "selection"},
    {"panel"},
    {"panel"},
    {"foreground"},
    {"border"},
    {"foreground"},
    // 91-100
    {"panel"},
    {"foreground"},
    {"panel"},
    {"foreground"},
    {"foreground"},
    {"success"},
    {"foreground"},
    {"success"},
    {"success"},
    {"border"},
    // 101-110
    {"foreground"},
    {"app"},
    {"panel"},
    {"foreground"},
    {"panel"},
    {"panel"},
    {"foreground"},
    {"panel"},
    {"panel"},
    {"border"},
    // 111-120
    {"panel"},
    {"floating"},
    {"support"},
    {"panel"},
    {"foreground"},
    {"panel"},
    {"border"},
    {"app"},
    {"app"},
    {"panel"},
    // 121-130
    {"border"},
    {"panel"},
    {"warning"},
    {"warning"},
    {"warning"},
    {"foreground"},
    {"app", "modal_scrim"},
    {"border"},
    {"danger"},
    {"panel"},
    // 131-140
    {"success"},
    {"panel"},
    {"primary"},
    {"panel"},
    {"warning"},
    {"panel"},
    {"global_best"},
    {"panel"},
    {"panel"},
    {"panel"},
}};

// An unknown key is fatal, and a value outside 0 to 1 is brought to the nearer end.
float opacity_of(std::string_view key) {
    const auto& opacity = design::design_tokens().opacity;
    auto it = opacity.find(std::string(key));
    if (it == opacity.end())
        kui::fatal("no entry found for key");
    return std::clamp(it->second, 0.f, 1.f);
}

}  // namespace

ThemeColors theme_colors_from_tokens() {
    ThemeColors colors;
    for (std::size_t i = 0; i < theme_color_count; ++i) {
        const ThemeColorSource& source = theme_color_sources[i];
        kui::Hsla color = design::design_color(source.token);
        // The opacity multiplies the token's own alpha and does not replace it: a token at 0.8
        // with an opacity of 0.5 is drawn at 0.4.
        if (!source.opacity.empty())
            color.a = std::clamp(color.a * opacity_of(source.opacity), 0.f, 1.f);
        colors.values[i] = color;
    }
    return colors;
}

// The fills are copies and do not follow later changes, so whoever replaces a theme's colours has
// to call this again.
ThemeFills theme_fills(const ThemeColors& colors) {
    ThemeFills fills{};
    for (std::size_t i = 0; i < theme_color_count; ++i)
        fills[i] = ThemeFill{colors.values[i]};
    return fills;
}

}  // namespace orsolt::ui
