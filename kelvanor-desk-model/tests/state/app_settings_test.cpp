/*
 * Checks the settings record in its stored form and as live state. The record tests pass text
 * through the decoder and encoder and compare values, refusal messages and the published schema.
 * The state tests register the record with a storage in a temporary folder, change it through its
 * setters, and follow each change to the saved file, the change events, the revision counter and
 * the publication requests. Counting starts only once a test calls register_app_settings_revision,
 * which the fixture leaves to the test.
 */
#include "kelvanor-desk-model/state/app_settings.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "state/state_fixture.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
// Only an upper bound: writes are flushed to disk, which a busy machine can make slow.
constexpr auto flush_wait = 30s;

// Goes through the same entry point for stored text in every test, so syntax errors and record
// errors both come back as a message and not as an exception to catch.
std::expected<AppSettings, std::string> decode(std::string_view text) {
    return decode_stored_text<AppSettings>(text);
}

TEST(AppSettingsRecord, WritesAllSevenKeysInOrderAndReadsThemBack) {
    // Each field is set to something other than its default. A key that was dropped on writing or
    // ignored on reading would come back as the default and break the comparison.
    AppSettings settings{.assistant_access = true,
                         .font_size = FontSizeVariant::ExtraLarge,
                         .unit_set = UnitSet::Imperial,
                         .satellite_view = {.car_width_m = 1.9,
                                            .gps_sensor_offset_x_m = -0.5,
                                            .gps_sensor_offset_y_m = 1.25},
                         .update_channel = UpdateChannel::beta,
                         .plot_wheel = PlotWheel::Scroll,
                         .color_vision = ColorVisionSetting::blue_yellow};
    const auto text = telemetry::json::write_json(PersistedForm<AppSettings>::encode(settings));
    EXPECT_EQ(text,
              R"({"assistant_access":true,"font_size":"ExtraLarge","unit_set":"Imperial",)"
              R"("satellite_view":{"car_width_m":1.9,"gps_sensor_offset_x_m":-0.5,)"
              R"("gps_sensor_offset_y_m":1.25},"update_channel":"beta","plot_wheel":"Scroll",)"
              R"("color_vision":"blue_yellow"})");
    EXPECT_EQ(decode(text), settings);
    // The defaults are written out in full: an unset update channel appears as null and zero
    // lengths as 0.0, so no key is left out of the file.
    EXPECT_EQ(telemetry::json::write_json(PersistedForm<AppSettings>::encode(AppSettings{})),
              R"({"assistant_access":false,"font_size":"Medium","unit_set":"Metric",)"
              R"("satellite_view":{"car_width_m":0.0,"gps_sensor_offset_x_m":0.0,)"
              R"("gps_sensor_offset_y_m":0.0},"update_channel":null,"plot_wheel":"Zoom",)"
              R"("color_vision":"standard"})");
}

