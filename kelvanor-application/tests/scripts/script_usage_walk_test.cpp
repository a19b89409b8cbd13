/*
 * Builds a small workspace of two pages in JSON and checks what the walk over it reports: which
 * library scripts are used, where, in what role and whether they are enabled. The same workspace
 * then goes through ScriptUsageCell into the text that asks for confirmation before a script is
 * deleted. The expected locations and counts follow from the layout in workspace(), so a change
 * there has to be carried into the assertions.
 */
#include "kelvanor-application/scripts/script_usage_walk.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application {
namespace {

const char* first_page = "11111111-0000-4000-8000-000000000001";
const char* second_page = "22222222-0000-4000-8000-000000000002";

// A null file_name stands for a script that is embedded without a library file. With math set to
// false the input_context key is left out, as for the aggregation below.
Json script(const char* name, Json file_name, bool math = true) {
    Json value = {{"name", name},
                  {"source", "return {}"},
                  {"file_name", std::move(file_name)},
                  {"args", Json::object()}};
    if (math) {
        value["input_context"] = Json::object();
    }
    return value;
}

Json workspace() {
    // This value is placed on both pages, so the script bound inside it is counted twice as well.
    Json brake = script("Brake", "math/brake.luau");
    // A script bound as an input of another is a use of its own.
    brake["args"]["smoothed"] = {{"script", script("Smooth", "math/smooth.luau")}};
    // Scratch has no file name and must yield no usage, but it still takes index 1 among the
    // traces. The disabled Brake after it is therefore found at traces/2, and it carries no bound
    // input.
    const Json plots = {
        {"traces",
         {{{"channel", {{"script", brake}}}},
          {{"channel", {{"script", script("Scratch", nullptr)}}}},
          {{"enabled", false}, {"channel", {{"script", script("Brake", "math/brake.luau")}}}}}},
        {"aggregations", {script("Mean", "aggregations/mean.luau", false)}}};
    const Json first = {
        {"id", first_page},
        {"name", "Page"},
        {"rows", {{{"plots", {plots}}}}},
        {"events",
         {{"detectors",
           {{{"enabled", false}, {"script", script("Lockup", "events/lockup.luau")}}}}}}};
    const Json second = {
        {"id", second_page},
        {"name", std::string(300, 'n')},
        {"rows", {{{"plots", {{{"traces", {{{"channel", {{"script", brake}}}}}}}}}}}}};
    return {{"revision", 12},
            {"pages",
             {{{"id", first_page}, {"configuration", first}},
              {{"id", second_page}, {"configuration", second}}}}};
}

TEST(ScriptUsageWalk, EveryLibraryScriptOfEveryPageIsOneUsage) {
    const ScriptUsageIndex index = walk_script_usages(workspace());
    EXPECT_EQ(index.workspace_revision, 12u);
    EXPECT_TRUE(index.complete);
    // Brake is used three times, Smooth twice, and Mean and Lockup once each: seven usages under
    // four file names.
    EXPECT_EQ(index.count, 7u);
    ASSERT_EQ(index.usages.size(), 4u);

    const auto& brake = index.usages.at("math/brake.luau");
    ASSERT_EQ(brake.size(), 3u);
    // Usages of one script come in page order and, within a page, in trace order, which the fixed
    // indexes here depend on.
    EXPECT_EQ(brake[0].page.to_string(), first_page);
    EXPECT_EQ(brake[0].page_name, "Page");
    EXPECT_EQ(brake[0].location, "/rows/0/plots/0/traces/0/channel/script");
    EXPECT_EQ(brake[0].kind, UsageKind::embedded_math);
    EXPECT_TRUE(brake[0].enabled);
    EXPECT_EQ(brake[1].location, "/rows/0/plots/0/traces/2/channel/script");
    // The script object has no enabled flag of its own; the value comes from the trace that holds
    // it.
    EXPECT_FALSE(brake[1].enabled);
    EXPECT_EQ(brake[2].page.to_string(), second_page);
    // The page name has 300 characters and is cut to its first 256.
    EXPECT_EQ(brake[2].page_name, std::string(256, 'n'));

    EXPECT_EQ(index.usages.at("math/smooth.luau")[0].location,
              "/rows/0/plots/0/traces/0/channel/script/args/smoothed/script");
    EXPECT_EQ(index.usages.at("aggregations/mean.luau")[0].kind, UsageKind::embedded_aggregation);
    const auto& lockup = index.usages.at("events/lockup.luau");
    ASSERT_EQ(lockup.size(), 1u);
    // Lockup was built with an input_context just like the math scripts, so its place under the
    // detectors is what sets its kind.
    EXPECT_EQ(lockup[0].kind, UsageKind::library_detector);
    EXPECT_FALSE(lockup[0].enabled);
}

TEST(ScriptUsageWalk, TheDeleteConfirmationShowsWhatTheWalkFound) {
    ScriptUsageCell cell;
    cell.publish(std::make_shared<const ScriptUsageIndex>(walk_script_usages(workspace())));
    // The revision passed in equals that of the published index, 12.
    const auto text = script_delete_confirmation_text(12, cell, "events/lockup.luau", "abc");
    ASSERT_TRUE(text) << text.error().message;
    // The location is the pointer the walk recorded, shown after the page name, and the disabled
    // detector is still counted as a usage.
    EXPECT_NE(text->find("1 usages in the open workspace:\n"
                         "\u2022 Page / /events/detectors/0/script (disabled) \u2014 will report "
                         "missing script\n"),
              std::string::npos)
        << *text;
    // A workspace without pages still publishes an index: nothing is used.
    const ScriptUsageIndex empty = walk_script_usages({{"revision", 13}, {"pages", Json::array()}});
    EXPECT_EQ(empty.workspace_revision, 13u);
    EXPECT_EQ(empty.count, 0u);
}

}  // namespace
}  // namespace kelvanor::application
