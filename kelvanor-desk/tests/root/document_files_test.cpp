/*
 * Checks what opening page, layout and workspace files does: which pages the window shows
 * afterwards, which message the user gets and which folder is remembered. The window tests build a
 * `RootFixture`, write files into its folder, open them by path or through the dialog, and then
 * read back the root view, the notifications and the dialogs. The parsing tests call
 * `read_page_file` or `parse_layout` directly and look at the error text. Expected columns belong
 * to the literal JSON beside them, so adding a character ahead of a fault moves the number.
 */
#include "kelvanor-desk/root/document_files.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "root/root_fixture.hpp"

namespace kelvanor::desk {
namespace {

using root::Json;
using testing::RootFixture;

// Gives a single page object, so a page file needs brackets around it and a layout file puts it in
// its `pages` list. Both arguments go into the JSON unescaped: a quote or a backslash in a name
// would break or change the text.
std::string page_text(const std::string& name, const std::string& id) {
    return R"({"id":")" + id + R"(","name":")" + name + R"(","rows":[]})";
}

// The names come in page order, so comparing the vectors checks order and count together, and an
// empty vector means that the window has no page.
std::vector<std::string> page_names(RootFixture& f) {
    std::vector<std::string> names;
    for (const auto& entry : f.root().read(f.app).pages()) {
        names.push_back(f.root().read(f.app).page_name(entry, f.app));
    }
    return names;
}

TEST(DocumentFiles, APageFileAddsItsPagesWithNewIdsAndTheLastBecomesActive) {
    RootFixture f;
    const std::string first_id = application::Uuid::random_v4().to_string();
    // The extension is in capitals on purpose: the file must still be taken for a page file.
    const auto file = f.folder / "exported.KPG";
    testing::write_text(file, "[" + page_text("Braking", first_id) + "," +
                                  page_text("Corners", application::Uuid::random_v4().to_string()) +
                                  "]");
    f.open_paths({file});
    EXPECT_EQ(page_names(f), (std::vector<std::string>{"Braking", "Corners"}));
    // The index counts from zero. Two pages went into a window that had none, so 1 is "Corners",
    // the last one read.
    EXPECT_EQ(f.root().read(f.app).active_page(), 1U);
    EXPECT_NE(f.root().read(f.app).record_layout(f.app).pages[0]["id"], first_id)
        << "an imported page never keeps its id";
    // Page files share the remembered folder of layout files; there is no separate kind for them
    // in this check.
    EXPECT_EQ(LastUsedFolders::get(f.app, LastUsedFolderKind::Layout), f.folder.path());
}

// Importing a page file hands the keyboard to the page shown afterwards, also when the file held
// no page and the page shown is the one that was shown before; either way it counts as a change.
TEST(DocumentFiles, APageFileGivesTheKeyboardToTheShownPageEvenWhenItHoldsNone) {
    struct Case {
        std::string content;
        std::vector<std::string> names;
    };
    // In the first case "Mine" stays alone at index 0; in the second "Braking" lands behind it at
    // index 1. That is why the active index can be written as the number of names less one for
    // both.
    const Case cases[] = {
        {"[]", {"Mine"}},
        {"[" + page_text("Braking", application::Uuid::random_v4().to_string()) + "]",
         {"Mine", "Braking"}},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps the pages, the focus and the revision of one import
        // out of the next.
        RootFixture f;
        f.update_root([&](root::Root& view, kui::Window& w, kui::Context<root::Root>& cx) {
            view.add_page_and_select(
                Json::parse(page_text("Mine", application::Uuid::random_v4().to_string())), w, cx);
        });
        // The focus is first moved to a handle that belongs to no page. Without this the page
        // added above might still hold the keyboard, and the focus check after the import would
        // pass without the import doing anything.
        const kui::FocusHandle elsewhere;
        f.window().focus(elsewhere);
        f.settle();
        ASSERT_FALSE(f.root().read(f.app).page_has_focus(f.window(), f.app));
        // Taken after the setup, because the import is measured against it: the revision has to
        // grow by exactly one, whether the file brought a page or none.
        const std::uint64_t revision = f.root().read(f.app).layout_revision();
        const auto file = f.folder / "pages.kpg";
        testing::write_text(file, c.content);
        f.open_paths({file});
        EXPECT_EQ(page_names(f), c.names) << c.content;
        EXPECT_EQ(f.root().read(f.app).active_page(), c.names.size() - 1) << c.content;
        EXPECT_TRUE(f.root().read(f.app).page_has_focus(f.window(), f.app)) << c.content;
        EXPECT_EQ(f.root().read(f.app).layout_revision(), revision + 1) << c.content;
    }
}

// A page that does not read is told with the line and column where the reader met its fault.
TEST(DocumentFiles, ADamagedPageOrLayoutFileIsOneNotificationAndChangesNothing) {
    // `name` is also the name of the file written, so its extension decides whether the page
    // reader or the layout reader meets the content.
    struct Case {
        const char* name;
        std::string content;
        std::string expected;
    };
    // Columns count from 1. A missing field is placed just behind the closing brace of its object:
    // in nameless.kpg that brace is character 28, so the error says 29. A value of the wrong type
    // is placed where it starts: "none" in rows.kpg opens at 27, and the 7 in number.klo is
    // character 27. In long.klo the third element, at 7, is one more than the positional form
    // takes. Where the expected text is built by calling the reader, only the prefix and the
    // passing on of its message are pinned.
    const Case cases[] = {
        {"object.kpg", R"({"name":"not a list"})",
         "Failed to deserialize page: " +
             application::read_text_value<application::kinds::List<application::kinds::AnyValue>>(
                 R"({"name":"not a list"})")
                 .error()},
        {"empty.kpg", "",
         "Failed to deserialize page: " +
             application::read_text_value<application::kinds::List<application::kinds::AnyValue>>(
                 "")
                 .error()},
        {"latin1.kpg", "[\xff]", "Failed to read page: stream did not contain valid UTF-8"},
        {"nameless.kpg", R"([{"name":"Good"},{"rows":[]}])",
         "Failed to deserialize page: missing field `name` at line 1 column 29"},
        {"rows.kpg", R"([{"name":"Braking","rows":"none"}])",
         "Failed to deserialize page: invalid type: string \"none\", expected a sequence at line 1 "
         "column 27"},
        {"channel.kpg",
         R"([{"name":"Braking","rows":[{"type":"plot","row":{"height":1,"axes":[{"name":"A",)"
         R"("color_index":0,"min":0,"min_auto":true,"max":1,"max_auto":true,)"
         R"("channels":[{"channel":{"Base":5}}]}]}}]}])",
         "Failed to deserialize page: expected value at line 1 column 176"},
        {"broken.klo", "{\"pages\": [",
         "Failed to deserialize layout: " + root::parse_layout("{\"pages\": [").error()},
        {"latin1.klo", "\xff", "Failed to load layout: stream did not contain valid UTF-8"},
        {"nameless.klo", R"({"pages":[{"rows":[]}],"active_page":0})",
         "Failed to deserialize layout: missing field `name` at line 1 column 22"},
        {"long.klo", "[[],0,1]",
         "Failed to deserialize layout: trailing characters at line 1 column 7"},
        {"number.klo", R"({"pages":[{"name":"Good"},7],"active_page":0})",
         "Failed to deserialize layout: invalid type: integer `7`, expected struct "
         "PersistedTelemetryPage at line 1 column 27"},
    };
    for (const Case& c : cases) {
        RootFixture f;
        const auto file = f.folder / c.name;
        testing::write_text(file, c.content);
        f.open_paths({file});
        // Comparing the whole vector also proves that there was no second message, for instance
        // one for each faulty page.
        EXPECT_EQ(f.notification_messages(), std::vector<std::string>{c.expected}) << c.name;
        // The first page of nameless.kpg is good and still must not appear: a file is read
        // completely before any of its pages is added.
        EXPECT_TRUE(page_names(f).empty()) << c.name;
        // A layout that does not read must fail before the user is asked whether to load it, so no
        // dialog may be open here.
        EXPECT_EQ(f.dialog_count(), 0U) << c.name;
        // A failed file leaves the remembered folder unset; only an import that went through may
        // store it.
        EXPECT_FALSE(LastUsedFolders::get(f.app, LastUsedFolderKind::Layout)) << c.name;
    }
}

// A channel, a unit or a binding that is neither a name nor an object of one member is no value
// the text can hold, wherever in a page it stands, a variant's data included: the user is told
// "expected value" and where.
TEST(DocumentFiles, AChannelOrUnitOfNeitherShapeInAPageFileIsNoValueAtItsPlace) {
    // The text ahead of `members` is 151 characters long, so the members start at column 152 and
    // the value of a leading `"channel":` at 162. The cases below count on from there.
    const auto trace = [](const std::string& members) {
        return R"([{"name":"P","rows":[{"type":"plot","row":{"height":1,"axes":[{"name":"A",)"
               R"("color_index":0,"min":0,"min_auto":true,"max":1,"max_auto":true,)"
               R"("channels":[{)" +
               members + "}]}]}}]}]";
    };
    // Here 52 characters come first and the members start at column 53. The value after
    // `"script":` is then at 62, and the first argument of `{"a":...}` at 70.
    const auto detector = [](const std::string& members) {
        return R"([{"name":"P","events":{"detectors":[{"enabled":true,)" + members + "}]}}]";
    };
    // Left open after `"unit":` so that a case can append the unit and the closing brace. It is 66
    // characters long: starting at 62 in a detector, it puts the appended 5 at column 128.
    const std::string script =
        R"({"name":"S","description":"","source":"return 1","args":{},"unit":)";
    struct Case {
        std::string content;
        std::string expected;
    };
    // The fault is placed at the innermost value of the wrong shape. With `{"Base":5}` that is the
    // 5 at 170, but an object of two members is itself the fault, at its brace in 162. In the
    // Smoothed case the parameter 5 at 195 is a proper number, and only the channel 5 at 207 is
    // refused. "Furlongs" has the right shape, a name, so it gets the message for an unknown
    // variant instead, placed behind its closing quote at 222.
    const Case cases[] = {
        {trace(R"("channel":5)"), "expected value at line 1 column 162"},
        {trace(R"("channel":{"Base":"Speed","Mandatory":"Rpm"})"),
         "expected value at line 1 column 162"},
        {trace(R"("channel":{"Base":5})"), "expected value at line 1 column 170"},
        {trace(R"("channel":{"Math":{"Smoothed":{"parameter":5,"channel":5}}})"),
         "expected value at line 1 column 207"},
        {trace(R"("channel":{"Math":{"Scripted":)" + script + "5}}}"),
         "expected value at line 1 column 248"},
        {trace(R"("channel":{"Base":"Speed"},"display_unit_override":{"Speed":5})"),
         "expected value at line 1 column 212"},
        {trace(R"("channel":{"Base":"Speed"},"display_unit_override":{"Speed":"Furlongs"})"),
         "unknown variant `Furlongs`, expected one of `MetersPerSecond`, `KilometersPerHour`, "
         "`MilesPerHour`, `Knots` at line 1 column 222"},
        {detector(R"("script":)" + script + "5}"), "expected value at line 1 column 128"},
        {detector(R"("arguments":{"a":5})"), "expected value at line 1 column 70"},
        {detector(R"("arguments":{"a":{"Number":1,"Channel":{"Base":"Speed"}}})"),
         "expected value at line 1 column 70"},
        {detector(R"("arguments":{"a":{"Channel":5}})"), "expected value at line 1 column 81"},
    };
    testing::TempFolder folder;
    // No window is needed, as the reader returns its error directly. The cases share one file
    // name, so each must be written and read before the next.
    for (const Case& c : cases) {
        const auto file = folder.path() / "page.kpg";
        testing::write_text(file, c.content);
        const auto read = root::read_page_file(file);
        ASSERT_FALSE(read.has_value()) << c.content;
        EXPECT_EQ(read.error(), "Failed to deserialize page: " + c.expected) << c.content;
    }
    // The same rule inside a layout, this time with one key given twice: a repeated `Base` still
    // makes two members. The text ahead of the page list is 25 characters long, so the object at
    // column 162 of a page file is at 187 here.
    const auto layout =
        root::parse_layout(R"({"active_page":0,"pages":)" +
                           trace(R"("channel":{"Base":"Speed","Base":"Time"})") + "}");
    ASSERT_FALSE(layout.has_value());
    EXPECT_EQ(layout.error(), "expected value at line 1 column 187");
}

// A widget that lacks its trace fails the whole file it is in: the user is told which member is
// missing and no page of the file is added.
TEST(DocumentFiles, AWidgetWithoutItsTraceRefusesItsFileAndAddsNoPage) {
    // These keys and `map_keys` fill in the rest of each widget, so that the trace is what the
    // reader misses. If another required key were absent, the message could name that one instead.
    const std::string sizes = R"("point_opacity":1.0,"point_radius":1.0,"current_radius":1.0)";
    const std::string map_keys =
        R"("color_mode":"lap_colors","channel_layout":"nested","palette":"viridis","value_min":0,)"
        R"("value_max":1,"following_car":false,"satellite_visible":false,"show_legend":true)";
    // Puts a readable page ahead of the faulty one. Without it, an import that kept the pages read
    // before the fault would go unnoticed.
    const auto page_with = [](const std::string& type, const std::string& widget) {
        return R"([{"name":"Good","rows":[]},{"name":"Bad","rows":[{"type":"widgets","row":)"
               R"({"height":0.5,"widgets":[{"type":")" +
               type + R"(","widget":{"width":1.0,"name":"W",)" + widget + "}}]}}]}]";
    };
    const std::pair<std::string, std::string> cases[] = {
        {page_with("scatter", sizes), "missing field `x_channel`"},
        {page_with("track_map", map_keys), "missing field `channel`"},
    };
    for (const auto& [content, missing] : cases) {
        RootFixture f;
        const auto file = f.folder / "traceless.kpg";
        testing::write_text(file, content);
        f.open_paths({file});
        const auto messages = f.notification_messages();
        ASSERT_EQ(messages.size(), 1U) << missing;
        // Only the start is compared, since the position that follows depends on the length of the
        // widget's text.
        EXPECT_TRUE(messages[0].starts_with("Failed to deserialize page: " + missing))
            << messages[0];
        EXPECT_TRUE(page_names(f).empty()) << missing;
    }
}