TEST(AppSettingsRecord, ReadsStoredFormsByTheirRules) {
    struct Case {
        const char* name;
        const char* stored;
        // Holds the full record expected, not just the field in question, so a case also shows
        // that keys missing from the text fall back to their defaults.
        std::optional<AppSettings> expected;  // nothing: refused
    };
    const AppSettings defaults;
    AppSettings large = defaults;
    large.font_size = FontSizeVariant::Large;
    // Font size and unit set are required; the other keys may be missing. Unknown keys are ignored
    // at the top level but refused inside the geometry. An array is read by position, so
    // [false,"Large","Metric"] fills assistant_access, font_size and unit_set, while [false] ends
    // before the required two and is refused.
    const Case cases[] = {
        {"only the required keys", R"({"font_size":"Medium","unit_set":"Metric"})", defaults},
        {"unknown top-level key", R"({"font_size":"Large","unit_set":"Metric","new":1})", large},
        {"enum as an object", R"({"font_size":{"Large":null},"unit_set":"Metric"})", large},
        {"update channel null",
         R"({"font_size":"Medium","unit_set":"Metric","update_channel":null})", defaults},
        {"missing font size", R"({"unit_set":"Imperial","assistant_access":true})", std::nullopt},
        {"missing unit set", R"({"font_size":"Small"})", std::nullopt},
        {"repeated key, the last one holds",
         R"({"font_size":"Small","font_size":"Large","unit_set":"Metric"})", large},
        {"array of the three leading keys", R"([false,"Large","Metric"])", large},
        {"array without the required keys", R"([false])", std::nullopt},
        {"unknown font size", R"({"font_size":"Huge","unit_set":"Metric"})", std::nullopt},
        {"enum of the wrong type", R"({"font_size":3,"unit_set":"Metric"})", std::nullopt},
        {"unknown key inside the geometry",
         R"({"font_size":"Medium","unit_set":"Metric","satellite_view":{"wheelbase_m":2}})",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = decode(c.stored);
        if (c.expected) {
            // Stops the test before the value is read, since a refused decode has no settings to
            // compare.
            ASSERT_TRUE(read.has_value()) << read.error();
            EXPECT_EQ(*read, *c.expected);
        } else {
            EXPECT_FALSE(read.has_value());
        }
    }
    // Geometry keys may be left out one by one: only the width is given, the offsets stay 0, and
    // the whole number 2 is read as a length.
    AppSettings partial_geometry = defaults;
    partial_geometry.satellite_view.car_width_m = 2;
    EXPECT_EQ(
        decode(R"({"font_size":"Medium","unit_set":"Metric","satellite_view":{"car_width_m":2}})"),
        partial_geometry);
}

// A refused preference names what is wrong; a value out of the geometry's range still reads,
// since only the geometry command checks ranges before it stores.
TEST(AppSettingsRecord, RefusalsSayWhatIsWrongAndGeometryIsNotRangeCheckedOnRead) {
    // Enum names are matched by case, so "Beta" is refused where "beta" is read. Null is accepted
    // for the update channel but not for the geometry, a boolean, an enum or a number.
    const std::pair<const char*, const char*> refusals[] = {
        {R"({"assistant_access":true})", "missing field `font_size`"},
        {R"({"font_size":"Medium","unit_set":"Metric","update_channel":"Beta"})",
         "unknown variant `Beta`, expected `stable` or `beta`"},
        {R"({"font_size":"Medium","unit_set":"Metric","satellite_view":null})",
         "invalid type: null, expected struct SatelliteViewSettings"},
        {R"({"font_size":"Medium","unit_set":"Metric","assistant_access":null})",
         "invalid type: null, expected a boolean"},
        {R"({"font_size":null,"unit_set":"Metric"})", "invalid type: null, expected string or map"},
        {R"({"font_size":"Medium","unit_set":"Metric","satellite_view":{"car_width_m":null}})",
         "invalid type: null, expected f64"},
        {R"({"font_size":"Medium","unit_set":"Metric","satellite_view":{"mass_kg":1}})",
         "unknown field `mass_kg`, expected one of `car_width_m`, `gps_sensor_offset_x_m`, "
         "`gps_sensor_offset_y_m`"},
    };
    for (const auto& [stored, message] : refusals) {
        const auto read = decode(stored);
        ASSERT_FALSE(read.has_value()) << stored;
        // Only the start of the message is compared, so text that follows it, such as a position,
        // does not matter here.
        EXPECT_TRUE(read.error().starts_with(message)) << read.error();
    }
    // A width of -3 and an offset of 1e9 are both beyond what set_vehicle_geometry accepts, yet
    // they are read unchanged. Code that uses a stored geometry cannot count on its range.
    const auto wide =
        decode(R"({"font_size":"Medium","unit_set":"Metric","plot_wheel":{"Scroll":null},)"
               R"("satellite_view":{"car_width_m":-3,"gps_sensor_offset_y_m":1e9}})");
    ASSERT_TRUE(wide.has_value()) << wide.error();
    EXPECT_EQ(wide->plot_wheel, PlotWheel::Scroll);
    EXPECT_EQ(wide->satellite_view.car_width_m, -3.0);
    EXPECT_EQ(wide->satellite_view.gps_sensor_offset_y_m, 1e9);
}

TEST(AppSettingsRecord, ThePublishedSchemaRequiresFontSizeAndUnitsAndBoundsTheGeometry) {
    // The schema is stricter than the reader: it gives limits for the geometry, while decoding
    // lets values outside them through. Its required list matches the two keys the reader insists
    // on.
    const auto schema = application::root_schema_document<application::Record<AppSettings>>();
    EXPECT_EQ(schema["required"], (application::Json::array({"font_size", "unit_set"})));
    const auto& geometry = schema["$defs"]["SatelliteViewSettings"];
    EXPECT_EQ(geometry["additionalProperties"], false);
    EXPECT_EQ(geometry["properties"]["car_width_m"]["maximum"], 20.0);
    EXPECT_EQ(geometry["properties"]["gps_sensor_offset_x_m"]["minimum"], -20.0);
    EXPECT_EQ(schema["$defs"]["FontSizeVariant"]["enum"].size(), 5u);
    EXPECT_EQ(schema["$defs"]["PlotWheel"]["oneOf"].size(), 2u);
    EXPECT_EQ(schema["$defs"]["UpdateChannel"]["description"],
              "The release channel the production app follows.");
    // The colour-vision modes are published with what each one is for.
    const auto& vision = schema["$defs"]["ColorVision"];
    // The size is asserted first because the lines below index into the list, and the descriptions
    // are tied to that order.
    ASSERT_EQ(vision["oneOf"].size(), 3u);
    EXPECT_EQ(vision["oneOf"][1]["const"], "red_green");
    EXPECT_EQ(vision["oneOf"][1]["description"],
              "Protanopia, protanomaly, deuteranopia and deuteranomaly.");
    EXPECT_EQ(vision["oneOf"][2]["description"], "Tritanopia and tritanomaly.");
    EXPECT_TRUE(vision["description"].get<std::string>().starts_with(
        "How colors are rendered for the person's color vision."));
}

// Labels are compared as they stand: a different case or a trailing space finds nothing, and the
// caller gets an empty result instead of a nearby size.
TEST(AppSettingsRecord, FontSizesAreFoundByTheirExactLabels) {
    EXPECT_EQ(font_size_from_label("Extra small"), FontSizeVariant::ExtraSmall);
    EXPECT_EQ(font_size_from_label("Extra large"), FontSizeVariant::ExtraLarge);
    EXPECT_EQ(font_size_from_label("extra small"), std::nullopt);
    EXPECT_EQ(font_size_from_label("Medium "), std::nullopt);
    EXPECT_EQ(base_text_size(FontSizeVariant::Small), 12.0F);
}

// Members are built in the order they are declared and destroyed in reverse. The folder comes
// before the writer that asks for its path, and both before the storage that uses them, so the
// storage goes first at the end.
struct AppSettingsState : ::testing::Test {
    testing::LogCapture log;
    testing::TempFolder root;
    PreferencesWriter writer{[this] { return root.path(); }};
    kui::TestApp app;
    PersistentStorage storage =
        PersistentStorage::load_from({.own = root.path(), .installed = std::nullopt}, writer);

    // Registering ties the entity to its storage key, so later changes are saved; the global is
    // what read_app_settings and the setters under test use to find it.
    void SetUp() override {
        auto entity = storage.register_entity<AppSettings>(app_settings_key, app);
        app.app().set_global(AppSettingsEntity{entity});
    }
    kui::Entity<AppSettings> entity() { return app.app().global<AppSettingsEntity>().entity; }
    // Can be used only after register_app_settings_revision has run, because SetUp does not create
    // this global.
    std::uint64_t revision() { return app.app().global<AppSettingsRevision>().counter->load(); }
};

TEST_F(AppSettingsState, GeometryIsCheckedAtItsBoundsAndSavedWhenItChanges) {
    struct Case {
        SatelliteViewSettings geometry;
        bool accepted;
    };
    // The width runs from 0 to 20 and the offsets from -20 to 20, with the ends included: 20 is
    // accepted, 20.5 and -0.1 are not. NaN and infinity are listed because a plain comparison can
    // miss NaN, which is neither below nor above a limit.
    const Case cases[] = {
        {{.car_width_m = 20}, true},
        {{.car_width_m = 20.5}, false},
        {{.car_width_m = -0.1}, false},
        {{.gps_sensor_offset_x_m = -20}, true},
        {{.gps_sensor_offset_y_m = 20.01}, false},
        {{.car_width_m = std::nan("")}, false},
        {{.gps_sensor_offset_x_m = INFINITY}, false},
    };
    // Each call replaces the geometry as a whole, so fields a case does not name go back to 0. A
    // refusal must leave the complete record as it was, which is why it is compared with a copy
    // taken before.
    for (const auto& c : cases) {
        const auto before = read_app_settings(app);
        auto set = set_vehicle_geometry(app, c.geometry);
        EXPECT_EQ(set.has_value(), c.accepted) << c.geometry.car_width_m;
        if (!set) {
            EXPECT_EQ(set.error().message, vehicle_geometry_range_message);
            EXPECT_EQ(read_app_settings(app), before);
        }
    }
    // Setting the geometry already held succeeds with the value false, meaning nothing changed.
    // That differs from a refusal, which holds an error.
    EXPECT_EQ(set_vehicle_geometry(app, read_app_settings(app).satellite_view), false);
    // Saving happens apart from the setter, so the file is read only after the flush has finished.
    // It holds -20 because that was the last accepted case; those after it were refused.
    ASSERT_TRUE(storage.flush_with_deadline(flush_wait));
    auto stored = decode(testing::read_text(root / "app-settings.json"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->satellite_view.gps_sensor_offset_x_m, -20);
}

TEST_F(AppSettingsState, SettersEmitTheirChangeKindOnlyWhenTheValueChanges) {
    std::vector<int> kinds;
    auto heard = app.app().subscribe<AppSettingsChange>(
        entity(), [&](const kui::Entity<AppSettings>&, const AppSettingsChange& change, kui::App&) {
            kinds.push_back(change.kind);
        });
    // The setters need both the record and its context to emit their event, so each call is made
    // inside an update of the entity.
    auto edit = [&](auto&& setter) {
        return app.app().update(
            entity(), [&](AppSettings& s, kui::Context<AppSettings>& cx) { return setter(s, cx); });
    };
    // The first call changes Metric to Imperial and reports true; repeating it reports false and
    // must add no event.
    EXPECT_TRUE(edit([](auto& s, auto& cx) { return set_unit_set(s, cx, UnitSet::Imperial); }));
    EXPECT_FALSE(edit([](auto& s, auto& cx) { return set_unit_set(s, cx, UnitSet::Imperial); }));
    EXPECT_TRUE(
        edit([](auto& s, auto& cx) { return set_font_size(s, cx, FontSizeVariant::Large); }));
    // The first geometry changes the width from 0 to 2 and is heard as kind 0. The next keeps that
    // width and changes an offset, which is heard as kind 1.
    EXPECT_TRUE(
        edit([](auto& s, auto& cx) { return set_satellite_view(s, cx, {.car_width_m = 2}); }));
    EXPECT_TRUE(edit([](auto& s, auto& cx) {
        return set_satellite_view(s, cx, {.car_width_m = 2, .gps_sensor_offset_y_m = 1});
    }));
    // Five calls give four events, in the order of the calls: units 3, font size 2, width 0,
    // offset 1. The repeated unit change is the one missing.
    EXPECT_EQ(kinds, (std::vector<int>{3, 2, 0, 1}));
}

TEST_F(AppSettingsState, ChangeNoticesCountOnlyAfterRegistrationAndCoalescePublications) {
    auto change_units = [&](UnitSet units) {
        app.app().update(entity(), [&](AppSettings& s, kui::Context<AppSettings>& cx) {
            set_unit_set(s, cx, units);
        });
    };
    change_units(UnitSet::Imperial);  // before the area is registered: not counted
    register_app_settings_revision(app);
    std::vector<std::string> published;
    bool pending = false;
    // Both callbacks share the flag: asking for a publication sets it, and it is never cleared
    // here, as though that publication were still waiting to run.
    app.app().set_global(
        PublicationRequests{.is_pending = [&](std::string_view) { return pending; },
                            .publish =
                                [&](std::string_view area) {
                                    published.emplace_back(area);
                                    pending = true;
                                }});
    // The units are already Imperial, so both calls are real changes. The counter goes from 0 to
    // 2, but the second change finds a publication pending and asks for no other; that one will
    // cover both.
    change_units(UnitSet::Metric);
    change_units(UnitSet::Imperial);
    EXPECT_EQ(revision(), 2u);
    EXPECT_EQ(published, std::vector<std::string>{"app_settings"});
}

}  // namespace
}  // namespace kelvanor::desk
