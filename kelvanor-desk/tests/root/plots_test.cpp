/*
 * Drives plot insertion through PlotsFeature against a made-up one-page workspace, and checks the
 * staged edit, the refusal texts, and the undo and recovery of an edit. The page helper writes
 * each row twice, as a layout item and in the saved configuration, under the same id. The argument
 * helper supplies a valid request that a test alters in one place. A staged change carries its
 * edit in two forms: the attached PlotEdit, which the tests apply and inspect, and the summary's
 * forward and inverse JSON, which recovery reads back. Applying or recovering an edit requires the
 * page to be in exactly the state the edit expects.
 */
#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <vector>

#include "bridge/script_library_fixture.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "kelvanor-desk/root/plot_edit.hpp"
#include "kelvanor-desk/root/plots.hpp"

namespace kelvanor::desk::root {
namespace {

using application::ErrorCode;
using application::MutationRequest;
using application::RecoveryRecord;
namespace wd = application::records::workspace_document;

// The workspace area as published: one page whose plot rows have the given heights, with its
// layout items and its configuration (its saved record as JSON).
struct PublishedPage {
    Uuid page = Uuid::random_v4();
    // In page order and parallel to the heights given: rows[i] is the id of the row that got
    // heights[i]. Tests use this to tell the old rows from the inserted one.
    std::vector<Uuid> rows;
    Json document;
};

// The default revision of 5 is the one create_arguments sends as expected_revision, so the two
// must change together or every create through them ends in a conflict.
PublishedPage published(const std::vector<float>& heights, std::uint64_t revision = 5) {
    PublishedPage out;
    Json items = Json::array();
    PersistedTelemetryPage record;
    record.id = out.page;
    for (float height : heights) {
        out.rows.push_back(Uuid::random_v4());
        // The layout item and the saved row below take the same id and height, so both views of
        // the page agree. An empty heights list gives a page with no items and no saved rows.
        items.push_back({{"id", out.rows.back().to_string()},
                         {"parent", out.page.to_string()},
                         {"kind", "plot"},
                         {"name", ""},
                         {"fraction", height}});
        SavedPlot plot;
        plot.id = out.rows.back();
        plot.height = height;
        record.rows.push_back(wd::PersistedTelemetryRow{plot});
    }
    Json page = {{"id", out.page.to_string()},
                 {"name", "Basic Telemetry"},
                 {"rows", heights.size()},
                 {"items", items},
                 {"expanded", nullptr},
                 {"configuration", *structural::persisted_page_to_json(record)}};
    // The page goes into an array because the document lists pages. The tests rely on this one
    // being at index 0.
    out.document = {{"revision", revision}, {"pages", Json::array({page})}};
    return out;
}

// The smallest axis the checks admit: a label and one channel. An axis with an empty channel list
// is refused, as the refusal table below shows.
Json speed_axis() {
    return {{"name", "Speed"}, {"channels", Json::array({{{"predefined", "speed"}}})}};
}

// Leaves out height and index, so a plain call exercises their defaults.
Json create_arguments(const PublishedPage& page, Json extra = Json::object()) {
    Json arguments = {{"expected_revision", 5},
                      {"page", page.page.to_string()},
                      {"axes", Json::array({speed_axis()})}};
    // update replaces whole top-level values: an extra "axes" takes the place of the speed axis
    // instead of adding to it. A key that is not there yet is added, which is how the unknown
    // field case gets in.
    arguments.update(extra);
    return arguments;
}

// The command as the operation registry hands it over: against the published snapshot, whose
// workspace document is the page's.
application::ChangeOutcome create(const PublishedPage& page, Json arguments) {
    application::PublishedSnapshot snapshot;
    // Only the workspace document is published and no "scripts" payload, so a change made through
    // this helper has no script library to resolve a library channel with.
    snapshot.documents.emplace("workspace", std::make_shared<const Json>(page.document));
    return PlotsFeature{}.mutate(snapshot, MutationRequest{.feature = "plots",
                                                           .operation = "create",
                                                           .arguments = std::move(arguments)});
}

// A change handed over as a bare published document, without the snapshot the plots' script
// library comes with, is never prepared.
TEST(PlotsCreate, ADocumentWithoutItsSnapshotIsUnpublished) {
    const auto page = published({0.5F, 0.5F});
    // The arguments are the same ones the next test stages successfully through a snapshot, so the
    // refusal here comes from the way the change is handed over and not from its content.
    const auto refused = PlotsFeature{}.mutate_publication(
        page.document,
        MutationRequest{
            .feature = "plots", .operation = "create", .arguments = create_arguments(page)});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, application::ErrorCode::unavailable);
    EXPECT_EQ(refused.error().message, "A coherent page configuration has not been published yet.");
}

TEST(PlotsCreate, AppendsARowAndMakesRoomInTheOthers) {
    const auto page = published({0.5F, 0.5F});
    const auto staged = create(page, create_arguments(page));
    ASSERT_TRUE(staged) << staged.error().message;
    const Json& forward = staged->summary["forward"];
    // No index was given, so the new row goes behind the two existing ones, at indexes 0 and 1.
    EXPECT_EQ(forward["index"], 2);
    EXPECT_EQ(forward["insert"], true);
    EXPECT_EQ(staged->summary["inverse"]["insert"], false);
    const auto edit = staged->attached.as<PlotEdit>();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->before_fractions, (std::vector<float>{0.5F, 0.5F}));
    ASSERT_EQ(edit->after_fractions.size(), 3U);
    // Without a height the new plot takes 0.2 of the page. The old rows share the remaining 0.8 in
    // their former proportion: 0.5 * (1 - 0.2) = 0.4 each, and 0.4 + 0.4 + 0.2 is again 1.
    EXPECT_NEAR(edit->after_fractions[0], 0.4F, 1e-6);
    EXPECT_NEAR(edit->after_fractions[2], 0.2F, 1e-6);
    ASSERT_EQ(edit->plot.axes.size(), 1U);
    EXPECT_EQ(edit->plot.axes[0].name, "Speed");
    ASSERT_EQ(edit->plot.axes[0].channels.size(), 1U);
    EXPECT_EQ(staged->summary["affected_item"], edit->plot.id.to_string());
    // The byte count covers both directions as serialized text, since either may be needed to
    // recover the change.
    EXPECT_EQ(staged->summary["recovery_bytes"],
              forward.dump().size() + staged->summary["inverse"].dump().size());
    // The recorded edit reads back as the one staged.
    const auto decoded = decode_plot_edit(forward);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(plot_edit_json(*decoded), forward);
}

