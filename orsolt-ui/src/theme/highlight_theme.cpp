#include "orsolt-ui/theme/highlight_theme.hpp"

#include "design/record_reader.hpp"
#include "orsolt-ui/design/design_color.hpp"
#include "orsolt-ui/design/design_tokens.hpp"

#include "ui-framework/fatal.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace orsolt::ui {

namespace {

using Json = nlohmann::ordered_json;

template <std::size_t N>
std::optional<std::size_t> index_of(const std::array<std::string_view, N>& names,
                                    std::string_view key) {
    auto it = std::find(names.begin(), names.end(), key);
    if (it == names.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - names.begin());
}

std::expected<std::optional<kui::Hsla>, std::string> read_color(const Json& v) {
    if (v.is_null())
        return std::optional<kui::Hsla>();
    if (!v.is_string())
        return std::unexpected("invalid type: " + design::describe_json(v) +
                               ", expected a string in the format #rrggbb or #rrggbbaa");
    // The parser reads any text safely and names what is wrong with it, characters beyond ASCII
    // included.
    auto color = design::parse_hex_color(v.get_ref<const std::string&>());
    if (!color)
        return std::unexpected(color.error());
    return std::optional<kui::Hsla>(*color);
}

std::expected<std::optional<ThemeFontStyle>, std::string> read_font_style(const Json& v) {
    if (v.is_null())
        return std::optional<ThemeFontStyle>();
    // The name is given as a string, or as the single key of an object.
    std::string s;
    if (v.is_object()) {
        if (v.size() != 1)
            return std::unexpected(
                std::string("invalid type: map, expected map with a single key"));
        s = v.begin().key();
    } else if (v.is_string()) {
        s = v.get_ref<const std::string&>();
    } else {
        return std::unexpected("invalid type: " + design::describe_json(v) +
                               ", expected string or map");
    }
    if (s == "normal")
        return std::optional(ThemeFontStyle::normal);
    if (s == "italic")
        return std::optional(ThemeFontStyle::italic);
    if (s == "underline")
        return std::optional(ThemeFontStyle::underline);
    return std::unexpected("unknown variant `" + s +
                           "`, expected one of `normal`, `italic`, `underline`");
}

std::expected<std::optional<std::uint16_t>, std::string> read_font_weight(const Json& v) {
    if (v.is_null())
        return std::optional<std::uint16_t>();
    // A JSON integer in 0..65535; built values hold small integers as signed ones.
    bool in_range =
        v.is_number_integer() &&
        (v.is_number_unsigned() ? v.get<std::uint64_t>() <= 65535
                                : v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= 65535);
    if (!in_range)
        return std::unexpected("invalid type: " + design::describe_json(v) + ", expected u16");
    auto w = static_cast<std::uint64_t>(v.get<std::int64_t>());
    if (w % 100 != 0 || w < 100 || w > 900)
        return std::unexpected("invalid value: " + std::to_string(w) +
                               ", expected one of: 100, 200, 300, 400, 500, 600, 700, 800, 900");
    return std::optional(static_cast<std::uint16_t>(w));
}

// A field's reader that keeps what `read` gives it, or hands its message to the record's reader.
template <typename T, typename Read>
auto kept(design::RecordReader& r, std::optional<T>& field, Read read) {
    return [&r, at = &field, read](const Json& v) {
        auto got = read(v);
        if (got)
            *at = *got;
        else
            r.fail(got.error());
    };
}

// A style and the syntax styles are records of the design document with every field optional
// and unknown members skipped.
ThemeStyle read_style(design::RecordReader& r, const Json& value) {
    ThemeStyle style;
    r.record(value, "ThemeStyle",
             {{"color", kept(r, style.color, read_color)},
              {"font_style", kept(r, style.font_style, read_font_style)},
              {"font_weight", kept(r, style.font_weight, read_font_weight)}},
             design::optional_fields_record);
    return style;
}

// The key each capture's style is written under: the capture's name, except that the
// documentation comment's key is written with an underscore ("comment_doc"), so the name with
// the full stop is no key (and is skipped as an unknown member).
std::string_view syntax_key(std::size_t capture) {
    const std::string_view name = syntax_capture_names[capture];
    return name == "comment.doc" ? "comment_doc" : name;
}

std::expected<std::optional<ThemeStyle>, std::string> read_optional_style(const Json& v) {
    if (v.is_null())
        return std::optional<ThemeStyle>();
    return ThemeStyle::from_json_value(v);
}

SyntaxColors read_syntax(design::RecordReader& r, const Json& value) {
    SyntaxColors out;
    std::vector<design::RecordField> fields;
    fields.reserve(syntax_capture_names.size());
    for (std::size_t i = 0; i < syntax_capture_names.size(); ++i)
        fields.push_back({syntax_key(i), kept(r, out.styles[i], read_optional_style)});
    r.record(value, "SyntaxColors", fields, design::optional_fields_record);
    return out;
}

template <typename T>
std::expected<T, std::string> read_record(const Json& value,
                                          T (*read)(design::RecordReader&, const Json&)) {
    design::RecordReader r;
    T out = read(r, value);
    if (r.failed())
        return std::unexpected(r.error());
    return out;
}

}  // namespace

