/*
 * Checks how the application settings are published, inspected and described, and how a font size
 * change is staged, recovered and committed. Most font size tests give the feature a revision
 * counter and a hand-built snapshot of published documents, so staging needs no running
 * application; the inspect and commit tests use a test application with real entities. A staged
 * change travels as an attached FontSizeChange, and commit_font_size_change compares its earlier
 * size with the live one. In the application tests the settings entity becomes a global first,
 * then the revision is registered, and its counter is read last.
 */
#include "kelvanor-desk-model/state/app_settings_feature.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/state/selection_publication.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using application::Json;

// The settings at font size Medium, published at revision 3.
struct PublishedSettings {
    // The record is written through the codec instead of being spelled out, so the document
    // follows the record's own keys and enum names when either changes.
    Json settings_document() const {
        return Json{
            {"revision", std::uint64_t{3}},
            {"settings", application::write_value<application::Record<AppSettings>>(AppSettings{})},
            {"keyboard_shortcuts", Json::object()}};
    }
    // Passing false leaves out the settings area altogether, which is how the tests bring about
    // the pending refusal. The workspace document is present either way, so that refusal cannot
    // come from a missing layout.
    application::PublishedSnapshot snapshot(bool published = true) const {
        application::PublishedSnapshot snapshot;
        if (published)
            snapshot.documents[std::string(app_settings_area)] =
                std::make_shared<const Json>(settings_document());
        // An empty page list is accepted as complete layout metadata. A staged change carries this
        // document's revision as its workspace_revision, here 0, so a test that looks for another
        // value replaces the entry.
        snapshot.documents["workspace"] = std::make_shared<const Json>(
            Json{{"revision", std::uint64_t{0}}, {"pages", Json::array()}});
        return snapshot;
    }
    // The counter stands for the live revision. It starts at 3 like the document above; the two
    // have to be changed together, or the published settings no longer match what the feature
    // takes as current.
    AppSettingsFeature feature{std::make_shared<std::atomic<std::uint64_t>>(3)};
};

// The outcome is held by value, so the call under test has already run when the row is built;
// expect_refusals only compares results.
struct Refusal {
    const char* name;
    application::ChangeOutcome outcome;
    ErrorCode code;
    std::string message;
};

void expect_refusals(const std::vector<Refusal>& refusals) {
    for (const Refusal& r : refusals) {
        // The assertion returns from this helper, not from the calling test. An outcome that
        // unexpectedly succeeds therefore stops the loop before error() is read, and the rows
        // after it go unchecked while the test itself carries on.
        ASSERT_FALSE(r.outcome) << r.name;
        EXPECT_EQ(r.outcome.error().code, r.code) << r.name;
        EXPECT_EQ(r.outcome.error().message, r.message) << r.name;
    }
}

// A revision can be given in two places: inside the arguments as expected_revision, and on the
// request itself. The second is empty by default, so a test sets it only when the request's own
// revision matters.
application::MutationRequest font_request(Json arguments, const char* operation = "set_font_size",
                                          std::optional<std::uint64_t> revision = std::nullopt) {
    return {.feature = "app_settings",
            .operation = operation,
            .arguments = std::move(arguments),
            .expected_revision = revision};
}

TEST(AppSettingsArea, PublishesTheRecordAndAnswersInspectByRevision) {
    kui::TestApp app;
    // The values mostly differ from the defaults, so a publication built from a default record
    // instead of the live entity would fail the checks on Large and Imperial below.
    app.app().set_global(AppSettingsEntity{
        app.app().new_entity_with(AppSettings{.assistant_access = false,
                                              .font_size = FontSizeVariant::Large,
                                              .unit_set = UnitSet::Imperial,
                                              .satellite_view = {},
                                              .update_channel = std::nullopt,
                                              .plot_wheel = PlotWheel::Zoom,
                                              .color_vision = ColorVisionSetting::standard})});
    register_app_settings_revision(app);
    // The feature shares this counter with the application. Raising it later in the test is
    // therefore seen by the feature without a new publication.
    const auto counter = app.app().global<AppSettingsRevision>().counter;
    AppSettingsFeature feature(counter);
    auto snapshot = std::make_shared<application::PublishedSnapshot>();
    snapshot->snapshot_id = application::Uuid::random_v4();

    const Json shortcuts = {{"Quit", Json::array({"ctrl-q"})}};
    const auto published = publish_app_settings(capture_app_settings(app), shortcuts);
    EXPECT_EQ(published["settings"]["font_size"], "Large");
    const auto read = read_published_app_settings(published);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->second.unit_set, UnitSet::Imperial);

    // A null document means nothing has been published yet, and inspect answers with the pending
    // message instead of an empty result.
    EXPECT_EQ(feature.read_published("inspect", nullptr, snapshot, Json::object()).error().message,
              app_settings_pending_message);
    // The shortcuts are not part of the settings record: they come back because
    // publish_app_settings stored them beside it. The counter has not moved since the capture, so
    // the answer is marked as the latest.
    auto latest = feature.read_published("inspect", published, snapshot, Json::object());
    ASSERT_TRUE(latest);
    EXPECT_EQ((*latest)["keyboard_shortcuts"], shortcuts);
    EXPECT_EQ((*latest)["is_latest"], true);

    // Only the counter moves, from 0 to 1; the published document stays as captured. Inspect must
    // now refuse it, since the live settings are newer than what it could return.
    counter->fetch_add(1);
    EXPECT_EQ(
        feature.read_published("inspect", published, snapshot, Json::object()).error().message,
        app_settings_newer_message);
    // With allow_older the same document is returned, along with the live revision 1, so the
    // caller can tell how far behind it is.
    auto older =
        feature.read_published("inspect", published, snapshot, Json{{"allow_older", true}});
    ASSERT_TRUE(older);
    EXPECT_EQ((*older)["latest_revision"], 1);
    // Null settings inside a document are treated like a missing document: the reader gives the
    // pending error and does not fall back to default settings.
    EXPECT_EQ(read_published_app_settings(Json{{"settings", nullptr}}).error().message,
              app_settings_pending_message);
}

