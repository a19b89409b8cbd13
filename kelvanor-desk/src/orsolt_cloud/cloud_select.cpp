/*
 * Trims typed text, looks teams up by id, and builds, filters, sorts and selects the options of a
 * choice field. A selection is an index into the options vector, not a value, so the order of
 * calls matters: sorting moves options without adjusting a stored index. Sort first, then call
 * select_value.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_select.hpp"

#include "telemetry-lib/cloud/offline_filter.hpp"

#include <algorithm>

namespace kelvanor::desk {

namespace {

bool is_ascii_space(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The white space characters beyond ASCII, in UTF-8.
constexpr std::string_view wide_spaces[] = {"\u0085", "\u00a0", "\u1680", "\u2000", "\u2001",
                                            "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
                                            "\u2007", "\u2008", "\u2009", "\u200a", "\u2028",
                                            "\u2029", "\u202f", "\u205f", "\u3000"};

std::size_t leading_space(std::string_view t) {
    if (!t.empty() && is_ascii_space(static_cast<unsigned char>(t.front())))
        return 1;
    // The result counts bytes, not characters: a leading no-break space takes two bytes in UTF-8,
    // so 2 comes back and trim_white_space drops both. Zero ends its loop.
    for (std::string_view space : wide_spaces)
        if (t.starts_with(space))
            return space.size();
    return 0;
}

std::size_t trailing_space(std::string_view t) {
    if (!t.empty() && is_ascii_space(static_cast<unsigned char>(t.back())))
        return 1;
    for (std::string_view space : wide_spaces)
        if (t.ends_with(space))
            return space.size();
    return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    while (std::size_t n = leading_space(text))
        text.remove_prefix(n);
    while (std::size_t n = trailing_space(text))
        text.remove_suffix(n);
    return text;
}

// The result points into the caller's vector and is valid only until that vector changes or goes
// away.
const OrganizationRef* find_team(const std::vector<OrganizationRef>& teams, std::string_view id) {
    for (const OrganizationRef& team : teams)
        if (team.id == id)
            return &team;
    return nullptr;
}

CloudSelectOption CloudSelectOption::from_team(const OrganizationRef& team) {
    return {.value = team.id,
            .label = team.name,
            .avatar = CloudAvatar{.text = team.name, .image_url = team.logo_url},
            .flag = true};
}

bool CloudSelectOption::matches(std::string_view query) const {
    if (query.empty())
        return true;
    return telemetry::lowercase_text(label).find(telemetry::lowercase_text(query)) !=
           std::string::npos;
}

const CloudSelectOption* CloudSelect::selected_option() const {
    // An index left over from a longer options list counts as no selection.
    if (!selected || *selected >= options.size())
        return nullptr;
    return &options[*selected];
}

void CloudSelect::select_value(std::string_view value) {
    // Cleared first, so that a value no option has leaves nothing selected. Among duplicates the
    // first option wins.
    selected.reset();
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].value == value) {
            selected = i;
            return;
        }
    }
}

void sort_options_by_label(std::vector<CloudSelectOption>& options) {
    std::vector<std::pair<std::string, CloudSelectOption>> keyed;
    keyed.reserve(options.size());
    // The lowercase key is made before the option is moved, since the move itself happens inside
    // emplace_back. Equal keys keep their order: "beta", "Alpha", "ALPHA" becomes "Alpha",
    // "ALPHA", "beta".
    for (CloudSelectOption& option : options)
        keyed.emplace_back(telemetry::lowercase_text(option.label), std::move(option));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    options.clear();
    for (auto& [key, option] : keyed)
        options.push_back(std::move(option));
}

CloudSelect filter_select_with_all_choice(std::string label) {
    CloudSelect select;
    select.options.push_back({.value = "", .label = std::move(label)});
    // The selection is row 0, so further options must be added after it.
    select.selected = 0;
    return select;
}

}  // namespace kelvanor::desk
