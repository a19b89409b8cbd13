/*
 * Checks how a telemetry page becomes a file: the name suggested for it, the text written and the
 * export that puts that text on disk. The tests build a page in a test window, turn it into a
 * persisted record and format that record with page_file_text. The last test takes the same
 * function's output as the expected file content, so a change of format moves both sides together
 * there and shows up in the earlier tests instead.
 */
#include "kelvanor-desk/page/page_export.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "page/page_window.hpp"
#include "support/temporary_folder.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

// Binary mode keeps line ends as they are on disk, so the result can be compared byte for byte. A
// file that can't be opened gives an empty string, not an error.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PageExport, APageFileIsAnIndentedListOfOnePage) {
    testing::PageWindow w(testing::page_record(0));
    EXPECT_EQ(suggested_page_file_name(w.read()), "Laps.kpg");
    const std::string text = page_file_text(w.read().to_persisted(w.app));
    EXPECT_EQ(text.substr(0, 5), "[\n  {");
    EXPECT_EQ(text.substr(text.size() - 3), "}\n]");

    const auto read = application::read_text_value<application::records::pages::PageFile>(text);
    ASSERT_TRUE(read.has_value()) << read.error();
    const auto keys =
        application::write_value<application::Record<PersistedTelemetryPage>>(read->front());
    // The names come from writing the parsed record again, not from the text itself. They are
    // compared as a sequence, so moving a field fails the test just as adding or removing one
    // does.
    std::vector<std::string> names;
    for (auto it = keys.begin(); it != keys.end(); ++it)
        names.push_back(it.key());
    EXPECT_EQ(names, (std::vector<std::string>{"id", "show_sectors", "events", "name", "layout"}));

    // The suggested file name is the page name made fit for a file name.
    struct Case {
        const char* page_name;
        const char* suggested;  // empty: the dialog suggests nothing
    };
    // In the first case the outer spaces go, the colon, slash and question mark each become an
    // underscore, and the inner spaces stay. A name with nothing usable left gives an empty string
    // without the extension.
    for (const Case& c : {Case{" Qualifying: lap 1/2? ", "Qualifying_ lap 1_2_.kpg"},
                          Case{"a\tb", "a_b.kpg"}, Case{" .. ", ""}, Case{"", ""}}) {
        w.app.update(w.page, [&](TelemetryPage& page, auto&) { page.name = c.page_name; });
        EXPECT_EQ(suggested_page_file_name(w.read()), c.suggested) << '"' << c.page_name << '"';
    }
}

// A saved page holds its plot rows' heights as their exact values, and its widget rows' heights
// as the shortest text that reads back as the same value.
TEST(PageExport, PlotRowHeightsAreExactAndWidgetRowHeightsShortest) {
    testing::PageWindow w(testing::page_record(1, 2));
    struct Case {
        const char* page_name;
        const char* suggested;  // empty: the dialog suggests nothing
    };
    for (const Case& c : {Case{" Qualifying: lap 1/2? ", "Qualifying_ lap 1_2_.kpg"},
                          Case{"a\tb", "a_b.kpg"}, Case{" .. ", ""}, Case{"", ""}}) {
        w.app.update(w.page, [&](TelemetryPage& page, auto&) { page.name = c.page_name; });
        EXPECT_EQ(suggested_page_file_name(w.read()), c.suggested) << '"' << c.page_name << '"';
    }
    const std::string text = page_file_text(w.read().to_persisted(w.app));
    auto count = [&](std::string_view needle) {
        std::size_t found = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++found;
        return found;
    };
    EXPECT_EQ(count(R"("height": 0.3333333432674408)"), 1u) << text;
    // The comma is part of the match: 0.33333334 is also how the plot row's longer
    // 0.3333333432674408 begins, so without it that height would be counted here too.
    EXPECT_EQ(count(R"("height": 0.33333334,)"), 2u) << text;
}

TEST(PageExport, ExportingWritesInTheBackgroundAndReportsFailures) {
    testing::TemporaryFolder folder;
    testing::PageWindow w(testing::page_record(2));
    const auto target = folder.path() / "Laps.kpg";
    // The outer optional tells whether the callback has run, the inner expected whether the export
    // succeeded.
    std::optional<std::expected<void, std::string>> outcome;
    export_page_to(w.page.downgrade(), target, w.app, [&](auto result) { outcome = result; });
    w.test_app.run_until_parked();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->has_value());
    EXPECT_EQ(read_file(target), page_file_text(w.read().to_persisted(w.app)));

    // Cleared so that the first export's result can't stand in for the second's.
    outcome.reset();
    // The temporary stream closes at the end of this statement, so a regular file is in place
    // where the next target path needs a folder.
    std::ofstream(folder.path() / "plain-file") << "not a folder";
    export_page_to(w.page.downgrade(), folder.path() / "plain-file" / "Laps.kpg", w.app,
                   [&](auto result) { outcome = result; });
    w.test_app.run_until_parked();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->has_value());
    EXPECT_EQ(read_file(target), page_file_text(w.read().to_persisted(w.app)))
        << "a failed export leaves other files alone";
}

}  // namespace
}  // namespace kelvanor::desk
