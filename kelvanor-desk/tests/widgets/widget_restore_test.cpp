// Saved widgets brought back through their kind's catalogue entry: each kind's lap scope and data
// mode, the channels a widget built by construction shows again, and the first failure.
#include "kelvanor-desk/widgets/widget_restore.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/widgets/widget_settings_checks.hpp"

namespace kelvanor::desk {
namespace {

using application::records::plot::PersistedTelemetryPlotChannel;

// Builds widgets through their kind's catalogue entry, takes the JSON that construction wrote, and
// hands it whole or altered to restore_widget, widget_lap_scope and check_saved_widget_settings.
// channels() makes numbered channels, kind() looks the entry up and constructed() joins the two;
// only the last test starts from JSON that no construction wrote. Two of the tests are tables
// whose cases carry a function that spoils the saved JSON and the exact message expected, so they
// pin down the wording of the checks and, where two faults meet, their order.
WidgetChannels channels(std::size_t count) {
    WidgetChannels list;
    for (std::size_t i = 0; i < count; ++i) {
        PersistedTelemetryPlotChannel channel;
        channel.channel = telemetry::scripting::Channel(
            telemetry::ChannelName{"Logger", "Channel " + std::to_string(i)});
        list.push_back(channel);
    }
    return list;
}

const WidgetKindDescriptor& kind(std::string_view name) {
    const WidgetKindDescriptor* entry = find_widget_kind(widget_kinds(), name);
    EXPECT_NE(entry, nullptr) << name;
    return *entry;
}

// The widget member of a saved widget as construction writes it.
Json constructed(std::string_view name, const Json& settings, std::size_t count) {
    auto built = kind(name).construct(settings, channels(count), nullptr);
    EXPECT_TRUE(built.has_value()) << name << ": " << (built ? "" : built.error().message);
    // A failed construction is recorded with its message and gives a default Json, so the caller
    // goes on to its own checks instead of reading a result that is not there.
    return built ? (*built)["widget"] : Json();
}

TEST(WidgetRestore, EveryKindRestoresWhatConstructionWroteWithItsChannelsScopeAndMode) {
    struct Case {
        std::string_view kind;
        Json settings;
        std::size_t channels;
        std::size_t shown;  // the channels it shows again
        WidgetLapScope scope;
        // Compared as a plain number. In this table it is 0 for scatter and events, 2 for the
        // track map and 1 for the other kinds.
        std::uint8_t data_mode;
    };
    // The table kind appears twice because its scope depends on its settings: without any it
    // covers the selected laps, and with "scope" set to "all" it covers all of them.
    const std::vector<Case> cases = {
        {"value", Json::object(), 1, 1, WidgetLapScope::none, 1},
        {"table", Json::object(), 2, 2, WidgetLapScope::selected, 1},
        {"table", {{"scope", "all"}}, 1, 1, WidgetLapScope::all, 1},
        {"histogram", Json::object(), 1, 1, WidgetLapScope::none, 1},
        {"scatter", Json::object(), 3, 3, WidgetLapScope::none, 0},
        // Without a channel a track map still draws its placeholder trace.
        {"track_map", Json::object(), 0, 1, WidgetLapScope::none, 2},
        {"track_map", Json::object(), 1, 1, WidgetLapScope::none, 2},
        {"stint", Json::object(), 2, 2, WidgetLapScope::all, 1},
        {"events", Json::object(), 0, 0, WidgetLapScope::none, 0},
    };
    for (const Case& c : cases) {
        const Json saved = constructed(c.kind, c.settings, c.channels);
        auto restored = restore_widget(kind(c.kind), saved);
        ASSERT_TRUE(restored.has_value()) << c.kind << ": " << restored.error().message;
        EXPECT_EQ(restored->channels.size(), c.shown) << c.kind;
        EXPECT_EQ(restored->lap_scope, c.scope) << c.kind;
        EXPECT_EQ(restored->data_mode, c.data_mode) << c.kind;
        // The scope can also be asked for without restoring the widget, and both ways must agree
        // on the same saved JSON.
        auto scope = widget_lap_scope(kind(c.kind), saved);
        ASSERT_TRUE(scope.has_value()) << c.kind;
        EXPECT_EQ(*scope, c.scope) << c.kind;
        // The channels come back in the order construction was given them.
        const auto given = channels(c.channels);
        // The shorter of the two lists sets the count. A track map built from no channel restores
        // one, so given is empty, the loop body never runs and the placeholder is left uncompared.
        // Only the "channel" member is compared, not the display settings beside it.
        for (std::size_t i = 0; i < std::min(given.size(), restored->channels.size()); ++i)
            EXPECT_EQ(restored->channels[i]["channel"],
                      application::write_value<application::Record<PersistedTelemetryPlotChannel>>(
                          given[i])["channel"])
                << c.kind << " channel " << i;
    }
}

TEST(WidgetRestore, ATableOfNineMetricsIsRefusedButStillHasItsLapScope) {
    Json saved = constructed("table", Json::object(), 8);
    // Construction is given eight channels, the most that the message allows, and the ninth is
    // added to the JSON afterwards by repeating the first metric.
    saved["metrics"].push_back(saved["metrics"][0]);
    const auto restored = restore_widget(kind("table"), saved);
    ASSERT_FALSE(restored.has_value());
    EXPECT_EQ(restored.error().code, application::ErrorCode::invalid_arguments);
    EXPECT_EQ(restored.error().message, "table needs 0\u20138 channels, in the documented order.");
    // Reading the scope does not count the metrics, so it succeeds on the very JSON that
    // restore_widget refused.
    const auto scope = widget_lap_scope(kind("table"), saved);
    ASSERT_TRUE(scope.has_value());
    EXPECT_EQ(*scope, WidgetLapScope::selected);
}

TEST(WidgetRestore, AnEventsWidgetNamingASourceBeyondScriptsIsRefused) {
    struct Case {
        int source;
        bool restores;
    };
    // Sources 0 and 2 restore, 3 is the first number past the accepted ones, and 255 is the
    // largest that fits in a byte. Here the lap scope is refused together with the restore, unlike
    // that of an overfull table.
    for (const Case& c : std::vector<Case>{{0, true}, {2, true}, {3, false}, {255, false}}) {
        Json saved = constructed("events", Json::object(), 0);
        saved["filter"]["source"] = c.source;
        const auto restored = restore_widget(kind("events"), saved);
        const auto scope = widget_lap_scope(kind("events"), saved);
        EXPECT_EQ(restored.has_value(), c.restores) << c.source;
        EXPECT_EQ(scope.has_value(), c.restores) << c.source;
        // The second condition keeps error() from being read on a restore that succeeded against
        // expectation; the comparison above has recorded that failure by then.
        if (!c.restores && !restored) {
            EXPECT_EQ(restored.error().code, application::ErrorCode::invalid_arguments);
            EXPECT_EQ(restored.error().message, "Unknown event source.");
        }
    }
}

// Both functions check a saved scatter or stint as construction does, before its channel count.
TEST(WidgetRestore, ASavedScatterOrStintIsCheckedAsConstructionChecksIt) {
    struct Case {
        std::string_view kind;
        std::function<void(Json&)> spoil;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"scatter", [](Json& w) { w["y_axes"].push_back(w["y_axes"][0]); },
         "A scatter has at most four Y axes."},
        {"scatter",
         [](Json& w) {
             // The two auto flags are turned off along with setting 5 to 1, so that the numbers
             // count as manual bounds and their falling order is what gets refused.
             w["x_axis"]["min"] = 5.0;
             w["x_axis"]["max"] = 1.0;
             w["x_axis"]["min_auto"] = false;
             w["x_axis"]["max_auto"] = false;
         },
         "Manual bounds must be finite and increasing."},
        {"scatter", [](Json& w) { w["name"] = "tab\tname"; },
         "Widget labels must be at most 256 bytes without control characters."},
        {"scatter", [](Json& w) { w["point_opacity"] = 0.0; },
         "Point styling is outside the native control range."},
        {"scatter",
         [](Json& w) {
             // 1 to 10 is positive and increasing, a range a logarithmic axis could show, so the
             // refusal comes from the flag itself and not from the bounds.
             w["x_axis"]["logarithmic"] = true;
             w["x_axis"]["min"] = 1.0;
             w["x_axis"]["max"] = 10.0;
         },
         "The X axis of a scatter is not logarithmic."},
        // The bounds are checked before the count of Y axes.
        {"scatter",
         [](Json& w) {
             // Two faults at once: one Y axis too many and bounds that fall from 5 to 1. The
             // expected message shows which of the checks answers first.
             w["y_axes"].push_back(w["y_axes"][0]);
             w["x_axis"]["min"] = 5.0;
             w["x_axis"]["max"] = 1.0;
             w["x_axis"]["min_auto"] = false;
             w["x_axis"]["max_auto"] = false;
         },
         "Manual bounds must be finite and increasing."},
        {"stint",
         [](Json& w) {
             for (int i = 0; i < 4; ++i)  // five axes
                 w["axes"].push_back(w["axes"][0]);
         },
         "A stint has at most four axes and eight channels."},
    };
    for (const Case& c : cases) {
        // Five channels give a scatter its X channel and four Y axes, so one axis pushed by a case
        // is already the fifth. A stint starts from one channel and one axis, and its case adds
        // four.
        Json saved = constructed(c.kind, Json::object(), c.kind == "scatter" ? 5 : 1);
        c.spoil(saved);
        const auto restored = restore_widget(kind(c.kind), saved);
        ASSERT_FALSE(restored.has_value()) << c.message;
        EXPECT_EQ(restored.error().code, application::ErrorCode::invalid_arguments);
        EXPECT_EQ(restored.error().message, c.message);
        // The scope has to fail with the same message as the restore, so a caller that asks for
        // the scope alone learns the same reason.
        const auto scope = widget_lap_scope(kind(c.kind), saved);
        ASSERT_FALSE(scope.has_value()) << c.message;
        EXPECT_EQ(scope.error().message, c.message);
    }
}

// A page brought in checks each widget's own settings before its channels: a scatter's and a
// stint's as their construction does, an events widget's source before its filters.
TEST(WidgetRestore, AnImportedWidgetsSettingsAreCheckedAsItsKindChecksThem) {
    struct Case {
        std::string_view kind;
        std::size_t channels;
        std::function<void(Json&)> spoil;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"scatter", 2, [](Json& w) { w["point_radius"] = 9.0; },
         "Point styling is outside the native control range."},
        {"scatter", 2, [](Json& w) { w["x_axis"]["logarithmic"] = true; },
         "The X axis of a scatter is not logarithmic."},
        {"stint", 1,
         [](Json& w) {
             for (int i = 0; i < 4; ++i)  // five axes
                 w["axes"].push_back(w["axes"][0]);
         },
         "A stint has at most four axes and eight channels."},
        {"events", 0, [](Json& w) { w["filter"]["source"] = 9; }, "Unknown event source."},
    };
    for (const Case& c : cases) {
        Json saved = constructed(c.kind, Json::object(), c.channels);
        // The widget must pass as it was built; otherwise the refusal below could come from
        // something other than the change made by spoil.
        ASSERT_TRUE(check_saved_widget_settings(kind(c.kind), saved)) << c.kind << " as built";
        c.spoil(saved);
        const auto checked = check_saved_widget_settings(kind(c.kind), saved);
        ASSERT_FALSE(checked.has_value()) << c.message;
        EXPECT_EQ(checked.error().message, c.message);
    }
}

TEST(WidgetRestore, ASavedWidgetThatIsNoObjectFailsWithTheReadersMessage) {
    // A string, an array and a number stand for the JSON kinds that are not objects. The message
    // is the reader's own, so it is only required not to be empty.
    for (const Json& saved : {Json("value"), Json::array(), Json(3)}) {
        const auto restored = restore_widget(kind("value"), saved);
        ASSERT_FALSE(restored.has_value()) << saved.dump();
        EXPECT_EQ(restored.error().code, application::ErrorCode::invalid_arguments);
        EXPECT_FALSE(restored.error().message.empty());
    }
}

}  // namespace
}  // namespace kelvanor::desk
