/*
 * Writes script settings to disk and reads them back, and turns values and units into the texts
 * the editors show. The file checks work in temporary folders and cover the exact layout, the
 * refusal of malformed or newer files and what a failed write leaves. The unit checks go both
 * ways, from label to unit and back, so that a stored text cannot come to mean another unit.
 */
#include "kelvanor-desk-model/state/script_settings_file.hpp"

#include <gtest/gtest.h>

#include <map>

#include <fstream>
#include <limits>

#include "support/temporary_folder.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::CanonicalUnit;

// Binary mode keeps line ends as given. The stream is a temporary, so it is flushed and closed
// when the statement ends and the file can be read at once.
void write_text(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Returns the bytes unchanged, which the layout checks rely on; a file that cannot be opened gives
// an empty string.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(ScriptSettingsFile, WrittenSettingsReadBackTheSame) {
    testing::TemporaryFolder folder;
    const auto path = folder.path() / default_script_settings_file_name;
    const ScriptSettings settings = {{"mass", SettingValue::make(720.0, std::nullopt)},
                                     {"pressure", SettingValue::make(1.8, "bar")}};
    ASSERT_TRUE(write_script_settings_file(path, script_settings_document(settings)));
    const std::string text = read_text(path);
    // The first 40 characters are the brace, the line break, two spaces and the whole "format"
    // member, so that member has to come first.
    EXPECT_EQ(text.substr(0, 40), "{\n  \"format\": \"kelvanor_script_settings\"");
    EXPECT_NE(text.back(), '\n');
    // A setting without a unit is written with no unit member at all, and a whole number keeps its
    // ".0".
    EXPECT_NE(text.find("\"mass\": {\n      \"value\": 720.0\n    }"), std::string::npos) << text;
    auto read = read_script_settings_file(path);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, settings);
}

TEST(ScriptSettingsFile, AFileThatIsNotASettingsFileIsRefusedInItsOwnWords) {
    testing::TemporaryFolder folder;
    const auto path = folder.path() / "settings.json";
    EXPECT_FALSE(read_script_settings_file(folder.path() / "missing.json"));
    // The stray word stands on the third line, and the error has to say so.
    write_text(path, "{\n  \"mass\": 720,\n  oops\n}");
    auto broken = read_script_settings_file(path);
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().find("line 3"), std::string::npos) << broken.error();
    // The version is the text "1" and not the number, and it is answered like a version that is
    // too new.
    write_text(path, R"({"format":"kelvanor_script_settings","version":"1","settings":{}})");
    EXPECT_EQ(read_script_settings_file(path).error(),
              "This settings file was written by a newer Kelvanor.");
    // A name given twice is read from its later occurrence.
    write_text(path, R"({"mass":1,"mass":2})");
    auto twice = read_script_settings_file(path);
    ASSERT_TRUE(twice) << twice.error();
    EXPECT_EQ(twice->at("mass").value, 2.0);
}

TEST(ScriptSettingsFile, AFailedWriteLeavesNothingBehind) {
    testing::TemporaryFolder folder;
    const auto taken = folder.path() / "settings.json";
    std::filesystem::create_directory(taken);  // a folder stands where the file would go
    EXPECT_FALSE(write_script_settings_file(taken, script_settings_document({})));
    EXPECT_TRUE(std::filesystem::is_directory(taken));
    // Exactly one entry, the folder made above, shows that the failed write left no other file
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(ScriptSettingsFile, ValuesReadAsTheEditorsShowThem) {
    const double huge = std::numeric_limits<double>::max();
    struct Case {
        double value;
        std::optional<std::string> unit;
        std::string text;
    };
    // Values are rounded to nine decimals: 0.1 + 0.2 is slightly more than 0.3 and shows as "0.3",
    // while 1e-10 rounds to "0". The negative one must lose its sign as well.
    const std::vector<Case> cases = {
        {0.1, std::nullopt, "0.1"}, {0.1 + 0.2, std::nullopt, "0.3"},
        {1e-10, std::nullopt, "0"}, {-1e-10, std::nullopt, "0"},
        {2.5, "kg", "2.5 kg"},      {720.0, std::nullopt, "720"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(setting_value_text({c.value, c.unit}), c.text) << c.value;
    // Too large to scale by 10^9: shown as itself.
    EXPECT_EQ(setting_value_text({huge, std::nullopt}).size(), 309U);
}

// The editors offer each unit under a text that reads back as that unit: its symbol, else its
// sub-unit's name ("g" reads as g-force, so grams are "Grams"; a count has no symbol).
TEST(ScriptSettingsFile, EveryOfferedUnitIsNamedByATextThatReadsBackAsIt) {
    std::map<std::string, telemetry::ConcreteUnit> offered;
    for (const ScriptUnitLabel& listed : script_unit_catalogue()) {
        EXPECT_NE(listed.unit.kind(), CanonicalUnit::None);
        EXPECT_NE(listed.unit.kind(), CanonicalUnit::Custom);
        // The map refuses a label it already holds, so a second unit under the same text fails
        // here.
        EXPECT_TRUE(offered.emplace(std::string(listed.label), listed.unit).second)
            << "one text names one unit: " << listed.label;
        const auto read = script_unit_from_text(listed.label);
        ASSERT_TRUE(read) << listed.label;
        EXPECT_EQ(*read, listed.unit) << listed.label;
        EXPECT_EQ(script_unit_text(listed.unit), std::string(listed.label));
    }
    struct Case {
        const char* label;
        CanonicalUnit kind;
    };
    // The loop above would pass on an empty catalogue, so a few labels are looked up by name. "g"
    // and "Grams" must lead to different kinds.
    for (const Case& c :
         {Case{"g", CanonicalUnit::Acceleration}, Case{"Grams", CanonicalUnit::Weight},
          Case{"kg", CanonicalUnit::Weight}, Case{"Count", CanonicalUnit::Count},
          Case{"km/h", CanonicalUnit::Speed}}) {
        ASSERT_TRUE(offered.contains(c.label)) << c.label;
        EXPECT_EQ(offered.at(c.label).kind(), c.kind) << c.label;
    }
}

// A unit whose sub-unit the catalogue does not offer has no text, even when its kind has one: a
// fraction of one is not stored under "%", which scripts would read as a hundred times more.
TEST(ScriptSettingsFile, AUnitIsNamedOnlyByItsOwnSubUnit) {
    using telemetry::ConcreteUnit;
    struct Case {
        const char* name;
        ConcreteUnit unit;
        std::optional<std::string> text;
    };
    // Both units are percentages by kind, so a lookup by kind alone would give "%" for the two of
    // them.
    const Case cases[] = {
        {"a percentage", ConcreteUnit(telemetry::PercentageUnit::Percent), "%"},
        {"a fraction of one", ConcreteUnit(telemetry::PercentageUnit::UnitFraction), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script_unit_text(c.unit), c.text) << c.name;
}

}  // namespace
}  // namespace kelvanor::desk
