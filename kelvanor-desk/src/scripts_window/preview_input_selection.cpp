/*
 * Works out the one-line text that a channel input shows for its current selection. An override is
 * looked up among the control's choices by comparing bindings with preview_values_match; without
 * one, the text comes from the control's "automatic" and "optional" members, in that order.
 */
#include "kelvanor-desk/scripts_window/preview_input_selection.hpp"

#include <algorithm>

namespace kelvanor::desk {

namespace {

// Null means a missing key or a non-object, so a key that is present with a JSON null can still be
// told apart.
const application::Json* selection_member(const application::Json& value, std::string_view key) {
    if (!value.is_object())
        return nullptr;
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

std::string selection_label(const application::Json& choice) {
    const auto* label = selection_member(choice, "label");
    return label && label->is_string() ? label->get<std::string>() : std::string();
}

}  // namespace

bool preview_values_match(const application::Json& a, const application::Json& b) {
    using Type = application::Json::value_t;
    // Types must agree at every level, so integer 1 does not match floating-point 1.0.
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
        case Type::array:
            return a.size() == b.size() &&
                   std::equal(a.begin(), a.end(), b.begin(), preview_values_match);
        case Type::object:
            if (a.size() != b.size())
                return false;
            // With equal sizes, finding every key of a in b proves the key sets are the same, so
            // no second pass over b is needed. Key order does not matter.
            for (const auto& [key, value] : a.items()) {
                const auto* other = selection_member(b, key);
                if (!other || !preview_values_match(value, *other))
                    return false;
            }
            return true;
        default:
            return a == b;  // same type: strings by bytes, numbers by value (NaN never)
    }
}

std::string preview_channel_selection_text(const InputControl& control,
                                           const std::optional<application::Json>& override_value) {
    const auto* choices = selection_member(control, "choices");
    // An override settles the text here even when no choice matches it; it does not fall through
    // to the automatic wording, which would hide that a selection exists. The first matching
    // choice wins.
    if (override_value) {
        if (choices && choices->is_array())
            for (const auto& choice : *choices)
                if (const auto* binding = selection_member(choice, "binding");
                    binding && preview_values_match(*binding, *override_value))
                    return cut_preview_text(selection_label(choice));
        return "Unavailable selection";
    }
    if (const auto* automatic = selection_member(control, "automatic");
        automatic && automatic->is_string())
        return cut_preview_text("Automatic: " + automatic->get<std::string>());
    // Only a boolean true counts; a number or a string does not.
    if (const auto* optional = selection_member(control, "optional"); optional && *optional == true)
        return "Optional";
    return "Choose channel";
}

}  // namespace kelvanor::desk
