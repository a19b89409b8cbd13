/*
 * Reads saved page layouts in their object and positional forms and compares what is written back,
 * or the error text, with what each case expects. The cases cover the older pixel widths, the rem
 * widths that replace them, and the defaults used when neither is given.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/records/workspace_document/page_layout_records.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::workspace_document {
namespace {

using namespace kelvanor::application::testing;

// A page layout as pages saved before rem widths hold it.
constexpr const char* pixel_layout =
    R"({"column_widths": [280, 560, 420], "files_collapsed": true, "sidebar": 3})";

// A pixel width is divided by 14 to give rems: 280, 560 and 420 become 20, 40 and 30. Where both
// keys are present the rem widths win, so 1, 2, 3 is expected rather than the 1, 1, 1 that the
// pixels would give. Null widths count as absent, but a null flag is refused. The positional order
// is rem widths, pixel widths, then the two flags.
TEST(PageLayoutRecords, OlderPixelWidthsReadAsRemAndAreWrittenInRemOnly) {
    expect_record_cases<TelemetryPageLayoutKind>({
        reads(
            pixel_layout,
            R"({"column_widths_rems":[20.0,40.0,30.0],"files_collapsed":true,"video_collapsed":false})"),
        reads(
            R"({"column_widths_rems":[1,2,3],"column_widths":[14,14,14]})",
            R"({"column_widths_rems":[1.0,2.0,3.0],"files_collapsed":false,"video_collapsed":false})"),
        reads(
            "{}",
            R"({"column_widths_rems":[21.928571701049805,42.85714340209961,21.428571701049805],"files_collapsed":false,"video_collapsed":false})"),
        reads(
            R"({"column_widths_rems":null,"column_widths":null})",
            R"({"column_widths_rems":[21.928571701049805,42.85714340209961,21.428571701049805],"files_collapsed":false,"video_collapsed":false})"),
        fails(R"({"column_widths":[1,2]})", "invalid length 2, expected an array of length 3"),
        fails(R"({"files_collapsed":null})", "invalid type: null, expected a boolean"),
        // Any prefix of the positional form is complete: what it leaves off takes its default.
        reads(
            "[]",
            R"({"column_widths_rems":[21.928571701049805,42.85714340209961,21.428571701049805],"files_collapsed":false,"video_collapsed":false})"),
        reads(
            "[null]",
            R"({"column_widths_rems":[21.928571701049805,42.85714340209961,21.428571701049805],"files_collapsed":false,"video_collapsed":false})"),
        reads(
            R"([[1,2,3]])",
            R"({"column_widths_rems":[1.0,2.0,3.0],"files_collapsed":false,"video_collapsed":false})"),
        reads(
            R"([null,[280,560,420],true])",
            R"({"column_widths_rems":[20.0,40.0,30.0],"files_collapsed":true,"video_collapsed":false})"),
        fails(R"([null,null,false,false,1])", "invalid length 5, expected fewer elements in array"),
    });
}

}  // namespace
}  // namespace kelvanor::application::records::workspace_document
