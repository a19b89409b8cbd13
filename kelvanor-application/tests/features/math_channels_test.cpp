/*
 * Checks how a selected math channel name is traced to its source: recorded data, a definition in
 * the request or a script in the library. The library listing is first reduced to usable math
 * scripts, then the name is resolved against definitions, library and recorded names together. The
 * result is an origin or an error whose text tells the caller how to fix the selection. The
 * catalog test uses the same listing, so both sides agree on how scripts are named.
 */
#include "features/math_channels.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvanor::application {
namespace {

// The revision is built from the path, which is where the "r-a/bb.luau" in the catalog test comes
// from. A null error marks a script that loads.
Json math_script(const std::string& path, const std::string& name) {
    return Json{{"kind", "math"},
                {"path", path},
                {"error", nullptr},
                {"revision", "r-" + path},
                {"meta", Json{{"name", name}, {"description", "d"}, {"unit", "bar"}}}};
}

// Two scripts share a name under different paths, which makes the bare name ambiguous. The events
// script and the broken one must be filtered out, leaving 3 of 5.
Json brake_library() {
    Json listing = Json::array({math_script("a/bb.luau", "Brake balance"),
                                math_script("b/bb.luau", "Brake balance"),
                                math_script("speed.luau", "Speed x2")});
    Json events = math_script("events.luau", "Laps");
    events["kind"] = "events";
    listing.push_back(events);
    Json broken = math_script("broken.luau", "Broken");
    broken["error"] = "syntax error";
    listing.push_back(broken);
    return listing;
}

// Folds every outcome into one string so that a table can compare them. The final std::get throws
// for any other alternative, so a new kind of origin needs its own branch before it.
std::string origin_text(const std::expected<MathOrigin, ApplicationError>& origin) {
    if (!origin) {
        return origin.error().message;
    }
    if (std::holds_alternative<ReadAsRecorded>(*origin)) {
        return "recorded";
    }
    if (const auto* definition = std::get_if<FromDefinition>(&*origin)) {
        return "definition " + std::to_string(definition->index);
    }
    return "library " + std::get<FromLibrary>(*origin).path;
}

TEST(MathChannelsTest, SelectedNamesResolveInTheOrderTheRequestThenLibraryThenRecording) {
    const Json listing = brake_library();
    const auto library = library_math_scripts(listing);
    ASSERT_TRUE(library.has_value());
    ASSERT_EQ(library->size(), 3u) << "another kind and a script that does not load are skipped";
    // Uses the name of a library script on purpose: the first case then shows that the request's
    // definition wins over the library.
    const Json definitions = Json::array({Json{{"name", "Speed x2"}, {"script", "speed.luau"}}});
    struct Case {
        const char* name;
        std::set<std::string> recorded;
        std::string expected;
    };
    // A recorded name that is also defined in the request or the library is an error, never a
    // silent choice. A library path counts as a name too, so a recorded "a/bb.luau" collides as
    // well. "Laps" belongs to the events script and is therefore not found. The list of available
    // names adds the path only where a name is shared.
    const Case cases[] = {
        {"Speed x2", {}, "definition 0"},
        {"a/bb.luau", {}, "library a/bb.luau"},
        {"Brake balance (b/bb.luau)", {}, "library b/bb.luau"},
        {"Brake balance",
         {},
         "Math channel 'Brake balance' is ambiguous: a/bb.luau, b/bb.luau share that name. Select "
         "one by library path, e.g. {\"system\":\"math\",\"name\":\"a/bb.luau\"}, or as 'Brake "
         "balance (a/bb.luau)'."},
        {"Recorded only", {"Recorded only"}, "recorded"},
        {"Speed x2",
         {"Speed x2"},
         "This outing records a channel {\"system\":\"math\",\"name\":\"Speed x2\"}, and this "
         "request defines a math channel of that name. A math channel never replaces recorded "
         "data: give the math channel another name with a request `math` definition."},
        {"a/bb.luau",
         {"a/bb.luau"},
         "This outing records a channel {\"system\":\"math\",\"name\":\"a/bb.luau\"}, and the "
         "script library defines a math channel of that name. A math channel never replaces "
         "recorded data: give the math channel another name with a request `math` definition, or "
         "rename the library script."},
        {"Laps",
         {},
         "No math channel 'Laps' in the script library. Available: Brake balance (a/bb.luau), "
         "Brake balance (b/bb.luau), Speed x2. Name a library math script by its name or path, or "
         "define it with the request's `math` array."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            origin_text(resolve_selected_math_channel(definitions, library, c.recorded, c.name)),
            c.expected)
            << c.name;
    }
    const auto ambiguous =
        resolve_selected_math_channel(Json::array(), library, {}, "Brake balance");
    ASSERT_FALSE(ambiguous);
    // The candidates are also given as data, so a caller need not parse the message.
    EXPECT_EQ(ambiguous.error().details.at("candidates"), Json::array({"a/bb.luau", "b/bb.luau"}));
}

TEST(MathChannelsTest, AnUnpublishedOrEmptyLibraryAndALongOneAreSaidSo) {
    // No library has been published here, yet a recorded name still resolves. Without a recording
    // the same lookup gives `unavailable`, which differs from the `not_found` of a library that is
    // published but empty.
    EXPECT_EQ(origin_text(resolve_selected_math_channel(Json::array(), std::nullopt, {"x"}, "x")),
              "recorded");
    const auto pending = resolve_selected_math_channel(Json::array(), std::nullopt, {}, "x");
    ASSERT_FALSE(pending);
    EXPECT_EQ(pending.error().code, ErrorCode::unavailable);

    // The vector type is spelled out because a bare {} would make an empty optional, which is the
    // unpublished case.
    const auto empty =
        resolve_selected_math_channel(Json::array(), std::vector<LibraryMathScript>{}, {}, "x");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().code, ErrorCode::not_found);
    EXPECT_EQ(empty.error().message,
              "No math channel 'x' in the script library. The library has no valid math scripts. "
              "Name a library math script by its name or path, or define it with the request's "
              "`math` array.");
    EXPECT_EQ(empty.error().details.at("available"), Json::array());