std::expected<ThemeStyle, std::string> ThemeStyle::from_json_value(const Json& value) {
    return read_record(value, read_style);
}

std::expected<SyntaxColors, std::string> SyntaxColors::from_json_value(const Json& value) {
    return read_record(value, read_syntax);
}

const std::optional<ThemeStyle>* SyntaxColors::find(std::string_view capture) const {
    auto i = index_of(syntax_capture_names, capture);
    return i ? &styles[*i] : nullptr;
}

std::optional<ThemeStyle> HighlightTheme::capture_style(std::string_view capture) const {
    // "constant.builtin" falls back to "constant", "string.special.key" to "string".
    for (std::string_view name = capture; !name.empty();) {
        if (const auto* found = style.syntax.find(name); found && *found) {
            ThemeStyle out = **found;
            if (out.font_style == ThemeFontStyle::underline)
                out.font_style = ThemeFontStyle::normal;
            return out;
        }
        const auto dot = name.find('.');
        if (dot == std::string_view::npos)
            break;
        name = name.substr(0, dot);
    }
    return std::nullopt;
}

namespace {

using SetAsideMembers = std::vector<std::pair<std::string_view, const Json*>>;

// The status colours stand beside the editor keys; every other member set aside is ignored.
std::expected<void, std::string> read_status_colors(const SetAsideMembers& members,
                                                    StatusColors& status) {
    for (const auto& [key, v] : members) {
        auto i = index_of(status_color_keys, key);
        if (!i)
            continue;
        auto c = read_color(*v);
        if (!c)
            return std::unexpected(c.error());
        status.colors[*i] = *c;
    }
    return {};
}

}  // namespace

std::expected<HighlightThemeStyle, std::string> HighlightThemeStyle::from_json_value(
    const Json& value) {
    if (!value.is_object())
        return std::unexpected("invalid type: " + design::describe_json(value) +
                               ", expected struct HighlightThemeStyle");
    HighlightThemeStyle out;
    // The editor colours and the syntax styles are read in document order; every other member
    // is set aside and handed to the status colours once they are read. Every member may be
    // left out: a theme without syntax styles styles no capture.
    SetAsideMembers set_aside;
    for (const auto& [key, v] : value.items()) {
        if (key == "syntax") {
            auto syntax = SyntaxColors::from_json_value(v);
            if (!syntax)
                return std::unexpected(syntax.error());
            out.syntax = *syntax;
        } else if (auto i = index_of(editor_color_keys, key)) {
            auto c = read_color(v);
            if (!c)
                return std::unexpected(c.error());
            out.editor[*i] = *c;
        } else {
            set_aside.emplace_back(key, &v);
        }
    }
    if (auto status = read_status_colors(set_aside, out.status); !status)
        return std::unexpected(status.error());
    return out;
}

std::expected<HighlightTheme, std::string> read_highlight_theme(std::string_view document) {
    Json tree;
    try {
        tree = Json::parse(document);
    } catch (const Json::exception& e) {
        return std::unexpected("valid design tokens: " + std::string(e.what()));
    }
    Json syntax = tree.is_object() && tree.contains("syntax") ? tree["syntax"] : Json();
    auto style = HighlightThemeStyle::from_json_value(syntax);
    if (!style)
        return std::unexpected("valid syntax tokens: " + style.error());
    return HighlightTheme{"Orsolt", 1, *style};
}

std::shared_ptr<const HighlightTheme> registry_highlight_theme() {
    static const std::shared_ptr<const HighlightTheme> theme = [] {
        auto read = read_highlight_theme(design::design_token_document());
        if (!read)
            kui::fatal(read.error());
        return std::make_shared<const HighlightTheme>(std::move(*read));
    }();
    return theme;
}

}  // namespace orsolt::ui