// The descriptor documents every setting of the record, in its order, with its default; only the
// font size, the unit set and the satellite view can be changed through the features.
TEST(AppSettingsArea, TheDescriptorListsEverySettingAndWhichTheAssistantMayChange) {
    const AppSettingsFeature feature{std::make_shared<std::atomic<std::uint64_t>>(0)};
    const auto descriptor = feature.descriptor();
    // The expected defaults and key order come from writing a default record, so a setting added
    // to the record but not to the descriptor makes this test fail.
    const Json defaults = application::Record<AppSettings>::write(AppSettings{});
    std::vector<std::string> ids;
    for (const auto& setting : descriptor.settings) {
        ids.push_back(setting.id);
        EXPECT_EQ(setting.description, setting.id);
        EXPECT_EQ(setting.default_value, defaults[setting.id]) << setting.id;
        // This list is the rule for what may be changed. A setting outside it, such as plot_wheel,
        // must carry readOnly true in its schema.
        const bool changeable =
            setting.id == "font_size" || setting.id == "unit_set" || setting.id == "satellite_view";
        EXPECT_EQ(setting.schema["readOnly"], !changeable) << setting.id;
        EXPECT_FALSE(setting.unit.has_value());
        EXPECT_FALSE(setting.choices_key.has_value());
    }
    std::vector<std::string> keys;
    for (const auto& [key, value] : defaults.items())
        keys.push_back(key);
    // Comparing whole lists checks the order as well as the presence of each key; the count of
    // seven then catches a setting that was added or removed in both places at once.
    EXPECT_EQ(ids, keys);
    EXPECT_EQ(ids.size(), 7u);
}

TEST(AppSettingsFontSize, RefusesWhatItCannotStageAndLeavesTheSettingsAlone) {
    const PublishedSettings p;
    const auto& f = p.feature;
    // A request that is valid against the published fixture. Rows that reuse it differ in one
    // other thing, so the refusal can be put down to that: the operation, the missing publication
    // or the request's revision.
    const Json large = {{"expected_revision", 3}, {"font_size", "Large"}};
    // Malformed input gives invalid_arguments, a missing publication gives busy, and a revision
    // that does not match gives conflict. In the last row the arguments name the right revision 3
    // but the request names 4, so agreement in one place is not enough.
    expect_refusals({
        {"another operation", f.prepare_commit(p.snapshot(), font_request(large, "inspect")),
         ErrorCode::invalid_arguments, "Unknown general settings operation."},
        {"no size", f.prepare_commit(p.snapshot(), font_request({{"expected_revision", 3}})),
         ErrorCode::invalid_arguments, "missing field `font_size`"},
        {"unknown size",
         f.prepare_commit(p.snapshot(),
                          font_request({{"expected_revision", 3}, {"font_size", "Huge"}})),
         ErrorCode::invalid_arguments,
         "unknown variant `Huge`, expected one of `ExtraSmall`, `Small`, `Medium`, `Large`, "
         "`ExtraLarge`"},
        {"another key",
         f.prepare_commit(
             p.snapshot(),
             font_request({{"expected_revision", 3}, {"font_size", "Large"}, {"size", "Large"}})),
         ErrorCode::invalid_arguments,
         "unknown field `size`, expected `expected_revision` or `font_size`"},
        {"not published", f.prepare_commit(p.snapshot(false), font_request(large)), ErrorCode::busy,
         app_settings_pending_message},
        {"older revision",
         f.prepare_commit(p.snapshot(),
                          font_request({{"expected_revision", 2}, {"font_size", "Large"}})),
         ErrorCode::conflict, "The object changed; inspect it before retrying."},
        {"request revision",
         f.prepare_commit(p.snapshot(), font_request(large, "set_font_size", 4)),
         ErrorCode::conflict, "The object changed; inspect it before retrying."},
    });
    // A conflict also reports both numbers, 2 as expected and 3 as found, so the caller can see
    // the mismatch without reading the message.
    const auto older = f.prepare_commit(
        p.snapshot(), font_request({{"expected_revision", 2}, {"font_size", "Large"}}));
    const std::map<std::string, Json> both = {{"expected_revision", Json(std::uint64_t{2})},
                                              {"actual_revision", Json(std::uint64_t{3})}};
    EXPECT_EQ(older.error().details, both);
    // A busy refusal carries a delay of 250 ms before the next try, since the publication may
    // arrive in the meantime.
    const auto pending = f.prepare_commit(p.snapshot(false), font_request(large));
    EXPECT_EQ(pending.error().retry_after_ms, 250u);
}