TEST(DocumentFiles, ALayoutFileNeedsItsPagesAndAnActivePageThatIsACount) {
    // The parser checks the type of `active_page` and not its range: 3 is accepted with no pages
    // at all. Code that uses the parsed layout must not take the number for a valid index.
    const auto read = root::parse_layout(R"({"pages":[],"active_page":3})");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->active_page, 3U) << "not compared with the length of the list";
    const auto later =
        root::parse_layout(R"({"pages":[],"page_groups":[{"a":1}],"active_page":0})");
    EXPECT_TRUE(later.has_value()) << "a key of a later version is passed over: " << later.error();
    // The positional form gives the pages first and the active page second, without keys.
    const auto positional = root::parse_layout("[[],0]");
    ASSERT_TRUE(positional.has_value()) << positional.error();
    EXPECT_TRUE(positional->pages.empty());
    // The first 38 characters end right after "expected ", which leaves the name of the expected
    // type and the position out of the check.
    EXPECT_EQ(root::parse_layout(R"({"pages":[],"active_page":-1})").error().substr(0, 38),
              "invalid value: integer `-1`, expected ");
    EXPECT_FALSE(root::parse_layout(R"({"pages":[],"active_page":1.5})").has_value());
    EXPECT_EQ(root::parse_layout(R"({"pages":[]})").error().substr(0, 27),
              "missing field `active_page`");
}

