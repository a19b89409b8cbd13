// The spellings the saved widgets' enumerations and records accept, write and refuse.

#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;
using application::Json;

// Gives one string for either result: the value written back as JSON when the text is read, the
// error message when it is refused. Accepted text keeps its JSON quotes, `"track"` for instance,
// so it can't be mistaken for a message.
template <class K>
std::string outcome(const std::string& text) {
    const auto read = application::read_text_value<K>(text);
    return read ? K::write(*read).dump() : read.error();
}

TEST(PersistedWidgetEnumerations, AcceptTheirOlderNamesAndRefuseOthersWithTheList) {
    using Palette = application::UnitEnum<wr::TrackMapPalette>;
    using Orientation = application::UnitEnum<wr::TrackMapOrientation>;
    // Pairs of the text read and the text written back. The second pair shows the object form,
    // whose payload must be null, coming back as a plain string.
    const std::vector<std::pair<std::string, std::string>> palettes = {
        {R"("red_gray_green")", R"("green_gray_red")"},
        {R"({"plasma":null})", R"("plasma")"},
    };
    for (const auto& [text, written] : palettes)
        EXPECT_EQ(outcome<Palette>(text), written) << text;
    // With 1 in place of null the same variant is refused.
    EXPECT_NE(outcome<Palette>(R"({"plasma":1})").find("expected unit"), std::string::npos);
    EXPECT_EQ(outcome<Orientation>(R"("Track")"), R"("track")");
    EXPECT_EQ(outcome<Orientation>(R"("NorthUp")"), R"("north_up")");
    // Spellings match by exact case, so `TRACK` fits neither `Track` nor `track`.
    EXPECT_EQ(outcome<Orientation>(R"("TRACK")"),
              "unknown variant `TRACK`, expected one of `Track`, `track`, `NorthUp`, `north_up`");
}

TEST(PersistedWidgetRecords, StintSettingsRefuseUnknownKeysAndSavedWidgetsSkipThem) {
    // Column 62, counted from 1, is the opening quote of the value after `laps`; changing the
    // length of the text before it moves the number.
    EXPECT_EQ(outcome<application::Record<wr::StintSettings>>(
                  R"({"name":"S","show":"trace","color_by":"lap","axes":[],"laps":"all"})"),
              "unknown field `laps`, expected one of `name`, `show`, `color_by`, `axes` at line 1 "
              "column 62");
    // The object under `extra` has to be passed over whole, its own key included.
    const auto map = application::read_text_value<application::Record<wr::PersistedTrackMapWidget>>(
        R"({"width":1,"name":"M","color_mode":"lap_colors","channel_layout":"multiple",)"
        R"("channel":{"channel":null,"display_unit_override":null,"fill_opacity":0.0,)"
        R"("smoothness":0.0,"line_style":"Solid","show_value":true},"palette":"viridis","value_min":0,"value_max":1,"following_car":false,)"
        R"("satellite_visible":false,"show_legend":true,"extra":{"a":1}})");
    EXPECT_TRUE(map) << map.error();
    EXPECT_NE(outcome<application::Record<wr::PersistedStintWidget>>("7").find(
                  "expected struct PersistedStintWidget"),
              std::string::npos);
}

}  // namespace
}  // namespace kelvanor::desk
