// A page's saved form patched with a trace's new saved form: the object carrying the trace's
// identity is found wherever it sits, within bounds of size and depth, and the patched page must
// still read as a page.

#include "kelvanor-desk/page/script_reload/page_trace_patch.hpp"

#include <gtest/gtest.h>

#include <cctype>

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/records/pages/persisted_page_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using application::Uuid;
namespace plot = application::records::plot;
namespace pages = application::records::pages;
using PageRecord = application::Record<pages::PersistedTelemetryPage>;
using TraceRecord = application::Record<plot::PersistedTelemetryPlotChannel>;

// Ids made here differ in their first byte alone, so each number stands for one identity and the
// same number gives the same identity again.
Uuid id_of(std::uint8_t first) {
    Uuid id;
    id.bytes[0] = first;
    id.bytes[15] = 0xab;
    return id;
}

plot::PersistedTelemetryPlotChannel trace(std::uint8_t first, double smoothness = 0.0) {
    plot::PersistedTelemetryPlotChannel saved;
    saved.id = id_of(first);
    saved.smoothness = smoothness;
    return saved;
}

// A page with one plot row holding the traces on one axis.
Json page_with(std::vector<plot::PersistedTelemetryPlotChannel> traces, std::string name = "P") {
    pages::PersistedTelemetryPage page;
    page.name = std::move(name);
    application::records::workspace_document::PersistedTelemetryPlot row;
    row.axes.push_back(plot::persisted_axis({}, std::move(traces)));
    page.plots.push_back(std::move(row));
    return application::write_value<PageRecord>(page);
}

// An object with the id `depth` levels below the top, each level an array.
Json nested(int depth, const std::string& id) {
    // Depth 0 is the bare object and depth 2 is [[{"id": ...}]], so `depth` counts the arrays
    // around the object.
    Json value = Json{{"id", id}};
    for (int level = 0; level < depth; ++level)
        value = Json::array({std::move(value)});
    return value;
}

// The last argument is the depth the search starts from, 0 for the top value. An object inside 16
// arrays is still found and one inside 17 is not, which pins the limit from both sides.
TEST(ReplaceObjectById, FindsTheObjectDownToSixteenLevelsAndNoDeeper) {
    const Uuid id = id_of(7);
    for (const int depth : {0, 1, 15, 16, 17}) {
        Json value = nested(depth, id.to_string());
        EXPECT_EQ(replace_object_by_id(value, id, Json("new"), 0), depth <= 16) << depth;
    }
}

TEST(ReplaceObjectById, ReplacesOnlyTheFirstInDepthFirstOrderAndMatchesTheLowerCaseText) {
    // Both 0xcd and the closing 0xab are written with letters in hexadecimal, so the capital form
    // below really is a different text. An identity of digits alone would make that check pass or
    // fail for the wrong reason.
    const Uuid id = id_of(0xcd);
    std::string upper = id.to_string();
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The search passes "a", whose id is in capitals, and stops at "b", which is replaced whole
    // together with the second match inside it. "c" matches as well but comes later and keeps its
    // object.
    Json value = {{"a", {{"id", upper}}},
                  {"b", {{"id", id.to_string()}, {"inner", {{"id", id.to_string()}}}}},
                  {"c", Json::array({Json{{"id", id.to_string()}}})}};
    ASSERT_TRUE(replace_object_by_id(value, id, Json("new"), 0));
    EXPECT_EQ(value["a"]["id"], upper) << "an identity in capitals is another text";
    EXPECT_EQ(value["b"], "new") << "the object is taken before its members";
    EXPECT_EQ(value["c"][0]["id"], id.to_string()) << "only the first is replaced";
}

// The edited trace shares its identity with the second of two on one axis. Its new smoothness of
// 0.5 must show up at index 1, while index 0 and the page's name stay as they were.
TEST(PagePlotChannelPatch, PutsTheEditedTraceInItsPlaceAndTheRestStays) {
    const PageForm page(page_with({trace(1), trace(2)}));
    const auto patched = patch_page_plot_channel(page, trace(2, 0.5));
    ASSERT_TRUE(patched);
    // Reading the patched form back as a typed record shows that it is still a page, not merely
    // that some text was replaced.
    auto read = application::read_value<PageRecord>(Json(patched->whole()));
    ASSERT_TRUE(read) << read.error();
    const auto& channels = read->plots.at(0).axes.at(0).channels;
    ASSERT_EQ(channels.size(), 2U);
    EXPECT_EQ(channels[0].id, id_of(1));
    EXPECT_EQ(channels[0].smoothness, 0.0);
    EXPECT_EQ(channels[1].id, id_of(2));
    EXPECT_EQ(channels[1].smoothness, 0.5);
    EXPECT_EQ(read->name, "P");
}

TEST(PagePlotChannelPatch, GivesNothingWhereThePageCannotBePatched) {
    struct Case {
        const char* name;
        Json page;
        plot::PersistedTelemetryPlotChannel edited;
    };
    const Json one_trace = page_with({trace(1)});
    plot::PersistedTelemetryPlotChannel the_page_itself = trace(9);
    // The trace takes the page's own id, so the first match is the top object itself. Replacing it
    // leaves a trace where the page was, which no longer reads as a page.
    the_page_itself.id = *application::parse_uuid(one_trace.at("id").get<std::string>());
    // In the second case the name alone is as long as the limit, so the rest of the page takes it
    // over.
    const std::vector<Case> cases = {
        {"no object carries the identity", one_trace, trace(3)},
        {"the page is over 2 MiB", page_with({trace(1)}, std::string(page_patch_limit_bytes, 'n')),
         trace(1)},
        {"the identity is the page's own: the patched page is no page", one_trace, the_page_itself},
    };
    for (const Case& c : cases) {
        const PageForm page(c.page);
        EXPECT_EQ(patch_page_plot_channel(page, c.edited), nullptr) << c.name;
    }
}

// The page is measured with an empty name, then given a name that fills the remaining room. Each
// 'n' encodes to one byte, so a page of 600 bytes would get a name of the limit less 600. Patching
// in an equal trace keeps the length and succeeds; a smoothness of 0.25 takes more characters than
// the default and tips the result over.
TEST(PagePlotChannelPatch, APageJustUnderTheLimitIsPatchedAndOneThatGrowsOverItIsNot) {
    const std::size_t bare =
        application::encode_result_within_limit(page_with({trace(1)}, ""), page_patch_limit_bytes)
            ->size();
    const std::size_t room = page_patch_limit_bytes - bare;
    const PageForm full(page_with({trace(1)}, std::string(room, 'n')));
    EXPECT_NE(patch_page_plot_channel(full, trace(1)), nullptr) << "exactly at the limit";
    EXPECT_EQ(patch_page_plot_channel(full, trace(1, 0.25)), nullptr)
        << "the patched page is longer than the limit";
}

}  // namespace
}  // namespace kelvanor::desk