// Each requested axis starts from the native axis settings in the colour of its position, and
// its label is checked as an edit of the axis would check it.
TEST(PlotsCreate, GivesEachAxisTheDefaultSettingsInTheColourOfItsPlace) {
    const auto page = published({0.5F, 0.5F});
    Json throttle = speed_axis();
    throttle["name"] = "Throttle";
    // The extra "axes" replaces the default list, so the plot has exactly these two axes, at
    // positions 0 and 1.
    const auto staged = create(page, create_arguments(page, {{"axes", {speed_axis(), throttle}}}));
    ASSERT_TRUE(staged) << staged.error().message;
    const auto edit = staged->attached.as<PlotEdit>();
    ASSERT_TRUE(edit);
    ASSERT_EQ(edit->plot.axes.size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& axis = edit->plot.axes[i];
        // The colour follows the position in the request: Speed gets 0 and Throttle gets 1.
        EXPECT_EQ(axis.color_index, i);
        EXPECT_EQ(axis.min, 0.0);
        EXPECT_EQ(axis.max, 1.0);
        EXPECT_TRUE(axis.min_auto);
        EXPECT_TRUE(axis.max_auto);
        EXPECT_FALSE(axis.show_grid);
        EXPECT_TRUE(axis.reference_lines.empty());
    }
    // Axes get their own ids when the plot is made. The request carries none, and two axes of one
    // plot must stay distinguishable.
    EXPECT_NE(edit->plot.axes[0].id, edit->plot.axes[1].id);

    Json tabbed = speed_axis();
    // The label is only 10 bytes long, far below the limit of 256, so the tab character is what
    // gets it refused.
    tabbed["name"] = "Speed\tkm/h";
    const auto refused = create(page, create_arguments(page, {{"axes", {tabbed}}}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::invalid_arguments);
    EXPECT_EQ(refused.error().message,
              "Axis labels must be at most 256 bytes without control characters.");
}

TEST(PlotsCreate, OffersNoReadAndPointsToTheLayoutsInspection) {
    // The refusal does not depend on the operation name: "create", which does exist as a change,
    // gets the same answer as the other names.
    for (const auto* operation : {"create", "remove", "plots"}) {
        const auto refused =
            PlotsFeature{}.read_published(operation, published({0.5F}).document, nullptr, {});
        ASSERT_FALSE(refused) << operation;
        EXPECT_EQ(refused.error().code, ErrorCode::invalid_arguments);
        EXPECT_EQ(refused.error().message, "Use layout.inspect to inspect plots.");
    }
}

TEST(PlotsCreate, RefusesWhatTheChecksDoNotAdmit) {
    const auto page = published({0.5F, 0.5F});
    // Five channels on one axis and four on the other make 9 traces, one over the limit of 8.
    // Neither axis alone exceeds it and two axes are allowed, so the case proves that traces are
    // counted over the whole plot.
    const Json nine_traces =
        Json::array({{{"name", "a"},
                      {"channels", Json::array({{{"predefined", "speed"}},
                                                {{"predefined", "speed"}},
                                                {{"predefined", "speed"}},
                                                {{"predefined", "speed"}},
                                                {{"predefined", "speed"}}})}},
                     {{"name", "b"},
                      {"channels", Json::array({{{"predefined", "speed"}},
                                                {{"predefined", "speed"}},
                                                {{"predefined", "speed"}},
                                                {{"predefined", "speed"}}})}}});
    const std::string traces_text = "Use 1–4 nonempty axes and at most 8 traces per plot.";
    const std::string height_text = "Plot height must be between 0.05 and 0.8.";
    struct Case {
        Json extra;
        ErrorCode code;
        std::string message;
    };
    // Each case spoils one argument of a request that is otherwise valid. The numbers sit just
    // past their limits: revision 4 against the published 5, heights 0.81 and 0.04 around the
    // range 0.05 to 0.8, and index 3 where a page of two rows takes 0 to 2. A null height is an
    // error and does not count as a height left out.
    const std::vector<Case> cases = {
        {{{"expected_revision", 4}},
         ErrorCode::conflict,
         "The object changed; inspect it before retrying."},
        {{{"axes", Json::array()}}, ErrorCode::invalid_arguments, traces_text},
        {{{"axes", Json::array({{{"name", "x"}, {"channels", Json::array()}}})}},
         ErrorCode::invalid_arguments,
         traces_text},
        {{{"axes", nine_traces}}, ErrorCode::invalid_arguments, traces_text},
        {{{"height", 0.81}}, ErrorCode::invalid_arguments, height_text},
        {{{"height", 0.04}}, ErrorCode::invalid_arguments, height_text},
        {{{"index", 3}}, ErrorCode::invalid_arguments, "Insertion index is outside the page."},
        {{{"page", Uuid::random_v4().to_string()}}, ErrorCode::not_found, "Page no longer exists."},
        {{{"colour", "red"}},
         ErrorCode::invalid_arguments,
         "unknown field `colour`, expected one of `expected_revision`, `page`, `axes`, `height`, "
         "`index`"},
        {{{"height", nullptr}}, ErrorCode::invalid_arguments, "invalid type: null, expected f32"},
        {{{"index", -1}},
         ErrorCode::invalid_arguments,
         "invalid value: integer `-1`, expected usize"},
        {{{"axes", Json::array({{{"name", "x"}}})}},
         ErrorCode::invalid_arguments,
         "missing field `channels`"},
        {{{"axes",
           Json::array({{{"name", "x"}, {"channels", Json::array({{{"Base", "Speed"}}})}}})}},
         ErrorCode::invalid_arguments,
         "data did not match any variant of untagged enum ChannelChoice"},
    };
    for (const auto& c : cases) {
        // The page itself is never altered by a refused or staged change, so all cases can share
        // it.
        const auto staged = create(page, create_arguments(page, c.extra));
        ASSERT_FALSE(staged) << c.extra.dump();
        EXPECT_EQ(staged.error().code, c.code) << c.extra.dump();
        EXPECT_EQ(staged.error().message, c.message) << c.extra.dump();
    }
}

TEST(PlotsCreate, KeepsTheLimitsOfThePage) {
    // Ten rows are already the maximum. Index 0 is a valid place, so the row count alone causes
    // the refusal.
    const auto full = published(std::vector<float>(10, 0.1F));
    EXPECT_EQ(create(full, create_arguments(full, {{"index", 0}})).error().message,
              "The page already has the maximum number of rows.");
    // Five rows of 0.2 would have to shrink to 0.04 each beside a row of 0.8.
    const auto five = published(std::vector<float>(5, 0.2F));
    EXPECT_EQ(create(five, create_arguments(five, {{"height", 0.8}})).error().message,
              "This plot would shrink another row below its minimum height. Use a smaller height "
              "or a new page.");
    // The same page takes a plot of 0.05: its rows shrink to 0.2 * 0.95 = 0.19 each, well above
    // the minimum of 0.05.
    EXPECT_TRUE(create(five, create_arguments(five, {{"height", 0.05}})));
    const auto empty = published({});
    const auto first = create(empty, create_arguments(empty, {{"height", 0.8}}));
    ASSERT_TRUE(first) << first.error().message;
    // With no other row to share the page with, nothing is scaled. The plot keeps the 0.8 asked
    // for, and the fractions need not add up to 1.
    EXPECT_EQ(first->attached.as<PlotEdit>()->after_fractions, (std::vector<float>{0.8F}));
}

// A plot takes its height from the rows there are: a row of no height, a negative or an infinite
// one refuses it before anything is made.
TEST(PlotsCreate, RefusesAPageWithARowOfNoHeight) {
    for (const float height : {0.0F, -0.2F, std::numeric_limits<float>::infinity()}) {
        // The faulty row comes second, behind a good one, so a check of the first row alone would
        // miss it.
        const auto page = published({0.5F, height});
        const auto staged = create(page, create_arguments(page));
        ASSERT_FALSE(staged) << height;
        EXPECT_EQ(staged.error().code, ErrorCode::invalid_arguments);
        EXPECT_EQ(staged.error().message, "The page contains an invalid row height.") << height;
    }
}

// Builds the saved record of the same page with heights of the caller's choice. With the heights
// given to published it equals the configuration stored there; with others it stands for a page
// resized since. There must be no more heights than page.rows has ids, as the index is not
// checked.
PersistedTelemetryPage saved_page(const PublishedPage& page, const std::vector<float>& heights) {
    PersistedTelemetryPage record;
    record.id = page.page;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        SavedPlot plot;
        plot.id = page.rows[i];
        plot.height = heights[i];
        record.rows.push_back(wd::PersistedTelemetryRow{plot});
    }
    return record;
}

