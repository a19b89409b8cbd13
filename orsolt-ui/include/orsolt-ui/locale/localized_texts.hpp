#pragma once
// The kit's own few words (month names, placeholders, dialog and context-menu buttons) by key, in
// the current locale, falling back to shorter locales and then to English.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orsolt::ui {

using LocaleTexts =
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>;

// Built once, on first use; read-only afterwards.
const LocaleTexts& localized_texts();

std::string current_locale();
void set_current_locale(std::string locale);

std::optional<std::string_view> localized_text(std::string_view locale, std::string_view key);
// The text of `key` in the current locale, or the key itself when no locale has it.
std::string_view localized(std::string_view key);

}  // namespace orsolt::ui