TEST(AppSettingsFontSize, TheArgumentsReadInTheirPositionalFormUnderTheirOwnName) {
    using Arguments = application::Record<FontArguments>;
    // The codec also takes a record as an array in field order: 3 is expected_revision and "Small"
    // is font_size. An array that is too short is refused with the record's name and its full
    // length.
    const auto read = application::read_value<Arguments>(Json::array({3, "Small"}));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->expected_revision, 3U);
    EXPECT_EQ(application::read_value<Arguments>(Json::array({3})).error(),
              "invalid length 1, expected struct FontArguments with 2 elements");
}

TEST(AppSettingsFontSize, StagesTheChangeWithTheEditsThatUndoAndRedoIt) {
    const PublishedSettings p;
    // Here the revision is given in both places and agrees with the document, the counterpart of
    // the conflict rows above.
    const auto staged = p.feature.prepare_commit(
        p.snapshot(),
        font_request({{"expected_revision", 3}, {"font_size", "Large"}}, "set_font_size", 3));
    ASSERT_TRUE(staged) << staged.error().message;
    // Each edit holds the size it expects to find and the size it leaves. The inverse is the
    // forward edit with the two swapped, so either can be handed to recover as its recorded value.
    EXPECT_EQ(staged->summary["forward"], (Json{{"before", "Medium"}, {"after", "Large"}}));
    EXPECT_EQ(staged->summary["inverse"], (Json{{"before", "Large"}, {"after", "Medium"}}));
    // The summary is for reading; the commit works from this typed value, which keeps the revision
    // the change was staged against.
    const auto change = staged->attached.as<FontSizeChange>();
    ASSERT_TRUE(change);
    EXPECT_EQ(change->revision, 3u);
    EXPECT_EQ(change->font_size, FontSizeVariant::Large);
}

TEST(AppSettingsFontSize, RecoveryAppliesOnlyWhileTheSizeIsStillTheEditsBefore) {
    const PublishedSettings p;
    const auto& f = p.feature;
    // Recovery gets the recorded edit but no expected revision. What guards it is the edit's
    // before value, compared with the published size.
    auto recover_in = [&](application::PublishedSnapshot snapshot, Json recorded) {
        return f.recover(
            snapshot, {.feature = "app_settings", .recorded = std::move(recorded), .attached = {}});
    };
    auto recover = [&](Json recorded, bool published = true) {
        return recover_in(p.snapshot(published), std::move(recorded));
    };
    // Its before value is Medium, the published size, so this edit can be applied whenever the
    // settings and the layout are both available.
    const Json undo = {{"before", "Medium"}, {"after", "Small"}};
    // The second page has the number 1 where its list of items belongs, so the layout cannot be
    // read in full. Recovery must refuse it as busy, although the edit itself would fit.
    auto crowded = p.snapshot();
    crowded.documents["workspace"] = std::make_shared<const Json>(
        Json{{"revision", std::uint64_t{9}},
             {"pages", Json::array({Json{{"items", Json::array()}}, Json{{"items", 1}}})}});
    expect_refusals({
        {"layout not published", recover_in(crowded, undo), ErrorCode::busy,
         "Complete layout metadata is required for context changes."},
        {"moved on", recover({{"before", "Large"}, {"after", "Medium"}}), ErrorCode::conflict,
         "Font size changed after this action; recovery was not applied."},
        {"no after", recover({{"before", "Medium"}}), ErrorCode::invalid_arguments,
         "missing field `after`"},
        {"not published", recover(undo, false), ErrorCode::busy, app_settings_pending_message},
    });
    EXPECT_EQ(recover(undo, false).error().retry_after_ms, 250u);

    // The edit refused above for lack of a publication is now staged. Its revision 3 is taken from
    // the published document, as the recorded edit holds none.
    const auto staged = recover(undo);
    ASSERT_TRUE(staged) << staged.error().message;
    const auto change = staged->attached.as<FontSizeChange>();
    ASSERT_TRUE(change);
    EXPECT_EQ(change->revision, 3u);
    EXPECT_EQ(change->font_size, FontSizeVariant::Small);
    EXPECT_EQ(change->workspace_revision, 0u) << "the commit checks the pages it re-lays out";
    EXPECT_EQ(staged->summary["inverse"], (Json{{"before", "Small"}, {"after", "Medium"}}));
}