TEST(PlotEdits, ApplyAndUndoWhileThePageStandsAsTheyFoundIt) {
    const auto page = published({0.5F, 0.5F});
    // The edit is copied out because the staged outcome that holds it is a temporary, gone at the
    // end of this statement.
    const auto edit =
        *create(page, create_arguments(page, {{"index", 0}}))->attached.as<PlotEdit>();
    const auto before = saved_page(page, {0.5F, 0.5F});

    // Inserting at 0 turns the rows [first, second] into [new, first, second], so the first old
    // row is expected at index 1.
    const auto after = apply_plot_edit(before, edit);
    ASSERT_TRUE(after) << after.error().message;
    ASSERT_EQ(after->rows.size(), 3U);
    EXPECT_EQ(std::get<SavedPlot>(after->rows[0].value).id, edit.plot.id);
    EXPECT_EQ(std::get<SavedPlot>(after->rows[1].value).id, page.rows[0]);

    // The inverse is applied to the page as the edit left it and not to the one before, since each
    // direction checks for its own starting state.
    const auto undone = apply_plot_edit(*after, inverse(edit));
    ASSERT_TRUE(undone) << undone.error().message;
    ASSERT_EQ(undone->rows.size(), 2U);
    EXPECT_EQ(std::get<SavedPlot>(undone->rows[0].value).id, page.rows[0]);
    // Undoing restores the former heights too: the row that had shrunk from 0.5 to 0.4 is back at
    // 0.5.
    EXPECT_FLOAT_EQ(std::get<SavedPlot>(undone->rows[1].value).height, 0.5F);

    // Once inserted it cannot be inserted twice; a page resized since refuses both ways.
    const std::string changed =
        "The page configuration changed. Inspect it before retrying this structural action.";
    EXPECT_EQ(apply_plot_edit(*after, edit).error().message, changed);
    // The ids and their order are unchanged and 0.6 + 0.4 still adds up to 1, so it is the height
    // of the single rows that has to match.
    EXPECT_EQ(apply_plot_edit(saved_page(page, {0.6F, 0.4F}), edit).error().message, changed);
    // Undoing needs the inserted plot to be there, and this page has never had it.
    EXPECT_EQ(apply_plot_edit(before, inverse(edit)).error().message, changed);
}

