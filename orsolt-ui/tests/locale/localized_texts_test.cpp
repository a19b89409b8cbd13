/*
 * Checks the kit's texts at three levels: lookup by explicit locale and key, the table behind it,
 * and the words picked through the current locale. localized_text reports a missing text as no
 * value, while localized hands back the key itself. The current locale outlives a test, so the
 * test that changes it puts it back.
 */
#include "orsolt-ui/locale/localized_texts.hpp"

#include <gtest/gtest.h>

namespace orsolt::ui {
namespace {

struct LocaleCase {
    const char* locale;
    const char* key;
    const char* text;  // null: no text
};

// The table holds no fr, so fr and fr-CA end at the English text. Keys match by exact case:
// "Input.select all" finds nothing although "Input.Select All" exists.
TEST(LocalizedTexts, LookupsFallBackToShorterLocalesThenEnglish) {
    const LocaleCase cases[] = {
        {"en", "Calendar.week.0", "Su"},
        {"en", "List.search_placeholder", "Search..."},
        {"it", "Dialog.cancel", "Annulla"},
        {"it", "Input.Copy", "Copy"},
        {"zh-HK", "Input.Cut", "剪切"},
        {"zh-TW", "Input.Cut", "剪下"},
        {"zh-CN", "Select.placeholder", "请选择"},
        {"zh-Hant-TW", "Dialog.ok", "OK"},
        {"fr", "Dialog.ok", "OK"},
        {"fr-CA", "Calendar.month.May", "May"},
        {"en-x-private", "Input.Select All", "Select All"},
        {"en", "Input.select all", nullptr},
        {"en", "Combobox.placeholder", nullptr},
        {"it", "No.such.key", nullptr},
    };
    for (const auto& c : cases) {
        auto text = localized_text(c.locale, c.key);
        if (c.text)
            EXPECT_EQ(text, std::optional<std::string_view>(c.text)) << c.locale << " " << c.key;
        else
            EXPECT_FALSE(text) << c.locale << " " << c.key;
    }
}

TEST(LocalizedTexts, TableHoldsEachLocalesKeys) {
    const LocaleTexts& t = localized_texts();
    EXPECT_EQ(t.size(), 5u);
    EXPECT_EQ(t.at("en").size(), 30u);
    // With 24 keys against 30, at least six English texts have no Italian one and depend on the
    // fallback.
    EXPECT_EQ(t.at("it").size(), 24u);
    EXPECT_EQ(t.at("zh-CN").size(), 30u);
    EXPECT_EQ(t.at("zh-HK").size(), 30u);
    EXPECT_EQ(t.at("zh-TW").size(), 30u);
}

TEST(LocalizedTexts, CurrentLocaleDrivesTheKitsWords) {
    EXPECT_EQ(current_locale(), "en");
    EXPECT_EQ(localized("Dialog.cancel"), "Cancel");
    set_current_locale("it");
    EXPECT_EQ(localized("Dialog.cancel"), "Annulla");
    EXPECT_EQ(localized("Input.Paste"), "Paste");
    EXPECT_EQ(localized("Select.missing"), "Select.missing");
    // Reached even after a failed check, since EXPECT does not leave the test; otherwise later
    // tests in this process would start in Italian.
    set_current_locale("en");
}

}  // namespace
}  // namespace orsolt::ui
