#pragma once
// The choices of the cloud browser's selects (teams, events, tracks, tags, drivers) and the
// select state that holds them with the chosen one.

#include "kelvanor-desk/orsolt_cloud/cloud_records.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::desk {

struct CloudAvatar {
    std::string text;
    std::optional<std::string> image_url;
    friend bool operator==(const CloudAvatar&, const CloudAvatar&) = default;
};

struct CloudSelectOption {
    std::string value;
    std::string label;
    std::optional<CloudAvatar> avatar = std::nullopt;
    bool flag = false;
    friend bool operator==(const CloudSelectOption&, const CloudSelectOption&) = default;

    // The team's id as value, its name as label and avatar text, its logo as avatar image.
    static CloudSelectOption from_team(const OrganizationRef& team);
    // Whether the label contains the query as a substring, both lower-cased by the full Unicode
    // mapping; an empty query matches every option.
    bool matches(std::string_view query) const;
};

// A select over cloud options; the chosen option is kept by position.
struct CloudSelect {
    std::vector<CloudSelectOption> options;
    std::optional<std::size_t> selected;
    std::optional<std::string> filter_placeholder;  // the filter field's text, when it has one

    const CloudSelectOption* selected_option() const;
    // Chooses the first option with `value`; an empty value chooses the all-choice (the option
    // without value) when there is one. Nothing is chosen when no option has the value.
    void select_value(std::string_view value);
};

// Sorts by label lower-cased by the Unicode mapping, compared byte for byte; stable.
void sort_options_by_label(std::vector<CloudSelectOption>& options);

// Text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

// A select whose only choice is the all-choice `label` (no value), chosen.
CloudSelect filter_select_with_all_choice(std::string label);

}  // namespace kelvanor::desk