// A page file that cannot be read says so, a folder among them: its read
// failure is not taken for an empty file.
TEST(DocumentFiles, APageFileThatCannotBeReadGivesTheReadError) {
    RootFixture f;
    // A directory with a page file's extension gets as far as the reader, where opening it may
    // succeed and only the reading fail.
    std::filesystem::create_directory(f.folder / "folder.kpg");
    EXPECT_EQ(root::read_page_file(f.folder / "folder.kpg").error(),
              "Failed to read page: Is a directory");
    EXPECT_EQ(root::read_page_file(f.folder / "missing.kpg").error(),
              "Failed to read page: No such file or directory");
}

TEST(DocumentFiles, ImportPageImportsTheChosenFilesInOrderPastADamagedOne) {
    RootFixture f;
    const auto damaged = f.folder / "damaged.kpg";
    testing::write_text(damaged, "[{");
    const auto good = f.folder / "good.kpg";
    testing::write_text(good,
                        "[" + page_text("Good", application::Uuid::random_v4().to_string()) + "]");
    // Set before the dialog is opened, as it stands for the user's choice. The damaged file comes
    // first, so the good one is imported only if the loop goes on after a failure.
    f.dialog_answer = {damaged, good};
    f.update_root([](root::Root& view, kui::Window& w, kui::Context<root::Root>& cx) {
        view.open_page_file_dialog(w, cx);
    });
    // Two files were chosen in one dialog; the import must not ask again for the second.
    ASSERT_EQ(f.dialog_requests.size(), 1U);
    EXPECT_EQ(f.dialog_requests.front().title, "Import Page");
    EXPECT_EQ(f.dialog_requests.front().extensions, std::vector<std::string>{"kpg"});
    EXPECT_EQ(f.notification_messages().size(), 1U);
    EXPECT_EQ(page_names(f), std::vector<std::string>{"Good"});
}

