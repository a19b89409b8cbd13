/*
 * Checks the functions that act on records after they have been read: bounding a published
 * workspace, finding a linked page or item, vetting a script path, and applying lap, playback,
 * layout and page changes. Most tests build a small state in code, call one function and compare
 * the whole error, its code or its message, so the wording of messages is part of what is pinned.
 * The undo tests run in a fixed sequence: a change is recorded, applied to the state it was
 * recorded from, then reversed on the state that application returned. Ids come from one numbered
 * helper, so ids in structs match the placeholders in expected JSON.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/records/analysis/input_acknowledgement.hpp"
#include "kelvanor-application/records/context_links/linked_item.hpp"
#include "kelvanor-application/records/lap_presentation/patch_application.hpp"
#include "kelvanor-application/records/layout/geometry_history.hpp"
#include "kelvanor-application/records/pages/page_change_recovery.hpp"
#include "kelvanor-application/records/playback/configure_check.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/script_navigation/open_editor_check.hpp"
#include "kelvanor-application/records/workspace/page_edit_history.hpp"
#include "kelvanor-application/records/workspace/published_workspace.hpp"
#include "records/record_table.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application::records {
namespace {

using testing::parse_input;
using testing::with_ids;

// The placeholder expands to a UUID inside JSON quotes, so the first and last characters are cut
// off before parsing. Because the text goes through with_ids, id(2) is the same value that $2
// becomes in the expected texts below. The parse result is dereferenced unchecked, so a number
// must have a placeholder of its own.
Uuid id(int which) {
    const std::string text = with_ids(std::string("$") + std::to_string(which));
    return *parse_uuid(text.substr(1, text.size() - 2));
}

// Builds the smallest page that both workspace decoders accept: empty_configuration is left out
// because the pages reader fills in false. Fresh random ids keep the pages distinct, so the number
// of pages is what varies between calls.
Json published_pages(std::size_t count) {
    Json pages = Json::array();
    for (std::size_t i = 0; i < count; ++i) {
        pages.push_back(Json{{"id", Uuid::random_v4().to_string()},
                             {"name", "P"},
                             {"rows", 1},
                             {"settings", Record<workspace::PageSettings>::write({})}});
    }
    return Json{{"revision", 7}, {"pages", pages}, {"active_page", nullptr}};
}

TEST(RecordChecksTest, PublishedWorkspaceIsBoundedAfterItIsRead) {
    // The limit is inclusive: 128 pages pass and 129 fail. Both decoders share that limit but
    // report it in different words, so each message is checked separately.
    EXPECT_TRUE(decode_workspace_state(published_pages(128)).has_value());
    EXPECT_TRUE(decode_pages_workspace(published_pages(128)).has_value());
    const auto state = decode_workspace_state(published_pages(129));
    EXPECT_EQ(state.error(),
              ApplicationError::make(ErrorCode::limit_exceeded,
                                     "This workspace exceeds the bounded page command limit."));
    EXPECT_EQ(decode_pages_workspace(published_pages(129)).error().message,
              "Workspace exceeds the bounded page capacity.");
    // A null document means nothing has been published and gives unavailable. The empty object
    // given to the other decoder below is a document that fails to read, so it gives invalid
    // arguments with the reader's own text.
    EXPECT_EQ(
        decode_workspace_state(Json()).error(),
        ApplicationError::make(ErrorCode::unavailable, "Workspace has not been published yet."));
    const auto pages = decode_pages_workspace(Json::object());
    EXPECT_EQ(pages.error(), ApplicationError::invalid_arguments("missing field `revision`"));
    // Missing pages are turned into unavailable here instead of surfacing as a missing field. Once
    // pages is present, even empty, the snapshot reads, and the unknown key x is skipped.
    EXPECT_EQ(
        decode_layout_snapshot(Json{{"revision", 1}}).error(),
        ApplicationError::make(ErrorCode::unavailable, "Layout metadata is not published yet."));
    EXPECT_TRUE(decode_layout_snapshot(Json{{"revision", 1}, {"pages", Json::array()}, {"x", 1}})
                    .has_value());
}

TEST(RecordChecksTest, LinkedItemIsTheFirstWithTheCanonicalIdAndALinkableKind) {
    // The lookup compares id text exactly and stops at the first match. The upper-case plot is
    // passed over, the axis with the canonical id is then found, and its kind is refused even
    // though a plot with the same id follows. Accepting either the upper-case entry or the later
    // plot would make the first item expectation fail.
    const std::string page_id = id(1).to_string();
    const std::string item_id = id(2).to_string();
    std::string upper = item_id;
    for (auto& c : upper) {
        // std::toupper is undefined for negative values other than EOF, and char may be signed,
        // hence the cast to unsigned char first.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const Json workspace = {
        {"pages",
         Json::array({Json{{"id", page_id},
                           {"items", Json::array({Json{{"id", upper}, {"kind", "plot"}},
                                                  Json{{"id", item_id}, {"kind", "axis"}},
                                                  Json{{"id", item_id}, {"kind", "plot"}}})}}})}};
    // The result wraps a pointer-like value, so the calls below dereference twice: once for the
    // result and once to reach the page's JSON.
    auto page = context_links::find_linked_page(workspace, id(1));
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(context_links::find_linked_item(**page, id(2)).error().message,
              "Link to a plot or widget, not an axis, trace or row.");
    EXPECT_EQ(context_links::find_linked_item(**page, id(3)).error(),
              ApplicationError::make(ErrorCode::not_found,
                                     "The linked plot or widget is not in this page."));
    EXPECT_EQ(context_links::find_linked_page(workspace, id(3)).error().message,
              "The linked page is no longer available.");
    // A pages value that is not an array counts as the page not being found, not as a read
    // failure.
    EXPECT_EQ(context_links::find_linked_page(Json{{"pages", 1}}, id(1)).error().code,
              ErrorCode::not_found);
    // The text widget is not one of the kind names, so the item fails as invalid arguments before
    // the question of whether it can be linked arises. The message lists the accepted names in
    // their declared order.
    const Json odd_kind = {{"items", Json::array({Json{{"id", item_id}, {"kind", "widget"}}})}};
    EXPECT_EQ(
        context_links::find_linked_item(odd_kind, id(2)).error(),
        ApplicationError::invalid_arguments(
            "unknown variant `widget`, expected one of `plot`, `widget_row`, `value`, `table`, "
            "`histogram`, `scatter`, `track_map`, `events`, `axis`, `trace`, `stint`"));
}

TEST(RecordChecksTest, OpenEditorNeedsANormalizedPathAndASha256Revision) {
    // Sixty-four upper-case hex digits, which shows that the revision is not limited to lower
    // case.
    const std::string revision(64, 'A');
    struct Case {
        std::string path;
        std::string revision;
        bool accepted;
    };
    // Dots are judged by whole path segment: a..b.luau is an ordinary name, while a segment of
    // just .. or . is refused. Backslashes, a leading slash, an empty segment and a trailing slash
    // fail too. The path limit is inclusive at 1024 bytes. Of the two bad revisions, the first is
    // one digit short and the second has the right length but ends in g, which is not a hex digit.
    const std::vector<Case> cases = {
        {"math/speed.luau", revision, true},
        {"math/a..b.luau", revision, true},
        {"math/../x.luau", revision, false},
        {"math\\x.luau", revision, false},
        {"/math/x.luau", revision, false},
        {"math//x.luau", revision, false},
        {"./x.luau", revision, false},
        {"x/", revision, false},
        {std::string(1024, 'a'), revision, true},
        {std::string(1025, 'a'), revision, false},
        {"x.luau", std::string(63, 'a'), false},
        {"x.luau", std::string(63, 'a') + "g", false},
    };
    for (const auto& c : cases) {
        const auto checked = script_navigation::check_open_editor(
            {.expected_revision = 1, .path = c.path, .script_revision = c.revision});
        // The path is cut to 40 characters in the failure output because two of the cases are over
        // a thousand bytes long.
        EXPECT_EQ(checked.has_value(), c.accepted) << c.path.substr(0, 40) << " " << c.revision;
        if (!checked) {
            // A bad path and a bad revision give the same message, so the caller is not told which
            // of the two failed.
            EXPECT_EQ(checked.error().message,
                      "Use a normalized library-relative path and its SHA-256 script revision.");
        }
    }
}

TEST(RecordChecksTest, LapPresentationPatchIsCheckedInOrder) {
    using lap_presentation::Patch;
    const lap_presentation::State current{
        .color_index = 1, .time_offset_seconds = 0.5, .distance_offset_meters = 2};
    EXPECT_EQ(lap_presentation::apply_patch(current, Patch{}, 4).error().message,
              "Provide a color or an offset to change.");
    // The last argument is the number of colors, so with 4 colors the valid indexes are 0 to 3.
    // Index 4 is the first one refused and index 3 is applied below.
    EXPECT_EQ(lap_presentation::apply_patch(current, Patch{.color_index = 4}, 4).error().message,
              "Choose a color_index from selection.inspect's color_count.");
    EXPECT_EQ(lap_presentation::apply_patch(current, Patch{.time_offset_seconds = INFINITY}, 4)
                  .error()
                  .message,
              "Time offsets must be finite seconds.");
    EXPECT_EQ(lap_presentation::apply_patch(current, Patch{.distance_offset_meters = NAN}, 4)
                  .error()
                  .message,
              "Distance offsets must be finite meters.");
    // Members missing from the patch keep their current value: the color goes from 1 to 3 while
    // the time offset stays at 0.5.
    const auto next = lap_presentation::apply_patch(current, Patch{.color_index = 3}, 4);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->color_index, 3u);
    EXPECT_EQ(next->time_offset_seconds, 0.5);
}

TEST(RecordChecksTest, PlaybackChangeIsCheckedInOrder) {
    using playback::Configure;
    // The base view accepts changes: it has an active lap, is bounded and is at revision 5. The
    // cases below copy it and alter one flag, or send a request that breaks one rule.
    const playback::View view{.revision = 5,
                              .playing = false,
                              .speed = 1,
                              .volume = 0.3f,
                              .muted = true,
                              .has_active_lap = true,
                              .bounded = true};
    // This request is both stale and empty, and the conflict is what gets reported, so the
    // revision is compared before the controls are looked at.
    EXPECT_EQ(playback::apply_configure(view, Configure{.expected_revision = 4}).error().code,
              ErrorCode::conflict);
    EXPECT_EQ(playback::apply_configure(view, Configure{.expected_revision = 5}).error().message,
              "Choose at least one playback control.");
    auto unbounded = view;
    unbounded.bounded = false;
    const auto busy =
        playback::apply_configure(unbounded, Configure{.expected_revision = 5, .muted = false});
    EXPECT_EQ(busy.error(),
              ApplicationError::retry_later(
                  ErrorCode::busy,
                  "Playback changes currently support up to 16 selected laps and 16 clips.", 250));
    // The view still has an active lap here, so being registered as live is enough on its own to
    // refuse playing.
    auto live = view;
    live.live_registered = true;
    EXPECT_EQ(playback::apply_configure(live, Configure{.expected_revision = 5, .playing = true})
                  .error()
                  .message,
              "Select a completed lap for playback. Live following uses separate controls.");
    struct Case {
        std::optional<float> speed;
        std::optional<float> volume;
        bool accepted;
    };
    // Both ranges include their ends: speed runs from 0.25 to 4.0 and volume from 0 to 1. Each
    // case sets one control and leaves the other empty, so a refusal can come from that one value.
    // An empty control prints as -1 on failure.
    for (const Case& c : std::vector<Case>{{0.25f, {}, true},
                                           {4.0f, {}, true},
                                           {0.2f, {}, false},
                                           {4.5f, {}, false},
                                           {{}, 1.0f, true},
                                           {{}, 1.01f, false},
                                           {{}, -0.01f, false},
                                           {{}, 0.0f, true}}) {
        const auto result = playback::apply_configure(
            view, Configure{.expected_revision = 5, .speed = c.speed, .volume = c.volume});
        EXPECT_EQ(result.has_value(), c.accepted)
            << c.speed.value_or(-1) << " " << c.volume.value_or(-1);
    }
    // The view starts muted. Setting a volume without mentioning mute also unmutes, while an
    // explicit muted value in the same request wins, as the next check shows.
    EXPECT_FALSE(
        playback::apply_configure(view, Configure{.expected_revision = 5, .volume = 0.5f})->muted);
    EXPECT_TRUE(playback::apply_configure(
                    view, Configure{.expected_revision = 5, .volume = 0.5f, .muted = true})
                    ->muted);
}

TEST(RecordChecksTest, GeometryChangeIsKeptBothWaysAndReadsBack) {
    // The two lists hold the same ids in opposite order, so a swap that exchanged fractions but
    // kept the order would be noticed below.
    const layout::GeometryChange change{.container = id(1),
                                        .widgets = true,
                                        .reorder = false,
                                        .before = {{id(2), 0.1f}, {id(3), 0.9f}},
                                        .after = {{id(3), 0.7f}, {id(2), 0.3f}}};
    const auto history = layout::record_geometry_change(change);
    // The recorded size counts both stored texts, forward and reversed.
    EXPECT_EQ(history.size_bytes, history.recorded.size() + history.exchanged.size());
    const auto recorded = read_value<Record<layout::GeometryChange>>(parse_input(history.recorded));
    const auto exchanged =
        read_value<Record<layout::GeometryChange>>(parse_input(history.exchanged));
    ASSERT_TRUE(recorded && exchanged);
    // Reading the stored text and writing it again must give the same bytes, so nothing is lost or
    // reformatted on the way.
    EXPECT_EQ(telemetry::json::write_json(Record<layout::GeometryChange>::write(*recorded)),
              history.recorded);
    // In the exchanged text the old after list comes first: its first entry is id 3, and the first
    // entry of the new after list is id 2 at the original 0.1.
    EXPECT_EQ(exchanged->before[0].id, id(3));
    EXPECT_EQ(exchanged->after[0].fraction, 0.1f);
    // A substring is enough here: it matches whether the float is written as 0.1 or widened to
    // 0.10000000149011612.
    EXPECT_NE(history.recorded.find("0.1"), std::string::npos);
}

// Settings are left at their defaults, and the before values in the expected edits further down,
// such as the width 21.928572, come from those defaults.
workspace::WorkspaceState two_pages() {
    workspace::WorkspaceState state{.revision = 3, .pages = {}, .active_page = id(1)};
    state.pages.push_back({.id = id(1), .name = "Laps", .rows = 1, .settings = {}});
    state.pages.push_back({.id = id(2), .name = "Sectors", .rows = 2, .settings = {}});
    return state;
}

TEST(RecordChecksTest, PageEditsAreBuiltInOrderAndUndoneByTheWayBack) {
    const auto before = two_pages();
    auto after = before;
    after.active_page = id(2);
    after.pages[1].name = "Corners";
    after.pages[1].settings.show_sectors = false;
    after.pages[1].settings.column_widths_rems[0] = 30.0f;
    // The swap comes last because the lines above address the second page by position; swapping
    // earlier would rename and configure the first page instead.
    std::swap(after.pages[0], after.pages[1]);
    const auto entry = workspace::record_page_edits(workspace::build_page_edits(before, after));
    const std::string forward =
        telemetry::json::write_json(workspace::PageEdits::write(entry.forward));
    // Edits come out as select, rename, configure, reorder, whatever order the changes were made
    // in. A configure edit carries just the settings that differ, so the two collapsed flags are
    // absent, but the widths travel as a whole array even though one column changed from 21.928572
    // to 30.
    EXPECT_EQ(
        forward,
        with_ids(
            R"([{"kind":"select","before":$1,"after":$2},{"kind":"rename","target":$2,)"
            R"("before":"Sectors","after":"Corners"},{"kind":"configure","target":$2,)"
            R"("before":{"column_widths_rems":[21.928572,42.857143,21.428572],"show_sectors":true},)"
            R"("after":{"column_widths_rems":[30.0,42.857143,21.428572],"show_sectors":false}},)"
            R"({"kind":"reorder","before":[$1,$2],"after":[$2,$1]}])"));
    const std::string backward =
        telemetry::json::write_json(workspace::PageEdits::write(entry.backward));
    EXPECT_EQ(entry.size_bytes, forward.size() + backward.size());
    // Comparing a state with itself yields no edits, not edits with equal sides.
    EXPECT_TRUE(workspace::build_page_edits(before, before).empty());

    const auto redone = workspace::apply_page_edits(before, entry.forward);
    ASSERT_TRUE(redone.has_value()) << redone.error().message;
    // The states are compared as written JSON, which covers page order, names, settings, the
    // active page and the revision. The revision stays at 3, so applying edits does not advance
    // it.
    EXPECT_EQ(telemetry::json::write_json(Record<workspace::WorkspaceState>::write(*redone)),
              telemetry::json::write_json(Record<workspace::WorkspaceState>::write(after)));
    // The backward list must be applied to the redone state, since each edit expects to find the
    // value that it is about to replace.
    const auto undone = workspace::apply_page_edits(*redone, entry.backward);
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    EXPECT_EQ(telemetry::json::write_json(Record<workspace::WorkspaceState>::write(*undone)),
              telemetry::json::write_json(Record<workspace::WorkspaceState>::write(before)));
    // Applying the same list twice finds the pages changed and applies nothing; a first commit
    // and a recovery say so in their own words.
    EXPECT_EQ(workspace::apply_page_edits(*redone, entry.forward).error().code,
              ErrorCode::conflict);
    EXPECT_EQ(workspace::apply_page_edits(*redone, entry.forward).error().message,
              "The affected page changed after this assistant action. Its recovery was not "
              "applied.");
    // The purpose changes the wording for the caller and leaves the conflict code the same.
    const auto first =
        workspace::apply_page_edits(*redone, entry.forward, workspace::PageEditPurpose::commit);
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error().code, ErrorCode::conflict);
    EXPECT_EQ(first.error().message,
              "A page changed or is being edited. Inspect it before retrying.");
}

TEST(RecordChecksTest, PageEditRecoveryRefusesBadNamesAndWidths) {
    const auto current = two_pages();
    // The before name matches the current page, so the refusal comes from the new name and not
    // from a conflict.
    const std::vector<workspace::PageEdit> rename = {{workspace::RenameEdit{id(1), "Laps", " \t"}}};
    EXPECT_EQ(workspace::apply_page_edits(current, rename).error().message,
              "Use a nonempty page name of at most 256 bytes without control characters.");
    workspace::ConfigureEdit configure{.target = id(1)};
    // One width over the 4096 limit refuses the edit, though the other two are fine.
    configure.after.column_widths_rems = std::array<float, 3>{1, 5000, 1};
    EXPECT_EQ(workspace::apply_page_edits(current, {{configure}}).error().message,
              "Column widths must be finite, positive and at most 4096 rem.");
    // The length limit counts bytes and is inclusive at 256.
    EXPECT_TRUE(workspace::is_valid_page_name(std::string(256, 'a')));
    EXPECT_FALSE(workspace::is_valid_page_name(std::string(257, 'a')));
    EXPECT_FALSE(workspace::is_valid_page_name("a\x7f"));
    // These two bytes encode U+0085, a control character outside ASCII, so the check works on
    // decoded characters. The next name also has bytes above 0x7f but encodes a letter and passes.
    EXPECT_FALSE(workspace::is_valid_page_name("a\xc2\x85"));
    EXPECT_TRUE(workspace::is_valid_page_name("Kurve \xc3\xa9"));
}

// White space is that of the Unicode property, not only ASCII blanks; the name
// itself is kept untrimmed.
TEST(RecordChecksTest, APageNameOfOnlyUnicodeWhiteSpaceIsRefused) {
    struct Case {
        const char* name;
        std::string text;
        bool valid;
    };
    // One character that is not white space makes the name valid, whatever surrounds it. U+200B
    // lacks the White_Space property despite its name, so it counts as such a character. In the
    // mixed case the escape \xa0 ends before the x, because x is not a hex digit.
    const Case cases[] = {
        {"blanks", "   ", false},
        {"no-break spaces", "\xc2\xa0\xc2\xa0", false},
        {"ideographic space", "\xe3\x80\x80", false},
        {"line separator", "\xe2\x80\xa8", false},
        {"em space and narrow no-break space", "\xe2\x80\x83\xe2\x80\xaf", false},
        {"ogham space mark", "\xe1\x9a\x80", false},
        {"a letter between them", "\xc2\xa0x\xe3\x80\x80", true},
        {"zero width space is not white space", "\xe2\x80\x8b", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(workspace::is_valid_page_name(c.text), c.valid) << c.name;
    }
}

TEST(RecordChecksTest, InputAcknowledgementMustNameTheSourceAndBoundarySent) {
    const Uuid source = Uuid::random_v4();
    // The acknowledged boundary is 40, so asking for 41 fails, and so does asking for 40 with
    // another source. The null revision reads as none.
    const Json reply = {
        {"source", source.to_string()}, {"through", 40}, {"native_revision", nullptr}};
    EXPECT_TRUE(analysis::check_input_ack(reply, source, 40).has_value());
    EXPECT_EQ(analysis::check_input_ack(reply, source, 41).error().message,
              "Raw transfer acknowledged a different page boundary.");
    EXPECT_EQ(analysis::check_input_ack(reply, Uuid::random_v4(), 40).error().code,
              ErrorCode::worker_failed);
    // A reply that does not read fails the request as the worker's fault, with the reader's text.
    const auto expect_worker_failure = [&](const Json& bad, const std::string& message) {
        const auto failed = analysis::check_input_ack(bad, source, 40);
        ASSERT_FALSE(failed.has_value()) << bad.dump();
        // Comparing the whole error pins both parts: the code says worker_failed, not invalid
        // arguments, and the message is the reader's text unchanged.
        EXPECT_EQ(failed.error(), ApplicationError::make(ErrorCode::worker_failed, message));
    };
    expect_worker_failure(Json{{"source", source.to_string()}}, "missing field `through`");
    expect_worker_failure(Json{{"source", source.to_string()}, {"through", -1}},
                          "invalid value: integer `-1`, expected u64");
    // The text s-1 splits at its hyphen into two groups where a UUID has five, which is where the
    // found 2 comes from.
    expect_worker_failure(Json{{"source", "s-1"}, {"through", 40}},
                          "UUID parsing failed: invalid group count: expected 5, found 2");
    // Keys the worker adds are skipped, and the revision may be left out.
    EXPECT_TRUE(
        analysis::check_input_ack(
            Json{{"source", source.to_string()}, {"through", 40}, {"frames", 3}}, source, 40)
            .has_value());
}

TEST(RecordChecksTest, PageCreationIsUndoneAndRedoneOnlyOnTheRecordedPages) {
    pages::Workspace workspace{.revision = 1, .pages = {}, .active_page = id(1)};
    workspace.pages.push_back({.id = id(1), .name = "Laps", .settings = {}, .rows = 2});
    // The change records the page together with the page order and selection on both sides of the
    // creation. Those recorded values are what applying it compares with the current workspace.
    const pages::PageChange created{.page = {.id = id(2), .name = "New", .settings = {}},
                                    .insert = true,
                                    .before_order = {id(1)},
                                    .after_order = {id(1), id(2)},
                                    .before_active = id(1),
                                    .after_active = id(2)};
    const auto redone = pages::apply_page_change(workspace, created);
    ASSERT_TRUE(redone.has_value()) << redone.error().message;
    ASSERT_EQ(redone->pages.size(), 2u);
    EXPECT_EQ(redone->pages[1].name, "New");
    // A page put in by recovery is marked as having an empty configuration.
    EXPECT_TRUE(redone->pages[1].empty_configuration);
    EXPECT_EQ(redone->active_page, std::optional<Uuid>(id(2)));
    // The order is now both pages while the change expects the first page alone, so a second
    // application is a conflict and does not insert a duplicate.
    EXPECT_EQ(pages::apply_page_change(*redone, created).error(),
              ApplicationError::make(
                  ErrorCode::conflict,
                  "Page contents, order or selection changed; recovery was not applied."));
    // Undoing the creation would drop the page, so the page must still match what was recorded. A
    // rename made since then blocks the undo instead of being lost.
    auto renamed = *redone;
    renamed.pages[1].name = "Renamed";
    EXPECT_EQ(pages::apply_page_change(renamed, pages::exchanged(created)).error().code,
              ErrorCode::conflict);
    // The exchanged change swaps the two sides: it removes the inserted page and returns the
    // selection to the first one.
    const auto undone = pages::apply_page_change(*redone, pages::exchanged(created));
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    EXPECT_EQ(undone->pages.size(), 1u);
    EXPECT_EQ(undone->active_page, std::optional<Uuid>(id(1)));
}

}  // namespace
}  // namespace kelvanor::application::records