// A kept edit reads by the record rules: the first fault in member order, then
// the first missing key in declaration order.
TEST(PlotEdits, AKeptEditReadsByTheRecordRules) {
    const std::string page = "6f1c2b9e-3d4a-4c5b-8e7f-0a1b2c3d4e5f";
    // The plot has no id and still reads. An id that is present must be well formed, though, as
    // the "ab-cd" case below shows.
    const Json plot = {{"height", 0.5}, {"axes", Json::array()}};
    // Holds the ten members of an edit and one unknown one. The unknown "note" is skipped here,
    // while an unknown field in the arguments of a create is refused.
    const Json edit = {{"page", page},
                       {"plot", plot},
                       {"index", 0},
                       {"insert", true},
                       {"before_hash", ""},
                       {"after_hash", ""},
                       {"before_fractions", Json::array()},
                       {"after_fractions", Json::array({1})},
                       {"before_expanded", nullptr},
                       {"after_expanded", nullptr},
                       {"note", "skipped"}};
    const auto read = decode_plot_edit(edit);
    ASSERT_TRUE(read) << read.error().message;
    // The JSON integer 1 is accepted where a float is wanted and becomes 1.0F.
    EXPECT_EQ(read->after_fractions, std::vector<float>{1.0F});
    // Spoils one member of the valid edit and returns the resulting message. A discarded value
    // stands for removing the key; null could not serve as that mark because it is a legal value,
    // as in before_expanded. If the edit reads after all, the check inside fails and the empty
    // text fails the caller's comparison too.
    const auto with = [&](const char* key, Json value) {
        Json changed = edit;
        if (value.is_discarded())
            changed.erase(key);
        else
            changed[key] = std::move(value);
        const auto result = decode_plot_edit(changed);
        EXPECT_FALSE(result) << key;
        return result ? std::string() : result.error().message;
    };
    EXPECT_EQ(with("index", -1), "invalid value: integer `-1`, expected usize");
    EXPECT_EQ(with("insert", Json(Json::value_t::discarded)), "missing field `insert`");
    EXPECT_EQ(with("after_hash", Json(Json::value_t::discarded)), "missing field `after_hash`");
    EXPECT_EQ(with("before_expanded", 7),
              "invalid type: integer `7`, expected a formatted UUID string");
    // An empty plot lacks both height and axes, and the message names height, the first of them in
    // declaration order.
    EXPECT_EQ(with("plot", Json::object()), "missing field `height`");
    EXPECT_EQ(with("plot", {{"id", "ab-cd"}, {"height", 0.5}, {"axes", Json::array()}}),
              "UUID parsing failed: invalid group count: expected 5, found 2");
    // An array is taken as the members listed by position, so an empty one is refused for its
    // length of 0 and not for its type.
    EXPECT_EQ(decode_plot_edit(Json::array()).error().message,
              "invalid length 0, expected struct Edit with 10 elements");
    EXPECT_EQ(decode_plot_edit(nullptr).error().code, ErrorCode::invalid_arguments);
}