TEST(DocumentFiles, AFileThatIsNoWorkspaceIsOneNotificationAndChangesNothing) {
    RootFixture f;
    const auto file = f.folder / "broken.KWS";
    testing::write_text(file, "{\"format\": ");
    f.open_paths({file});
    ASSERT_EQ(f.notification_messages().size(), 1U);
    // The message carries the full path, whereas the question about a layout names just the file.
    EXPECT_EQ(f.notification_messages().front(),
              "Couldn't open " + file.string() + ": This is not a Kelvanor workspace file.");
    EXPECT_TRUE(page_names(f).empty());
}

TEST(DocumentFiles, ALayoutFileReplacesThePagesOnlyWhenConfirmed) {
    RootFixture f;
    f.update_root([&](root::Root& view, kui::Window& w, kui::Context<root::Root>& cx) {
        view.add_page_and_select(
            Json::parse(page_text("Mine", application::Uuid::random_v4().to_string())), w, cx);
    });
    const auto file = f.folder / "team.klo";
    testing::write_text(
        file, R"({"pages":[)" + page_text("Team A", application::Uuid::random_v4().to_string()) +
                  "," + page_text("Team B", application::Uuid::random_v4().to_string()) +
                  R"(],"active_page":1})");
    f.open_paths({file});
    ASSERT_EQ(f.dialog_count(), 1U);
    // The first round declines. The pages and the remembered folder must both be as before, which
    // also leaves a clean start for the second round with the same file.
    ASSERT_TRUE(f.click("Cancel"));
    EXPECT_EQ(page_names(f), std::vector<std::string>{"Mine"});
    EXPECT_FALSE(LastUsedFolders::get(f.app, LastUsedFolderKind::Layout));

    f.open_paths({file});
    // The texts are collected while the question is still open, since a click on a button closes
    // it.
    const auto texts = f.drawn_texts();
    // The question wraps across lines; its start names the file.
    EXPECT_TRUE(std::ranges::any_of(texts, [](const std::string& line) {
        return line.starts_with("Are you sure you want to load team.klo?");
    }));
    // The confirming button keeps the kit's own label.
    EXPECT_EQ(std::ranges::count(texts, "OK"), 1);
    EXPECT_EQ(std::ranges::count(texts, "Load"), 0);
    ASSERT_TRUE(f.click("OK"));
    // "Mine" is gone: a layout takes the place of the pages, while a page file adds to them. The
    // active index 1 comes from the file and selects "Team B".
    EXPECT_EQ(page_names(f), (std::vector<std::string>{"Team A", "Team B"}));
    EXPECT_EQ(f.root().read(f.app).active_page(), 1U);
    EXPECT_EQ(LastUsedFolders::get(f.app, LastUsedFolderKind::Layout), f.folder.path());
}

}  // namespace
}  // namespace kelvanor::desk
