/*
 * Compares path_elements results in pairs: doubled and trailing slashes must make no difference,
 * while a leading slash, "." and ".." elements and letter case must.
 */
#include "kelvanor-media/path_elements.hpp"

#include <gtest/gtest.h>

namespace kelvanor::media {
namespace {

TEST(PathElements, OnlyHowTheSeparatorsAreWrittenIsIgnored) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // EXPECT_EQ lets the remaining pairs run after a mismatch, and the message names both paths.
    for (const Case& c : {
             Case{"clips/run.mp4", "clips/run.mp4", true},
             Case{"clips//run.mp4", "clips/run.mp4", true},
             Case{"clips/run.mp4/", "clips/run.mp4", true},
             Case{"/clips/run.mp4", "/clips//run.mp4/", true},
             Case{"/clips/run.mp4", "clips/run.mp4", false},
             Case{"clips/old/../run.mp4", "clips/run.mp4", false},
             Case{"clips/./run.mp4", "clips/run.mp4", false},
             Case{"clips/Run.mp4", "clips/run.mp4", false},
         })
        EXPECT_EQ(path_elements(c.a) == path_elements(c.b), c.same) << c.a << " and " << c.b;
}

}  // namespace
}  // namespace kelvanor::media