TEST(PlotEdits, RecoveryStagesOnlyOnThePageTheChangeLeft) {
    const auto page = published({0.5F, 0.5F});
    const auto staged = create(page, create_arguments(page));
    ASSERT_TRUE(staged);
    const Json undo = staged->summary["inverse"];
    // This edit supplies the new plot's id and the fractions for rebuilding the page below.
    const auto edit = *staged->attached.as<PlotEdit>();

    // The window as the insertion left it: the new plot last, the others made smaller.
    auto changed_page = published({0.4F, 0.4F, 0.2F}, 6);
    changed_page.page = page.page;
    changed_page.rows = {page.rows[0], page.rows[1], edit.plot.id};
    // The document made with the three heights names rows by random ids of its own. It is replaced
    // by that of an empty page, which is then filled with the ids of the original page and of the
    // new plot.
    changed_page.document = published({}).document;
    Json items = Json::array();
    for (std::size_t i = 0; i < 3; ++i) {
        items.push_back({{"id", changed_page.rows[i].to_string()},
                         {"parent", page.page.to_string()},
                         {"kind", "plot"},
                         {"fraction", edit.after_fractions[i]}});
    }
    changed_page.document["pages"][0]["id"] = page.page.to_string();
    changed_page.document["pages"][0]["items"] = items;
    // The edit itself produces the new configuration, so the page is exactly in the state the
    // recorded undo expects to find.
    const auto inserted = apply_plot_edit(page.document["pages"][0]["configuration"], edit);
    ASSERT_TRUE(inserted) << inserted.error().message;
    changed_page.document["pages"][0]["configuration"] = *inserted;

    // Nothing is attached, so the edit has to be rebuilt from the recorded JSON alone.
    const auto recovered = PlotsFeature{}.recover_publication(
        changed_page.document,
        RecoveryRecord{.feature = "plots", .recorded = undo, .attached = {}});
    ASSERT_TRUE(recovered) << recovered.error().message;
    // Recovery swaps the two directions: what it does is the recorded undo, and its own inverse is
    // the original insertion. A recovered change can therefore be reversed again.
    EXPECT_EQ(recovered->summary["forward"], undo);
    EXPECT_EQ(recovered->summary["inverse"], staged->summary["forward"]);

    // On the page before the insertion there is nothing to undo, and a page changed in any
    // other way since (here a plot's laps, rows and heights alike) refuses it too.
    Json elsewhere = changed_page.document;
    // Ids, order and heights all still match, so only a comparison of the whole saved
    // configuration can notice this change.
    elsewhere["pages"][0]["configuration"]["rows"][0]["row"]["laps"] = "all";
    for (const Json& document : {page.document, elsewhere}) {
        const auto refused = PlotsFeature{}.recover_publication(
            document, RecoveryRecord{.feature = "plots", .recorded = undo, .attached = {}});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, ErrorCode::conflict);
        EXPECT_EQ(refused.error().message,
                  "The page configuration changed. Inspect it before retrying this structural "
                  "action.");
    }
}

