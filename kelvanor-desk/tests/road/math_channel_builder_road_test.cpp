// The math channel builder as a person reaches it: a VBO loaded and a lap of it selected, the
// scripts window's New Math Channel dialog filled in with a name pasted with the spaces around it
// that a word processor or an input method leaves (a no-break space, an ideographic space), a
// unit likewise, and two of the VBO's recorded channels as the operands; Create writes the
// script into the library.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "kelvanor-desk/scripts_window/scripts_window.hpp"
#include "road/road_views.hpp"

#include <QClipboard>
#include <QGuiApplication>

namespace kelvanor::desk {
namespace {

using testing::ProgramHome;
using testing::RoadProgram;

// Clicks the drawn element with this accessible label.
bool click_labelled(RoadProgram& program, std::string_view label) {
    program.settle();
    for (const auto& node : program.window().access_nodes())
        if (node.info.label.view() == label)
            return program.click_node(&node);
    return false;
}

// The last text drawn so: the one drawn over the others (a field's placeholder under the
// dialog's title of the same words, a menu's item over the button that opened it).
const kui::TextPrimitive* last_text(RoadProgram& program, std::string_view wanted) {
    program.settle();
    const kui::TextPrimitive* last = nullptr;
    for (const kui::TextPrimitive* text : program.window().scene().all<kui::TextPrimitive>())
        if (text->line.text() == wanted)
            last = text;
    return last;
}

bool click_last_text(RoadProgram& program, std::string_view wanted) {
    const kui::TextPrimitive* last = last_text(program, wanted);
    if (last == nullptr)
        return false;
    program.click(QPoint(static_cast<int>(last->origin.x + 2),
                         static_cast<int>(last->origin.y + last->line_height / 2)));
    return true;
}

// Opens the labelled channel select, searches it for the recorded channel and clicks its row,
// which names the channel after its system.
bool choose_channel(RoadProgram& program, std::string_view select, std::string_view channel) {
    if (!click_labelled(program, select))
        return false;
    program.type(channel);
    return click_last_text(program, "vbo / " + std::string(channel));
}

void paste(RoadProgram& program, const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    program.key(Qt::Key_V, Qt::ControlModifier);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Loads the VBO, selects its first lap (the selection's outings name the operands' units) and
// opens the scripts window's New Math Channel dialog.
void open_builder(RoadProgram& program) {
    const auto outing = testing::load_vbo_with_its_track(program);
    const auto laps = testing::laps_of(program, outing);
    ASSERT_FALSE(laps.empty());
    ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[0])));
    ASSERT_TRUE(program.click_text("Scripts"));
    const auto* scripts = program.app().try_global<MathChannelManagerWindow>();
    ASSERT_TRUE(scripts && scripts->window) << "the scripts window opened";
    program.switch_to(*scripts->window, RoadProgram::newest_qwindow());
    ASSERT_TRUE(program.click_text("New"));
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("New Math Channel"); }));
}

TEST(AMathChannelBuilderRoad, TheDialogTrimsUnicodeSpacesAndDeclaresTheVbosChannelsWithTheirUnits) {
    ProgramHome home;
    RoadProgram program(home);
    ASSERT_NO_FATAL_FAILURE(open_builder(program));

    // "गति" (speed, in Devanagari): its last character is a vowel sign, which Unicode counts
    // with the letters.
    const std::string name = "\u0917\u0924\u093F";
    ASSERT_TRUE(click_last_text(program, "New Math Channel")) << "the name field";
    paste(program, "\u00A0" + name + "\u3000");
    ASSERT_TRUE(program.click_text("e.g. m/s, bar, % (optional)")) << "the unit field";
    paste(program, "\u3000bar\u00A0");
    ASSERT_TRUE(click_labelled(program, "builder-operation"));
    ASSERT_TRUE(program.click_text("Add (a + b)"));
    ASSERT_TRUE(choose_channel(program, "builder-operand-a", "Ambient_Temperature"));
    ASSERT_TRUE(choose_channel(program, "builder-operand-b", "Brake_Pressure_Front"));
    program.screenshot("11_math_channel_builder");
    ASSERT_TRUE(program.click_text("Create"));

    const std::filesystem::path script = home.script_library() / (name + ".luau");
    ASSERT_TRUE(program.settle_until([&] { return std::filesystem::exists(script); }))
        << "the file is named after the whole name, its vowel sign included";
    const std::string written = read_file(script);
    EXPECT_NE(written.find("kind=\"math\", name=\"" + name + "\", description=\"a + b\", " +
                           "unit=\"bar\",\n"),
              std::string::npos)
        << "the name and the unit without their spaces:\n"
        << written;
    // A temperature logged in "°C" is a unit of its own to the importer (the degree sign and the
    // letter are no spelling of Celsius it knows), so its operand names no unit; the pressure's
    // bar is the canonical unit of pressures.
    EXPECT_NE(written.find("\t\t{ name = \"a\", kind = \"channel\", default = { channel = "
                           "\"Ambient_Temperature\", system = \"vbo\" } },\n"
                           "\t\t{ name = \"b\", kind = \"channel\", unit = \"bar\", default = { "
                           "channel = \"Brake_Pressure_Front\", system = \"vbo\" } },\n"),
              std::string::npos)
        << written;
}

TEST(AMathChannelBuilderRoad, EnterInAFieldCreatesTheScriptAsCreateDoes) {
    ProgramHome home;
    RoadProgram program(home);
    ASSERT_NO_FATAL_FAILURE(open_builder(program));
    ASSERT_TRUE(click_labelled(program, "builder-operation"));
    ASSERT_TRUE(program.click_text("Add (a + b)"));
    ASSERT_TRUE(choose_channel(program, "builder-operand-a", "Ambient_Temperature"));
    ASSERT_TRUE(choose_channel(program, "builder-operand-b", "Brake_Pressure_Front"));
    ASSERT_TRUE(click_last_text(program, "New Math Channel")) << "the name field";
    program.type("Sum");
    program.key(Qt::Key_Return);

    const std::filesystem::path script = home.script_library() / "sum.luau";
    ASSERT_TRUE(program.settle_until([&] { return std::filesystem::exists(script); }))
        << "Enter wrote the script";
    EXPECT_FALSE(program.shows_text("New Math Channel")) << "and closed the dialog";
    EXPECT_NE(read_file(script).find("name=\"Sum\""), std::string::npos);
}

}  // namespace
}  // namespace kelvanor::desk