// A window needs a view to open; this one draws nothing, because only the number of windows
// matters.
struct ExtraWindow {
    kui::AnyElement render(kui::Window&, kui::Context<ExtraWindow>&) { return kui::AnyElement(); }
};

// The commit finds the size and the windows as the change was prepared for, or refuses in its
// own words and leaves the size alone; a staged change remembers the workspace it re-lays out.
TEST(AppSettingsFontSize, ACommitRefusesAMovedSizeAndTooManyWindows) {
    kui::TestApp test;
    kui::App& app = test.app();
    app.set_global(AppSettingsEntity{app.new_entity_with(AppSettings{})});
    register_app_settings_revision(app);
    // Taking the live revision keeps the change current, so the two refusals below come from the
    // size and from the windows, not from an old revision.
    const std::uint64_t revision = app.global<AppSettingsRevision>().counter->load();
    const FontSizeChange change{.revision = revision,
                                .before = FontSizeVariant::Medium,
                                .font_size = FontSizeVariant::Large};

    // The change claims it was prepared at Small while the live size is Medium, as if the size had
    // been changed between staging and commit.
    FontSizeChange moved = change;
    moved.before = FontSizeVariant::Small;
    auto refused = commit_font_size_change(moved, app);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::conflict);
    EXPECT_EQ(refused.error().message, "Font size changed while preparing this command.");

    // The comparison includes the limit, so one window too many is opened: with a limit of 2, i
    // would run through 0, 1 and 2 and open three.
    for (std::size_t i = 0; i <= font_change_window_limit; ++i)
        test.open_window<ExtraWindow>({100, 100},
                                      [](kui::Window&, auto&) { return ExtraWindow{}; });
    // The unaltered change has the right earlier size, so the window count is what refuses it.
    // That is busy and not conflict, because closing windows lets the same change be tried again.
    auto crowded = commit_font_size_change(change, app);
    ASSERT_FALSE(crowded);
    EXPECT_EQ(crowded.error().code, ErrorCode::busy);
    EXPECT_EQ(crowded.error().retry_after_ms, 250u);
    EXPECT_EQ(crowded.error().message,
              "Close auxiliary windows before changing the font through an assistant.");
    EXPECT_EQ(read_app_settings(app).font_size, FontSizeVariant::Medium);

    const PublishedSettings p;
    auto snapshot = p.snapshot();
    snapshot.documents["workspace"] = std::make_shared<const Json>(
        Json{{"revision", std::uint64_t{41}}, {"pages", Json::array()}});
    // The workspace is now at 41 while the settings stay at 3. The two revisions are tracked
    // apart, and the staged change must take the first from the workspace document.
    const auto staged = p.feature.prepare_commit(
        snapshot, font_request({{"expected_revision", 3}, {"font_size", "Large"}}));
    ASSERT_TRUE(staged) << staged.error().message;
    EXPECT_EQ(staged->attached.as<FontSizeChange>()->workspace_revision, 41u);
}

// The selection can be inspected but not changed, so its single operation is read-only, has
// nothing to undo, and the descriptor sets no capture.
TEST(SelectionFeatureDescriptor, OffersOneReadOnlyOperation) {
    const SelectionFeature feature(std::make_shared<std::atomic<std::uint64_t>>(0));
    const auto descriptor = feature.descriptor();
    EXPECT_EQ(descriptor.id, "selection");
    ASSERT_EQ(descriptor.operations.size(), 1u);
    EXPECT_EQ(descriptor.operations[0].name, "inspect");
    EXPECT_TRUE(descriptor.operations[0].read_only);
    EXPECT_FALSE(descriptor.operations[0].undoable);
    EXPECT_FALSE(descriptor.capture);
}

}  // namespace
}  // namespace kelvanor::desk