// Every "$ref" of a schema names one of its $defs.
void expect_refs_resolve(const Json& node, const Json& defs) {
    if (node.is_object()) {
        if (auto ref = node.find("$ref"); ref != node.end() && ref->is_string()) {
            const std::string text = ref->get<std::string>();
            const std::string prefix = "#/$defs/";
            // This must hold before the name is cut off behind the prefix: substr throws when the
            // text is shorter than the prefix. "#/$defs/ChannelChoice" leaves "ChannelChoice" to
            // look up. A failed assertion leaves only this call, and the callers go on with their
            // other nodes.
            ASSERT_EQ(text.substr(0, prefix.size()), prefix) << text;
            EXPECT_TRUE(defs.contains(text.substr(prefix.size()))) << text;
        }
        for (const auto& [key, value] : node.items())
            expect_refs_resolve(value, defs);
    } else if (node.is_array()) {
        for (const Json& value : node)
            expect_refs_resolve(value, defs);
    }
}

// A trace is asked for as a choice (predefined, exact recorded, or a library script bound to its
// revision); a library script needs the published library, which
// the change then keeps, and the other forms never read it.
TEST(PlotsCreate, ResolvesChannelChoicesAndKeepsTheLibraryOfALibraryChannel) {
    const auto page = published({0.5F, 0.5F});
    const std::string source = "return { name = \"Doubled\" }";
    const LibraryScripts library =
        testing::one_script_library("doubled.luau", source, telemetry::scripting::ScriptKind::Math);
    // The revision is computed from the same source the library was built with, so the two match.
    // A request with any other revision ends in a conflict.
    const Json doubled = {{"script", "doubled.luau"},
                          {"script_revision", testing::source_revision(source)},
                          {"arguments", Json::object()}};
    const auto with_channel = [&](const Json& channel) {
        return create_arguments(
            page, {{"axes", Json::array({{{"name", "Axis"}, {"channels", {channel}}}})}});
    };
    const auto create_with = [&](const Json& channel, const LibraryScripts& published_library) {
        application::PublishedSnapshot snapshot;
        snapshot.documents["workspace"] = std::make_shared<const Json>(page.document);
        // A null library publishes no "scripts" payload at all, which is how the cases model a
        // library that has not been published yet.
        if (published_library)
            snapshot.payloads["scripts"] = application::Payload::of(published_library);
        return PlotsFeature{}.mutate(snapshot, MutationRequest{.feature = "plots",
                                                               .operation = "create",
                                                               .arguments = with_channel(channel)});
    };
    struct Case {
        const char* name;
        Json channel;
        bool published_library;
        std::string refusal;  // empty: staged
        bool keeps_library;
        ErrorCode code = ErrorCode::invalid_arguments;
    };
    // The first two cases publish the library although they do not need it, to show that the edit
    // does not keep it then. The unknown predefined name is refused for its name even with no
    // library published, so that check does not wait for one.
    const std::vector<Case> cases = {
        {"a predefined channel", {{"predefined", "speed"}}, true, "", false},
        {"an exact recorded channel", {{"system", "Car"}, {"channel", "RPM"}}, true, "", false},
        {"a library channel", doubled, true, "", true},
        {"a library channel without the library", doubled, false,
         "The script library has not been published. Reload it and retry.", false},
        {"an unknown predefined name",
         {{"predefined", "warp"}},
         false,
         "Unknown predefined channel. Inspect telemetry channels for supported names.",
         false},
        {"a library channel of another revision",
         {{"script", "doubled.luau"},
          {"script_revision", std::string(64, '0')},
          {"arguments", Json::object()}},
         true,
         "The script source changed. Read and validate it before retrying.",
         false,
         ErrorCode::conflict},
    };
    for (const Case& c : cases) {
        const auto staged = create_with(c.channel, c.published_library ? library : nullptr);
        if (!c.refusal.empty()) {
            ASSERT_FALSE(staged) << c.name;
            EXPECT_EQ(staged.error().code, c.code) << c.name;
            EXPECT_EQ(staged.error().message, c.refusal) << c.name;
            continue;
        }
        ASSERT_TRUE(staged) << c.name << ": " << staged.error().message;
        const auto edit = staged->attached.as<PlotEdit>();
        ASSERT_EQ(edit->plot.axes.at(0).channels.size(), 1U) << c.name;
        // A staged channel must have been resolved to an actual channel and not merely counted.
        EXPECT_TRUE(edit->plot.axes[0].channels[0].channel) << c.name;
        // This compares pointers: the edit must hold the very library that was published, not an
        // equal copy. For the other channel forms the pointer must be null.
        EXPECT_EQ(edit->library, c.keeps_library ? library : nullptr) << c.name;
    }
    // The document form without a library reads every choice but a library channel.
    EXPECT_TRUE(create(page, with_channel({{"predefined", "speed"}})));

    // Takes the input schema of the first operation listed; at throws if the descriptor lists
    // none.
    const auto schema = PlotsFeature{}.descriptor().operations.at(0).input_schema;
    ASSERT_TRUE(schema["$defs"].contains("ChannelChoice"));
    // The three forms are predefined, exact recorded and library script, one for each way the
    // cases above name a channel.
    EXPECT_EQ(schema["$defs"]["ChannelChoice"]["anyOf"].size(), 3U);  // the three choice forms
    // An argument is a number, a predefined or a recorded channel, with nothing said around them.
    EXPECT_EQ(schema["$defs"]["ArgumentChoice"],
              Json::parse(R"({"anyOf":[{"type":"number","format":"double"},
                {"type":"object","properties":{"predefined":{"type":"string"}},
                 "additionalProperties":false,"required":["predefined"]},
                {"type":"object","properties":{"system":{"type":"string"},
                 "channel":{"type":"string"}},
                 "additionalProperties":false,"required":["system","channel"]}]})"));
    expect_refs_resolve(schema, schema["$defs"]);
}

