/*
 * Checks that window position, layout and audio settings survive the trip through their stored
 * JSON text, and which texts are refused. The two helpers wrap the library's encoder and decoder,
 * so a round trip is encode followed by decode. Some tests also compare the exact text, because a
 * round trip alone would not notice a change of member names or number digits.
 */
#include "kelvanor-desk-model/state/persisted_entities.hpp"

#include <gtest/gtest.h>

#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::desk {
namespace {

template <class T>
std::expected<T, std::string> decode(std::string_view text) {
    return decode_stored_text<T>(text);
}

template <class T>
std::string encode(const T& value) {
    return telemetry::json::write_json(PersistedForm<T>::encode(value));
}

TEST(PersistedEntities, EveryRecordReadsBackAsWritten) {
    const WindowPositionTracker maximised{
        .bounds = WindowBounds{.state = WindowState::Maximized,
                               .bounds = {.origin = {.x = 10, .y = -20},
                                          .size = {.width = 1280, .height = 720.5}}},
        .display = 1};
    // The window state becomes the key around the rectangle. Whole floats keep their decimal
    // point, so 10 is written as 10.0, while the integer display stays 1.
    EXPECT_EQ(encode(maximised), R"({"bounds":{"Maximized":{"origin":{"x":10.0,"y":-20.0},)"
                                 R"("size":{"width":1280.0,"height":720.5}}},"display":1})");
    EXPECT_EQ(decode<WindowPositionTracker>(encode(maximised)), maximised);
    // A tracker with neither bounds nor display has to come back empty, not as a window of size
    // zero.
    EXPECT_EQ(decode<WindowPositionTracker>(encode(WindowPositionTracker{})),
              WindowPositionTracker{});
    const LayoutState popped{.video_panel_popped_out = true};
    EXPECT_EQ(decode<LayoutState>(encode(popped)), popped);
    const AudioState quiet{.muted = true, .volume = 0.3F};
    EXPECT_EQ(encode(quiet), R"({"muted":true,"volume":0.3})");
    EXPECT_EQ(decode<AudioState>(encode(quiet)), quiet);
}

// Window state is written straight as text: a 32-bit value takes its own shortest digits, which
// read back as the same value, not the digits of its widening to 64 bits.
TEST(PersistedEntities, WindowStateWritesEachFloatAsItsShortestText) {
    // 33.3 and 800.1 have no exact binary form, so a detour through 64 bits would show in their
    // digits. 600 covers the whole-number form.
    const WindowPositionTracker windowed{
        .bounds = WindowBounds{.state = WindowState::Windowed,
                               .bounds = {.origin = {.x = 0.12345679F, .y = 33.3F},
                                          .size = {.width = 800.1F, .height = 600.0F}}},
        .display = std::nullopt};
    EXPECT_EQ(encode(windowed), R"({"bounds":{"Windowed":{"origin":{"x":0.12345679,"y":33.3},)"
                                R"("size":{"width":800.1,"height":600.0}}},"display":null})");
    EXPECT_EQ(decode<WindowPositionTracker>(encode(windowed)), windowed);
    const AudioState loud{.muted = false, .volume = 0.1F};
    // Widened to 64 bits, 0.1F would print as 0.10000000149011612.
    EXPECT_EQ(encode(loud), R"({"muted":false,"volume":0.1})");
    EXPECT_EQ(decode<AudioState>(encode(loud)), loud);
}

TEST(PersistedEntities, StoredFormsReadByTheirRules) {
    // Each case carries its whole check as a function, so one table can cover several record
    // types.
    struct Case {
        const char* name;
        std::function<bool()> holds;
    };
    const Case cases[] = {
        {"empty layout is not popped out",
         [] { return decode<LayoutState>("{}") == LayoutState{}; }},
        {"unknown layout member is ignored",
         [] {
             // An expected that holds an error never equals a plain value, so a refused text fails
             // this case too.
             return decode<LayoutState>(R"({"video_panel_popped_out":true,"x":1})") ==
                    LayoutState{.video_panel_popped_out = true};
         }},
        {"empty layout list is not popped out",
         [] { return decode<LayoutState>("[]") == LayoutState{}; }},
        {"layout list holding true is popped out",
         [] {
             // The list form fills members by position: [true] sets the first one, and the empty
             // list above leaves it at its default.
             return decode<LayoutState>("[true]") == LayoutState{.video_panel_popped_out = true};
         }},
        {"audio without volume is refused",
         [] { return !decode<AudioState>(R"({"muted":true})").has_value(); }},
        {"null bounds and no display",
         [] {
             // The display is left out of this text and reads as empty, whereas audio without its
             // volume is refused.
             return decode<WindowPositionTracker>(R"({"bounds":null})") == WindowPositionTracker{};
         }},
        {"bounds with an unknown state are refused",
         [] {
             // The rectangle has all its members, so the case turns on the state name.
             return !decode<WindowPositionTracker>(
                         R"({"bounds":{"Minimized":{"origin":{"x":0,"y":0},)"
                         R"("size":{"width":1,"height":1}}}})")
                         .has_value();
         }},
        {"bounds with two states are refused",
         [] {
             // The state is stored as a key, so two keys would name two states at once.
             return !decode<WindowPositionTracker>(R"({"bounds":{"Windowed":{},"Maximized":{}}})")
                         .has_value();
         }},
        {"a negative display is refused",
         [] { return !decode<WindowPositionTracker>(R"({"display":-1})").has_value(); }},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.holds()) << c.name;
}

}  // namespace
}  // namespace kelvanor::desk
