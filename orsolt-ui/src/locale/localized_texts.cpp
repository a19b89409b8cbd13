/*
 * Finds the kit's interface texts by locale and key, falling back to a broader locale and then to
 * English. The rows of a constant array are turned once into a nested table that does not change
 * afterwards, so lookups read it without a lock. The current locale is the one piece of state that
 * changes; the whole process shares it. A call that gives just a key copies that locale, walks the
 * fallback, and gets the key itself back when no text is found.
 */
#include "orsolt-ui/locale/localized_texts.hpp"

#include <atomic>
#include <memory>
#include <mutex>

namespace orsolt::ui {

namespace {

struct LocaleText {
    const char* locale;
    const char* key;
    const char* text;
};

// Every text of every locale; a locale without a key has no row for it.
const LocaleText texts[] = {
    {"en", "Calendar.month.January", "January"},
    {"it", "Calendar.month.January", "Gennaio"},
    {"zh-CN", "Calendar.month.January", "一月"},
    {"zh-HK", "Calendar.month.January", "一月"},
    {"zh-TW", "Calendar.month.January", "一月"},
    {"en", "Calendar.month.February", "February"},
    {"it", "Calendar.month.February", "Febbraio"},
    {"zh-CN", "Calendar.month.February", "二月"},
    {"zh-HK", "Calendar.month.February", "二月"},
    {"zh-TW", "Calendar.month.February", "二月"},
    {"en", "Calendar.month.March", "March"},
    {"it", "Calendar.month.March", "Marzo"},
    {"zh-CN", "Calendar.month.March", "三月"},
    {"zh-HK", "Calendar.month.March", "三月"},
    {"zh-TW", "Calendar.month.March", "三月"},
    {"en", "Calendar.month.April", "April"},
    {"it", "Calendar.month.April", "Aprile"},
    {"zh-CN", "Calendar.month.April", "四月"},
    {"zh-HK", "Calendar.month.April", "四月"},
    {"zh-TW", "Calendar.month.April", "四月"},
    {"en", "Calendar.month.May", "May"},
    {"it", "Calendar.month.May", "Maggio"},
    {"zh-CN", "Calendar.month.May", "五月"},
    {"zh-HK", "Calendar.month.May", "五月"},
    {"zh-TW", "Calendar.month.May", "五月"},
    {"en", "Calendar.month.June", "June"},
    {"it", "Calendar.month.June", "Giugno"},
    {"zh-CN", "Calendar.month.June", "六月"},
    {"zh-HK", "Calendar.month.June", "六月"},
    {"zh-TW", "Calendar.month.June", "六月"},
    {"en", "Calendar.month.July", "July"},
    {"it", "Calendar.month.July", "Luglio"},
    {"zh-CN", "Calendar.month.July", "七月"},
    {"zh-HK", "Calendar.month.July", "七月"},
    {"zh-TW", "Calendar.month.July", "七月"},
    {"en", "Calendar.month.August", "August"},
    {"it", "Calendar.month.August", "Agosto"},
    {"zh-CN", "Calendar.month.August", "八月"},
    {"zh-HK", "Calendar.month.August", "八月"},
    {"zh-TW", "Calendar.month.August", "八月"},
    {"en", "Calendar.month.September", "September"},
    {"it", "Calendar.month.September", "Settembre"},
    {"zh-CN", "Calendar.month.September", "九月"},
    {"zh-HK", "Calendar.month.September", "九月"},
    {"zh-TW", "Calendar.month.September", "九月"},
    {"en", "Calendar.month.October", "October"},
    {"it", "Calendar.month.October", "Ottobre"},
    {"zh-CN", "Calendar.month.October", "十月"},
    {"zh-HK", "Calendar.month.October", "十月"},
    {"zh-TW", "Calendar.month.October", "十月"},
    {"en", "Calendar.month.November", "November"},
    {"it", "Calendar.month.November", "Novembre"},
    {"zh-CN", "Calendar.month.November", "十一月"},
    {"zh-HK", "Calendar.month.November", "十一月"},
    {"zh-TW", "Calendar.month.November", "十一月"},
    {"en", "Calendar.month.December", "December"},
    {"it", "Calendar.month.December", "Dicembre"},
    {"zh-CN", "Calendar.month.December", "十二月"},
    {"zh-HK", "Calendar.month.December", "十二月"},
    {"zh-TW", "Calendar.month.December", "十二月"},
    {"en", "Calendar.week.0", "Su"},
    {"it", "Calendar.week.0", "Do"},
    {"zh-CN", "Calendar.week.0", "日"},
    {"zh-HK", "Calendar.week.0", "日"},
    {"zh-TW", "Calendar.week.0", "日"},
    {"en", "Calendar.week.1", "Mo"},
    {"it", "Calendar.week.1", "Lu"},
    {"zh-CN", "Calendar.week.1", "一"},
    {"zh-HK", "Calendar.week.1", "一"},
    {"zh-TW", "Calendar.week.1", "一"},
    {"en", "Calendar.week.2", "Tu"},
    {"it", "Calendar.week.2", "Ma"},
    {"zh-CN", "Calendar.week.2", "二"},
    {"zh-HK", "Calendar.week.2", "二"},
    {"zh-TW", "Calendar.week.2", "二"},
    {"en", "Calendar.week.3", "We"},
    {"it", "Calendar.week.3", "Me"},
    {"zh-CN", "Calendar.week.3", "三"},
    {"zh-HK", "Calendar.week.3", "三"},
    {"zh-TW", "Calendar.week.3", "三"},
    {"en", "Calendar.week.4", "Th"},
    {"it", "Calendar.week.4", "Gi"},
    {"zh-CN", "Calendar.week.4", "四"},
    {"zh-HK", "Calendar.week.4", "四"},
    {"zh-TW", "Calendar.week.4", "四"},
    {"en", "Calendar.week.5", "Fr"},
    {"it", "Calendar.week.5", "Ve"},
    {"zh-CN", "Calendar.week.5", "五"},
    {"zh-HK", "Calendar.week.5", "五"},
    {"zh-TW", "Calendar.week.5", "五"},
    {"en", "Calendar.week.6", "Sa"},
    {"it", "Calendar.week.6", "Sa"},
    {"zh-CN", "Calendar.week.6", "六"},
    {"zh-HK", "Calendar.week.6", "六"},
    {"zh-TW", "Calendar.week.6", "六"},
    {"en", "ComboBox.placeholder", "Please select"},
    {"it", "ComboBox.placeholder", "Seleziona"},
    {"zh-CN", "ComboBox.placeholder", "请选择"},
    {"zh-HK", "ComboBox.placeholder", "請選擇"},
    {"zh-TW", "ComboBox.placeholder", "請選擇"},
    {"en", "Dialog.cancel", "Cancel"},
    {"it", "Dialog.cancel", "Annulla"},
    {"zh-CN", "Dialog.cancel", "取消"},
    {"zh-HK", "Dialog.cancel", "取消"},
    {"zh-TW", "Dialog.cancel", "取消"},
    {"en", "Dialog.ok", "OK"},
    {"it", "Dialog.ok", "OK"},
    {"zh-CN", "Dialog.ok", "确定"},
    {"zh-HK", "Dialog.ok", "確定"},
    {"zh-TW", "Dialog.ok", "確定"},
    {"en", "Input.Copy", "Copy"},
    {"zh-CN", "Input.Copy", "复制"},
    {"zh-HK", "Input.Copy", "複製"},
    {"zh-TW", "Input.Copy", "複製"},
    {"en", "Input.Cut", "Cut"},
    {"zh-CN", "Input.Cut", "剪切"},
    {"zh-HK", "Input.Cut", "剪切"},
    {"zh-TW", "Input.Cut", "剪下"},
    {"en", "Input.Paste", "Paste"},
    {"zh-CN", "Input.Paste", "粘贴"},
    {"zh-HK", "Input.Paste", "貼上"},
    {"zh-TW", "Input.Paste", "貼上"},
    {"en", "Input.Replace", "Replace"},
    {"zh-CN", "Input.Replace", "替换"},
    {"zh-HK", "Input.Replace", "替換"},
    {"zh-TW", "Input.Replace", "取代"},
    {"en", "Input.Replace All", "Replace All"},
    {"zh-CN", "Input.Replace All", "全部替换"},
    {"zh-HK", "Input.Replace All", "全部替換"},
    {"zh-TW", "Input.Replace All", "全部取代"},
    {"en", "Input.Select All", "Select All"},
    {"zh-CN", "Input.Select All", "全选"},
    {"zh-HK", "Input.Select All", "全選"},
    {"zh-TW", "Input.Select All", "全選"},
    {"en", "List.search_placeholder", "Search..."},
    {"it", "List.search_placeholder", "Ricerca..."},
    {"zh-CN", "List.search_placeholder", "搜索..."},
    {"zh-HK", "List.search_placeholder", "搜索..."},
    {"zh-TW", "List.search_placeholder", "搜尋..."},
    {"en", "Select.placeholder", "Please select"},
    {"it", "Select.placeholder", "Seleziona"},
    {"zh-CN", "Select.placeholder", "请选择"},
    {"zh-HK", "Select.placeholder", "請選擇"},
    {"zh-TW", "Select.placeholder", "請選擇"},
};

// Guards the pointer below: both the read and the replacement of the current locale hold it.
std::mutex locale_mutex;
// Starts as English and is only replaced by a newly made string, so it is never null and is
// dereferenced unchecked. The string is const: a change of locale swaps the pointer.
std::shared_ptr<const std::string> locale_value = std::make_shared<const std::string>("en");

}  // namespace

// Built by the first call; C++ runs the initialiser of a local static once even when several
// threads arrive together. The texts live as long as the table, which lets lookups hand out views
// instead of copies.
const LocaleTexts& localized_texts() {
    static const LocaleTexts table = [] {
        LocaleTexts t;
        // Indexing creates a locale's inner map at its first row, so rows may stand in any order.
        // If a locale and key were listed twice, the later row would win.
        for (const auto& row : texts)
            t[row.locale][row.key] = row.text;
        return t;
    }();
    return table;
}

// Returns a copy made under the lock, so a later change of locale does not affect it.
std::string current_locale() {
    std::lock_guard lock(locale_mutex);
    return *locale_value;
}

// Takes any string without checking it against the table; the fallback at lookup deals with a
// locale that has no rows. The new string is built before locking, so its allocation does not hold
// up readers.
void set_current_locale(std::string locale) {
    auto value = std::make_shared<const std::string>(std::move(locale));
    std::lock_guard lock(locale_mutex);
    locale_value = std::move(value);
}

namespace {

// Exact match, with no fallback. An unknown locale and a known one that lacks the key both give
// nullopt, so the caller treats them alike; an empty text in the table would count as found.
std::optional<std::string_view> lookup(std::string_view locale, std::string_view key) {
    const LocaleTexts& table = localized_texts();
    auto texts = table.find(locale);
    if (texts == table.end())
        return std::nullopt;
    auto text = texts->second.find(key);
    if (text == texts->second.end())
        return std::nullopt;
    return std::string_view(text->second);
}

}  // namespace

// Fallback is per key: "it" has no row for Input.Copy and no hyphen to cut at, so that key gives
// the English "Copy", while Dialog.cancel still gives "Annulla". "it-CH" shortens to "it" and
// finds the Italian rows; "zh-SG" shortens to "zh", which has no rows, and ends in English. The
// result is nullopt only when English lacks the key too.
std::optional<std::string_view> localized_text(std::string_view locale, std::string_view key) {
    if (auto text = lookup(locale, key))
        return text;
    // Each turn cuts off at least the last hyphen, so the loop ends.
    while (true) {
        auto hyphen = locale.rfind('-');
        if (hyphen == std::string_view::npos)
            return lookup("en", key);
        locale = locale.substr(0, hyphen);
        // In a language tag, x only introduces the private subtags after it, so it goes when they
        // go. "zh-CN-x-a" is cut to "zh-CN-x" and then to "zh-CN", which is the next locale looked
        // up.
        while (locale.ends_with("-x"))
            locale.remove_suffix(2);
        if (auto text = lookup(locale, key))
            return text;
    }
}

// The result never points into the temporary locale string: it views the table's text or, for a
// key found nowhere, the caller's own key. In that second case it lasts only as long as the key's
// storage.
std::string_view localized(std::string_view key) {
    return localized_text(current_locale(), key).value_or(key);
}

}  // namespace orsolt::ui