// The fixture's one library script, declaring the given inputs instead of its own.
LibraryScripts library_declaring(const LibraryScripts& library,
                                 std::vector<telemetry::scripting::ScriptInputDecl> inputs) {
    auto script = std::make_shared<LibraryScript>(*library->front());
    auto meta = std::make_shared<telemetry::scripting::ScriptMeta>(*script->meta);
    meta->inputs = std::move(inputs);
    script->meta = std::move(meta);
    return std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(
        std::vector<std::shared_ptr<const LibraryScript>>{std::move(script)});
}

// A library channel needs a binding for every required channel input; a number input that waits
// for its script setting needs none, as the script takes the setting when it runs.
TEST(PlotsCreate, ALibraryChannelNeedsItsChannelInputsButNotANumberLeftToItsSetting) {
    namespace ts = telemetry::scripting;
    const auto page = published({0.5F, 0.5F});
    const std::string source = "return { name = \"Doubled\" }";
    const LibraryScripts fixture =
        testing::one_script_library("doubled.luau", source, ts::ScriptKind::Math);
    // Required and without a default, but tied to a setting. That tie is what lets a request leave
    // this input unbound.
    ts::NumberInputDecl from_setting;
    from_setting.setting = "boost_gain";
    from_setting.required = true;
    const LibraryScripts library = library_declaring(
        fixture, {{.name = "gain", .description = std::nullopt, .kind = from_setting},
                  {.name = "v", .description = std::nullopt, .kind = ts::ChannelInputDecl{}}});
    const auto create_with = [&](Json arguments) {
        application::PublishedSnapshot snapshot;
        snapshot.documents["workspace"] = std::make_shared<const Json>(page.document);
        snapshot.payloads["scripts"] = application::Payload::of(library);
        // The source is the one behind the fixture, so the revision check passes and the outcome
        // depends on the arguments alone.
        const Json channel = {{"script", "doubled.luau"},
                              {"script_revision", testing::source_revision(source)},
                              {"arguments", std::move(arguments)}};
        return PlotsFeature{}.mutate(
            snapshot,
            MutationRequest{
                .feature = "plots",
                .operation = "create",
                .arguments = create_arguments(
                    page, {{"axes", Json::array({{{"name", "Axis"}, {"channels", {channel}}}})}})});
    };
    struct Case {
        const char* name;
        Json arguments;
        std::string refusal;  // empty: staged
    };
    // The cases differ only in which of the two inputs they bind. Leaving out gain is accepted,
    // while leaving out v is refused with v named in the message, although gain is bound there. A
    // number input takes a plain number such as 3, a channel input a channel choice.
    const std::vector<Case> cases = {
        {"the channel bound, the number left to its setting",
         {{"v", {{"predefined", "speed"}}}},
         ""},
        {"both bound", {{"v", {{"predefined", "speed"}}}, {"gain", 3}}, ""},
        {"the channel unbound",
         {{"gain", 3}},
         "Required script input 'v' has no binding or default."},
    };
    for (const Case& c : cases) {
        const auto staged = create_with(c.arguments);
        if (!c.refusal.empty()) {
            ASSERT_FALSE(staged) << c.name;
            EXPECT_EQ(staged.error().code, ErrorCode::invalid_arguments) << c.name;
            EXPECT_EQ(staged.error().message, c.refusal) << c.name;
            continue;
        }
        ASSERT_TRUE(staged) << c.name << ": " << staged.error().message;
    }
}

}  // namespace
}  // namespace kelvanor::desk::root
