/*
 * Checks read_face_coverage against QRawFont, giving both the same embedded font bytes and
 * comparing the family name and the answer for each code point. A second test feeds it empty, cut
 * and collection data, for which it must return no coverage.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QRawFont>
#include <span>
#include <vector>

#include "support/test_app.hpp"
#include "text/font_coverage.hpp"

namespace kui::detail {
// Declared outside the unnamed namespace so that it names the program's own function; inside, it
// would be a separate one without a definition.
std::span<const std::span<const unsigned char>> embedded_fonts();

namespace {

constexpr char32_t last_code_point = 0x10FFFF;

// The fallback decision rests on the tables read agreeing with the font engine, character for
// character, on every face the program embeds.
TEST(FaceCoverage, EveryEmbeddedFaceHoldsExactlyTheCharactersTheFontEngineDraws) {
    TestApp t;
    ASSERT_FALSE(embedded_fonts().empty());
    for (auto font : embedded_fonts()) {
        // fromRawData does not copy, so the font's bytes must outlive the engine.
        QRawFont engine(QByteArray::fromRawData(reinterpret_cast<const char*>(font.data()),
                                                static_cast<qsizetype>(font.size())),
                        12);
        ASSERT_TRUE(engine.isValid());
        const std::string name =
            engine.familyName().toStdString() + " " + engine.styleName().toStdString();
        auto coverage = read_face_coverage(font);
        ASSERT_TRUE(coverage) << name;
        EXPECT_EQ(coverage->family, engine.familyName().toStdString()) << name;
        std::size_t held = 0;
        for (char32_t c = 0; c <= last_code_point; ++c) {
            const bool drawn = engine.supportsCharacter(c);
            held += drawn ? 1 : 0;
            // Stops at the first mismatch, as a wrongly read table could otherwise report over a
            // million failures.
            ASSERT_EQ(coverage->holds(c), drawn) << name << " U+" << std::hex << unsigned(c);
        }
        // Guards against both sides agreeing that a face holds next to nothing.
        EXPECT_GT(held, 1000u) << name;
    }
}

TEST(FaceCoverage, BytesThatAreNotOneCompleteFaceAreRefused) {
    // front() needs at least one embedded font, and first(256) below a face of at least 256 bytes.
    const std::span<const unsigned char> face = embedded_fonts().front();
    const std::vector<unsigned char> collection = {'t', 't', 'c', 'f', 0, 2, 0, 0, 0, 0, 0, 0};
    const struct {
        const char* what;
        std::span<const unsigned char> bytes;
    } cases[] = {
        {"nothing", {}},
        {"a collection of faces", collection},
        {"the table directory alone", face.first(256)},
        {"a face cut in half", face.first(face.size() / 2)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(read_face_coverage(c.bytes)) << c.what;
}

}  // namespace
}  // namespace kui::detail
