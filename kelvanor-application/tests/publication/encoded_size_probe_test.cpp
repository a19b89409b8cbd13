/*
 * Checks that a probe counts written bytes up to a limit and leaves its count unchanged when it
 * refuses a write, and that measuring a document gives its compact length only when it fits.
 */
#include "kelvanor-application/publication/encoded_size_probe.hpp"

#include <gtest/gtest.h>

#include <string>

#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

TEST(EncodedSizeProbeTest, RefusesTheFirstWriteThatWouldPassTheLimit) {
    EncodedSizeProbe probe{0, 10};
    // 4 + 4 + 2 reaches the limit of 10 exactly, which is still accepted.
    for (const std::size_t n : {4u, 4u, 2u}) {
        ASSERT_EQ(probe.write(std::string(n, 'x')), n);
    }
    EXPECT_EQ(probe.written, 10u);
    EXPECT_EQ(probe.write(""), 0u) << "a zero-length write is taken even at the limit";
    auto over = probe.write("x");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "Payload requires admitted delivery");
    EXPECT_EQ(probe.written, 10u);

    // A write that is too long is refused whole: none of its 11 bytes are counted, although 10
    // would have fitted.
    EncodedSizeProbe single{0, 10};
    EXPECT_FALSE(single.write(std::string(11, 'x')));
    EXPECT_EQ(single.written, 0u);
}

// The measured length is the compact text's, exactly at the limit it fits,
// and a document many times the limit is measured without its text.
TEST(EncodedSizeProbeTest, MeasuresTheCompactTextAgainstTheLimit) {
    Json document = Json::array();
    for (int i = 0; i < 20'000; ++i) {
        document.push_back({{"lap", i}, {"time", 81.25}});
    }
    // The real writer supplies the expected length, so the measure is held to the text that would
    // be sent.
    const std::uint64_t length = telemetry::json::write_json(document).size();
    struct Case {
        std::uint64_t limit;
        bool fits;
    };
    for (const Case c :
         {Case{length, true}, Case{length + 1, true}, Case{length - 1, false}, Case{64, false}}) {
        const EncodedSize size = measure_encoded_size(document, c.limit);
        EXPECT_EQ(size.fits, c.fits) << c.limit;
        // A document that does not fit reports 0, not the count reached so far.
        EXPECT_EQ(size.length, c.fits ? length : 0u) << c.limit;
    }
}

}  // namespace
}  // namespace kelvanor::application