    Json listing = Json::array();
    // 40 scripts exceed the 32 that an error lists, so S0 to S31 are named and an ellipsis stands
    // for the other eight. Ending on S31 also shows that listing order is kept; sorted as text,
    // the 32nd name would be S37.
    for (int i = 0; i < 40; ++i) {
        listing.push_back(math_script("s" + std::to_string(i) + ".luau", "S" + std::to_string(i)));
    }
    const auto many =
        resolve_selected_math_channel(Json::array(), library_math_scripts(listing), {}, "nothing");
    ASSERT_FALSE(many);
    EXPECT_NE(many.error().message.find("S30, S31, …. Name a library"), std::string::npos)
        << many.error().message;
    EXPECT_EQ(many.error().details.at("available").size(), 32u);
}

TEST(MathChannelsTest, TheListingNamesEachScriptAndItsStatus) {
    // The recorded name carries the path, so it collides with the first script only. The second
    // has the same script name but stays available.
    const Json listed = math_catalog_entries(brake_library(), {"Brake balance (a/bb.luau)"});
    ASSERT_EQ(listed.size(), 3u);
    const Json& first = listed[0];
    // Whole dumps are compared, so an extra or missing field fails as well as a wrong value.
    // Details the script does not declare, such as inputs, are expected as null and not left out.
    EXPECT_EQ(first.dump(),
              Json({{"name", {{"system", "math"}, {"name", "Brake balance (a/bb.luau)"}}},
                    {"kind", "math"},
                    {"path", "a/bb.luau"},
                    {"script_name", "Brake balance"},
                    {"revision", "r-a/bb.luau"},
                    {"description", "d"},
                    {"canonical_unit", nullptr},
                    {"declared_unit", "bar"},
                    {"inputs", nullptr},
                    {"requires", nullptr},
                    {"value", "computed_on_demand"},
                    {"evaluation", "replayed_from_outing_start_with_declared_defaults"},
                    {"sample_coverage", "not_evaluated"},
                    {"status", "conflicts_with_recorded_channel"}})
                  .dump());
    EXPECT_EQ(listed[1]["status"], "available");
    // A name that no other script shares is listed without its path.
    EXPECT_EQ(listed[2]["name"]["name"], "Speed x2");
}

}  // namespace
}  // namespace kelvanor::application
