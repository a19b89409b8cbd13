// The current event's information text as paragraphs.

#include "kelvanor-desk/orsolt_cloud/event_information.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

TEST(InformationParagraphs, SplitsAtBlankLinesTrimsAndDropsEmptyPieces) {
    struct Case {
        const char* what;
        const char* text;
        std::vector<std::string> paragraphs;
    };
    // A run of line breaks separates only once, and a line of spaces counts as blank. A single
    // line break stays inside its paragraph, and trimming touches the outer ends alone: "  - a\n-
    // b  " keeps its inner break.
    const Case cases[] = {
        {"four line breaks", "Gates\n\n\n\nPass", {"Gates", "Pass"}},
        {"only white space", " \n\n \t ", {}},
        {"one paragraph of lines", "  - a\n- b  ", {"- a\n- b"}},
        {"three pieces, one empty", "One\n\n  \n\nTwo\n\n", {"One", "Two"}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(information_paragraphs(c.text), c.paragraphs) << c.what;
}

}  // namespace
}  // namespace kelvanor::desk
