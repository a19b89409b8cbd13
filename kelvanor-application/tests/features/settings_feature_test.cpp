/*
 * Tests the features that let an assistant inspect and change the settings of plots and widgets,
 * one feature for each settings target. A change is checked against a published document, which
 * the configuration index leads into, and comes back as a summary holding a forward and an inverse
 * change. The inverse, kept in a recovery record, is later given to recover_publication together
 * with a newer document. The helpers build a document with one object at revision 3, and the tests
 * spoil one part of it at a time. Which error wins when several apply is part of the contract.
 */
#include "kelvanor-application/features/settings_feature.hpp"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace kelvanor::application {
namespace {

// The single object in the documents below carries this id, and configure() aims at it, so that
// both sides agree without passing the id around.
const Uuid trace_id = *parse_uuid("11111111-2222-4333-8444-555555555555");

const SettingsTarget& target_named(std::string_view id) {
    for (const auto& target : settings_targets()) {
        if (target.id == id) {
            return target;
        }
    }
    // A misspelt target ends the test here with an exception, so that it can't go on with the
    // settings of some other target.
    throw std::runtime_error("no target");
}

// A published document holding one object of the target (a trace unless named) on the second
// page.
Json document(std::uint64_t revision = 3,
              Json trace_settings = target_named("plot_trace").defaults(),
              std::string_view target = "plot_trace") {
    // The settings are taken as given, without a check, so a test can publish a state that a
    // change left behind as well as the defaults.
    Json configuration = {{"id", trace_id.to_string()},
                          {"feature", std::string(target)},
                          {"settings", trace_settings}};
    // The index must agree with the pages: the object is on page 1 at position 0, hence {1, 0}.
    // The empty first page keeps the two numbers different, so a lookup that swapped them would
    // miss the object.
    return Json{
        {"revision", revision},
        {"pages", {{{"configurations", Json::array()}}, {{"configurations", {configuration}}}}},
        {"configuration_index", {{std::string(target), {{trace_id.to_string(), {1, 0}}}}}}};
}

ChangeOutcome configure(const Json& published, Json settings, std::uint64_t revision = 3,
                        std::string_view target = "plot_trace") {
    SettingsFeature feature(target_named(target));
    // The revision goes into the arguments, and the request's own expected_revision is left unset.
    // A later test sets both to see what happens when they disagree.
    return feature.mutate_publication(published,
                                      MutationRequest{std::string(target),
                                                      "configure",
                                                      {{"expected_revision", revision},
                                                       {"target", trace_id.to_string()},
                                                       {"settings", std::move(settings)}}});
}

TEST(SettingsFeatureTest, NineTargetsPublishTheirSettingsAndAnOpenConfigureSchema) {
    const auto features = make_settings_features();
    ASSERT_EQ(features.size(), 9u);
    // The order of the features is relied on here: the trace comes second, and the widgets begin
    // at the third place.
    const FeatureDescriptor trace = features[1]->descriptor();
    EXPECT_EQ(trace.id, "plot_trace");
    EXPECT_FALSE(trace.capture);
    EXPECT_TRUE(features[2]->descriptor().capture) << "widgets have a capture of their own";
    std::vector<std::string> ids;
    for (const auto& setting : trace.settings) {
        ids.push_back(setting.id);
    }
    // These are the trace's four settings in their published order, the same order in which the
    // refusal of an unknown field lists them further down.
    EXPECT_EQ(ids, (std::vector<std::string>{"fill_opacity", "line_style", "point_radius",
                                             "show_value"}));
    ASSERT_EQ(trace.operations.size(), 2u);
    // Operation 0 is inspect, which is read-only, and operation 1 is configure. Several tests find
    // them by these positions.
    const Json& settings_schema = trace.operations[1].input_schema["properties"]["settings"];
    EXPECT_FALSE(settings_schema.contains("required")) << "every setting is optional in configure";
    EXPECT_TRUE(settings_schema["properties"].contains("point_radius"));
    EXPECT_TRUE(trace.operations[0].read_only);
}

// What a new widget starts from is what each setting publishes as its default,
// each setting says what it is, and its schema resolves its own references.
TEST(SettingsFeatureTest, EverySettingPublishesItsKindsDefaultDescriptionAndDefinitions) {
    const auto features = make_settings_features();
    std::map<std::string, std::map<std::string, Json>> defaults;
    for (const auto& feature : features) {
        const FeatureDescriptor descriptor = feature->descriptor();
        const Json& schema = descriptor.operations[1].input_schema["properties"]["settings"];
        for (const auto& setting : descriptor.settings) {
            defaults[descriptor.id][setting.id] = setting.default_value;
            EXPECT_FALSE(setting.description.empty()) << descriptor.id << "." << setting.id;
            // A setting's schema is published apart from the schema of the whole, so references
            // into $defs could not be resolved unless the definitions are carried along with it.
            if (schema.contains("$defs")) {
                EXPECT_EQ(setting.schema["$defs"], schema["$defs"])
                    << descriptor.id << "." << setting.id;
            }
        }
    }
    // This is a selection with at least one setting from each kind it names, not the full list of
    // defaults.
    const std::vector<std::tuple<std::string, std::string, Json>> expected = {
        {"plot_axis", "name", "Axis 1"},
        {"plot_axis", "max", 1.0},
        {"widget_value", "name", "Value"},
        {"widget_value", "aggregation", "current"},
        {"widget_histogram", "name", "Histogram"},
        {"widget_histogram", "buckets", 20},
        {"widget_histogram", "show_x_axis_values", true},
        {"widget_scatter", "point_opacity", 0.5},
        {"widget_scatter", "show_grid", "ShowGrid"},
        {"widget_table", "name", "Table"},
        {"widget_track_map", "channel_layout", "multiple"},
        {"widget_track_map", "show_legend", true},
        {"widget_track_map", "channel_line_width", 6.0},
        {"widget_stint", "name", "Stint"},
        {"widget_stint", "color_by", "outing"},
        {"widget_events", "source", "all"},
    };
    for (const auto& [target, setting, value] : expected) {
        // A setting that was not published reads as null here, because operator[] adds an empty
        // entry. No expected value is null, so a missing setting still fails the comparison.
        EXPECT_EQ(defaults[target][setting], value) << target << "." << setting;
    }
}

TEST(SettingsFeatureTest, InspectListsTheTargetsObjectsOrOne) {
    SettingsFeature feature(target_named("plot_trace"));
    auto all = feature.read_operation("inspect", document(), Json::object());
    ASSERT_TRUE(all.has_value()) << all.error().message;
    EXPECT_EQ((*all)["revision"], 3);
    // The first page is empty and the second holds the trace, so inspect has to gather objects
    // over the pages to arrive at one.
    ASSERT_EQ((*all)["objects"].size(), 1u);
    EXPECT_EQ((*all)["objects"][0]["id"], trace_id.to_string());
    // The id is accepted in braces too, the other common way to write a UUID.
    auto braces = feature.read_operation("inspect", document(),
                                         {{"target", "{" + trace_id.to_string() + "}"}});
    ASSERT_TRUE(braces.has_value()) << braces.error().message;
    EXPECT_EQ(feature.read_operation("inspect", nullptr, Json::object()).error().message,
              "Workspace settings have not been published.");
    // The id is well formed but belongs to no object, which is reported as not found and not as
    // bad arguments.
    EXPECT_EQ(
        feature.read_operation("inspect", document(), {{"target", Uuid::random_v4().to_string()}})
            .error()
            .code,
        ErrorCode::not_found);
}

// The checks run from the document towards the values: first whether it is published, then the
// revision, then the object, then the shape of the settings, their names and last their limits. A
// caller with an old view is thus told to inspect again before hearing about details that may no
// longer apply.
TEST(SettingsFeatureTest, ConfigureRefusesInItsOrder) {
    struct Case {
        const char* name;
        Json published;
        Json settings;
        std::uint64_t revision;
        ErrorCode code;
        std::string message;
    };
    Json malformed_index = document();
    // The page number is written as 1.0. A location must consist of integers, so the object can't
    // be reached although its page and position are right, and the index entry counts as no entry.
    malformed_index["configuration_index"]["plot_trace"][trace_id.to_string()] = {1.0, 0};
    const std::vector<Case> cases = {
        {"unpublished",
         nullptr,
         {{"show_value", false}},
         3,
         ErrorCode::unavailable,
         "Workspace settings have not been published."},
        {"stale revision before the lookup",
         document(),
         {{"show_value", false}},
         2,
         ErrorCode::conflict,
         "The object changed; inspect it before retrying."},
        {"an index written with a decimal point",
         malformed_index,
         {{"show_value", false}},
         3,
         ErrorCode::not_found,
         "Object settings are unavailable or the object no longer exists."},
        {"settings as an array", document(), Json::array(), 3, ErrorCode::invalid_arguments,
         "Settings must be an object."},
        {"no settings", document(), Json::object(), 3, ErrorCode::invalid_arguments,
         "Supply at least one setting."},
        {"an unknown name",
         document(),
         {{"show_value", false}, {"colour", 1}},
         3,
         ErrorCode::invalid_arguments,
         "Unknown setting: colour"},
        {"a limit of the target",
         document(),
         {{"point_radius", 9}},
         3,
         ErrorCode::invalid_arguments,
         "Point radius must be between 0.5 and 8."},
    };
    // The published revision is 3 in each document here, so the case that passes 2 is the stale
    // one and the others get past that check.
    for (const auto& c : cases) {
        auto staged = configure(c.published, c.settings, c.revision);
        ASSERT_FALSE(staged.has_value()) << c.name;
        EXPECT_EQ(staged.error().code, c.code) << c.name;
        EXPECT_EQ(staged.error().message, c.message) << c.name;
    }
}

// A histogram's or track map's change keeps the limits its panel keeps; a change within them is
// staged.
TEST(SettingsFeatureTest, AWidgetChangeKeepsTheLimitsOfItsKind) {
    // Each case is laid over the defaults of its target, so it names just the settings that matter
    // to the limit.
    struct Case {
        const char* feature;
        Json settings;
        const char* message;  // none: the change is staged
    };
    // The limits are tried on both sides: 0 and 513 buckets are refused and 512 is staged. The
    // bounds of 5 and 1 come with both automatic bounds switched off, so that the two manual
    // values are the ones in force. The filter text of 16385 characters is one more than 16 times
    // 1024.
    const std::vector<Case> cases = {
        {"widget_histogram", {{"buckets", 0}}, "Histogram buckets must be between 1 and 512."},
        {"widget_histogram", {{"buckets", 513}}, "Histogram buckets must be between 1 and 512."},
        {"widget_histogram", {{"buckets", 512}}, nullptr},
        {"widget_histogram",
         {{"value_min", 5.0},
          {"value_max", 1.0},
          {"value_min_auto", false},
          {"value_max_auto", false}},
         "Manual bounds must be finite and increasing."},
        {"widget_track_map",
         {{"value_min", 5.0},
          {"value_max", 1.0},
          {"value_min_auto", false},
          {"value_max_auto", false}},
         "Manual bounds must be finite and increasing."},
        {"widget_track_map",
         {{"channel_line_width", 30.0}},
         "Channel line width must be between 0.2 and 16."},
        {"widget_track_map", {{"channel_line_width", 8.0}}, nullptr},
        {"widget_events",
         {{"filters", Json::array({{{"types", Json::array()},
                                    {"text", ""},
                                    {"min_value", 5.0},
                                    {"max_value", 1.0}}})}},
         "The minimum event value cannot exceed the maximum."},
        {"widget_events",
         {{"filters",
           Json::array({{{"types", Json::array()}, {"text", std::string(16385, 'x')}}})}},
         "Event filter text is limited to 16 KiB."},
        {"widget_events",
         {{"filters", Json::array({{{"types", Json::array({"Lockup"})}, {"text", "T1"}}})}},
         nullptr},
        {"widget_events",
         {{"filters",
           [] {
               // 33 filters, one more than allowed. Each is valid by itself, so the refusal can
               // come from their number alone.
               Json many = Json::array();
               for (int i = 0; i < 33; ++i)
                   many.push_back({{"types", Json::array()}, {"text", ""}});
               return many;
           }()}},
         "Use at most 32 alternative event filters."},
    };
    for (const auto& c : cases) {
        const SettingsTarget& target = target_named(c.feature);
        Json configuration = {
            {"id", trace_id.to_string()}, {"feature", c.feature}, {"settings", target.defaults()}};
        // This document has a single page, so the object stands at {0, 0}, unlike the one that
        // document() builds.
        const Json published = {
            {"revision", 3},
            {"pages", {{{"configurations", {configuration}}}}},
            {"configuration_index", {{c.feature, {{trace_id.to_string(), {0, 0}}}}}}};
        SettingsFeature feature(target);
        const auto staged =
            feature.mutate_publication(published, MutationRequest{c.feature,
                                                                  "configure",
                                                                  {{"expected_revision", 3},
                                                                   {"target", trace_id.to_string()},
                                                                   {"settings", c.settings}}});
        // A case without a message expects success and is done here, since a staged outcome has no
        // error to read.
        if (!c.message) {
            EXPECT_TRUE(staged.has_value()) << c.feature << " " << c.settings.dump();
            continue;
        }
        ASSERT_FALSE(staged.has_value()) << c.feature << " " << c.settings.dump();
        EXPECT_EQ(staged.error().code, ErrorCode::invalid_arguments);
        EXPECT_EQ(staged.error().message, c.message);
    }
}

// The assistant's changes to a track map pass the same checks as the widget's own form, so no
// line width or opacity that the widget would refuse is stored.
TEST(SettingsFeatureTest, TrackMapSettingsPassTheWidgetsWholeCheck) {
    const Json published =
        document(3, target_named("widget_track_map").defaults(), "widget_track_map");
    // Two of the values are whole numbers far outside their range, the third case sets two bounds
    // in the wrong order. The wording is the same as in the test above, so a caller gets one text
    // for one rule.
    const std::vector<std::pair<Json, std::string>> refused = {
        {{{"channel_line_width", 100}}, "Channel line width must be between 0.2 and 16."},
        {{{"band_opacity", 5}}, "Band opacity must be between 0 and 1."},
        {{{"value_min_auto", false}, {"value_max_auto", false}, {"value_min", 2}, {"value_max", 1}},
         "Manual bounds must be finite and increasing."},
    };
    for (const auto& [settings, message] : refused) {
        auto staged = configure(published, settings, 3, "widget_track_map");
        ASSERT_FALSE(staged.has_value()) << settings.dump();
        EXPECT_EQ(staged.error().code, ErrorCode::invalid_arguments) << settings.dump();
        EXPECT_EQ(staged.error().message, message) << settings.dump();
    }
    // 16 is the upper limit of the line width and is accepted, so the range includes its end. It
    // is also written as an integer, which a setting with a fractional default takes as well.
    EXPECT_TRUE(configure(published, {{"channel_line_width", 16}, {"band_opacity", 0.5}}, 3,
                          "widget_track_map"))
        << "the limits themselves are kept";
}

TEST(SettingsFeatureTest, ARenewedCallRevisionWithAnOldArgumentRevisionIsInconsistent) {
    // A request can carry the revision in two places: in its own member and inside the arguments.
    // When both are present they must agree.
    SettingsFeature feature(target_named("plot_trace"));
    MutationRequest request{"plot_trace",
                            "configure",
                            {{"expected_revision", 2},
                             {"target", trace_id.to_string()},
                             {"settings", {{"show_value", true}}}}};
    // 3 is the document's revision, so this one alone would pass. The old 2 in the arguments is
    // not reported as a conflict with the document but as a request that contradicts itself.
    request.expected_revision = 3;
    auto staged = feature.mutate_publication(document(), std::move(request));
    ASSERT_FALSE(staged.has_value());
    EXPECT_EQ(staged.error().code, ErrorCode::invalid_arguments);
    EXPECT_EQ(staged.error().message, "Inconsistent expected revision.");
}

TEST(SettingsFeatureTest, AChangeListsWhatChangedAndUndoesWhileItStillHolds) {
    // A new trace shows its value at the cursor, so hiding it is a change.
    auto staged = configure(document(),
                            {{"show_value", false}, {"point_radius", 1.5}, {"fill_opacity", 0.25}});
    // Three settings were supplied, and the radius of 1.5 is what a new trace already has. That
    // leaves two fields in the list, the visibility first because it was supplied first.
    ASSERT_TRUE(staged.has_value()) << staged.error().message;
    const Json& forward = staged->summary["forward"];
    EXPECT_EQ(forward["fields"], (Json{"show_value", "fill_opacity"}))
        << "in the order supplied, unchanged ones left out";
    // The inverse is the forward change turned round: what it expects to find is what the change
    // leaves behind.
    EXPECT_EQ(staged->summary["inverse"]["before"], forward["after"]);
    // Forward and inverse hold the same members with before and after exchanged, so both have the
    // same length as text, and the space counted is twice that of one.
    EXPECT_EQ(staged->summary["recovery_bytes"], 2 * forward.dump().size());

    SettingsFeature feature(target_named("plot_trace"));
    // This stands for the document published after the change: a higher revision and the new
    // settings. The inverse is not tied to revision 3, so a later revision alone does not stop the
    // undo.
    const Json changed = document(4, forward["after"]);
    auto undone = feature.recover_publication(
        changed, RecoveryRecord{"plot_trace", staged->summary["inverse"], {}});
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    // Undoing is staged as a change like any other, with a forward part of its own that ends where
    // the first change began.
    EXPECT_EQ(undone->summary["forward"]["after"], forward["before"]);

    Json moved_on = forward["after"];
    // The change set the opacity to 0.25 and somebody has since made it 0.75. As the opacity is
    // among the listed fields, an undo would overwrite that newer choice, so it is refused as a
    // whole, although show_value still holds.
    moved_on["fill_opacity"] = 0.75;
    moved_on["line_style"] = forward["before"]["line_style"];
    auto refused = feature.recover_publication(
        document(4, moved_on), RecoveryRecord{"plot_trace", staged->summary["inverse"], {}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "An affected setting changed after this action.");
}

// A replay checks the object before the revision: a document without a revision (a failed
// publication carries none and an empty index) still answers for the object first.
TEST(SettingsFeatureTest, AReplayChecksTheObjectBeforeTheRevision) {
    auto staged = configure(document(), {{"show_value", false}});
    ASSERT_TRUE(staged.has_value()) << staged.error().message;
    const Json inverse = staged->summary["inverse"];
    // The document is taken by value, so the revision is removed from a copy and the caller's
    // document stays complete.
    auto without_revision = [](Json published) {
        published.erase("revision");
        return published;
    };
    Json moved_on = staged->summary["forward"]["after"];
    // The change had set show_value to false. Turning it back makes the one listed field differ
    // from what the inverse expects to find.
    moved_on["show_value"] = true;
    struct Case {
        const char* name;
        Json published;
        ErrorCode code;
        std::string message;
    };
    // The cases move one step further each time: no object, an object that has changed, and an
    // object that still holds, which is the first to get as far as the revision. A null document
    // is therefore not found here, while configure calls the same document unavailable, because it
    // checks the revision first.
    const Case cases[] = {
        {"a failed publication",
         {{"status", "unavailable"},
          {"error", "too large"},
          {"configuration_index", Json::object()}},
         ErrorCode::not_found,
         "Object settings are unavailable or the object no longer exists."},
        {"never published", nullptr, ErrorCode::not_found,
         "Object settings are unavailable or the object no longer exists."},
        {"a listed setting changed", without_revision(document(4, moved_on)), ErrorCode::conflict,
         "An affected setting changed after this action."},
        {"the object holds", without_revision(document(4, staged->summary["forward"]["after"])),
         ErrorCode::unavailable, "Workspace settings have not been published."},
    };
    SettingsFeature feature(target_named("plot_trace"));
    for (const Case& c : cases) {
        auto refused =
            feature.recover_publication(c.published, RecoveryRecord{"plot_trace", inverse, {}});
        ASSERT_FALSE(refused.has_value()) << c.name;
        EXPECT_EQ(refused.error().code, c.code) << c.name;
        EXPECT_EQ(refused.error().message, c.message) << c.name;
    }
}

// The recorded change is read by its declaration, its two settings by the trace's own record: the
// positional form reads, a key it does not know is skipped, and each refusal is the reader's own.
TEST(SettingsFeatureTest, ARecordedChangeIsReadByItsRecordAndItsSettingsByTheirs) {
    auto staged = configure(document(), {{"show_value", false}});
    ASSERT_TRUE(staged.has_value()) << staged.error().message;
    const Json inverse = staged->summary["inverse"];
    // The document holds the state after the change, so a record that can be read also passes the
    // comparison, and any refusal below comes from reading the record.
    const Json changed = document(4, staged->summary["forward"]["after"]);
    SettingsFeature feature(target_named("plot_trace"));
    auto recover = [&](Json recorded) {
        return feature.recover_publication(changed,
                                           RecoveryRecord{"plot_trace", std::move(recorded), {}});
    };
    Json extra = inverse;
    extra["note"] = 1;
    EXPECT_TRUE(recover(extra).has_value());
    // The array form has no names, so position decides: target, before, after, fields. All four
    // must be there.
    EXPECT_TRUE(recover(Json::array({inverse["target"], inverse["before"], inverse["after"],
                                     inverse["fields"]}))
                    .has_value());

    struct Refusal {
        const char* name;
        Json recorded;
        std::string message;
    };
    // Each call works on a fresh copy of the inverse, so the cases don't disturb each other.
    auto without = [&](const char* key) {
        Json recorded = inverse;
        recorded.erase(key);
        return recorded;
    };
    Json bad_style = inverse;
    bad_style["after"]["line_style"] = "Wavy";
    Json bad_field = inverse;
    bad_field["fields"] = Json::array({1});
    // The settings are read where they stand, ahead of the members after them.
    Json bad_before_no_fields = without("fields");
    bad_before_no_fields["before"]["line_style"] = "Wavy";
    // The same holds between two members: after is read ahead of fields, so its fault is the one
    // reported. It also shows that the settings refuse a key they don't know, whereas the record
    // around them skips one.
    Json bad_after_bad_field = bad_field;
    bad_after_bad_field["after"]["size"] = 1;
    const Refusal refusals[] = {
        {"no fields", without("fields"), "missing field `fields`"},
        {"a short array", Json::array({inverse["target"]}),
         "invalid length 1, expected struct SettingsChange with 4 elements"},
        {"a field name that is no text", bad_field, "invalid type: integer `1`, expected a string"},
        {"an unknown line style", bad_style,
         "unknown variant `Wavy`, expected one of `Solid`, `Dashed`, `Points`, `Invisible`"},
        {"a bad before and no fields", bad_before_no_fields,
         "unknown variant `Wavy`, expected one of `Solid`, `Dashed`, `Points`, `Invisible`"},
        {"a bad after and a field name that is no text", bad_after_bad_field,
         "unknown field `size`, expected one of `fill_opacity`, `line_style`, `point_radius`, "
         "`show_value`"},
    };
    // The messages are compared in full, so the order in which the allowed names are listed is
    // fixed by this test too.
    for (const Refusal& r : refusals) {
        auto refused = recover(r.recorded);
        ASSERT_FALSE(refused.has_value()) << r.name;
        EXPECT_EQ(refused.error().code, ErrorCode::invalid_arguments) << r.name;
        EXPECT_EQ(refused.error().message, r.message) << r.name;
    }
}

}  // namespace
}  // namespace kelvanor::application
