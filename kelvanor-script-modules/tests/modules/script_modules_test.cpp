/*
 * Checks the keyed hash and the module set whose cache key is built on it. The hash is held to a
 * published vector first, then the key tests rebuild expected keys by feeding a hasher by hand.
 * Those sequences fix the order and framing of the fields, so a change to either one fails here.
 */
#include <gtest/gtest.h>

#include "kelvanor-script-modules/script_modules.hpp"
#include "kelvanor-script-modules/sip_hash.hpp"

namespace kelvanor::script_modules {
namespace {

SharedText text(const char* s) {
    return std::make_shared<const std::string>(s);
}

TEST(SipHash, MatchesTheReferenceVectorWithTwoFourRounds) {
    // The reference SipHash-2-4 vector: key 00..0f, message 00..0e.
    std::uint64_t k0 = 0x0706050403020100ull;
    // Key bytes 00 to 0f are read as two little-endian words, so 08 is the lowest byte of this
    // one.
    std::uint64_t k1 = 0x0f0e0d0c0b0a0908ull;
    std::string message;
    for (int i = 0; i < 15; ++i)
        message += static_cast<char>(i);
    SipHasher13 whole(k0, k1, 2, 4);
    whole.write(message);
    EXPECT_EQ(whole.finish(), 0xa129ca6149be45e5ull);

    // The pieces of 3, 9 and 3 bytes end off the 8-byte word boundary, so unfinished words must
    // carry over between writes.
    SipHasher13 pieces(k0, k1, 2, 4);
    pieces.write(message.substr(0, 3));
    pieces.write(message.substr(3, 9));
    pieces.write(message.substr(12));
    // `whole` is finished a second time here, so finishing must leave its state unchanged.
    EXPECT_EQ(pieces.finish(), whole.finish());
}

TEST(SipHash, TextKeyAppendsTheTerminator) {
    SipHasher13 manual;
    manual.write("abc");
    manual.write_byte(0xFF);
    EXPECT_EQ(text_key("abc"), manual.finish());
    EXPECT_NE(text_key("abc"), text_key("abd"));
    // A 0xFF already in the text does not replace the terminator: the second key hashes two of
    // them.
    EXPECT_NE(text_key("ab"), text_key("ab\xFF"));
}

TEST(ScriptModules, EmptySourcesDropMain) {
    ScriptModules with_main(std::string("main.luau"), {});
    ScriptModules without;
    EXPECT_EQ(with_main.main(), nullptr);
    EXPECT_EQ(with_main.cache_key("return {}"), without.cache_key("return {}"));
    EXPECT_EQ(without.cache_key("return {}"), text_key("return {}"));
    EXPECT_EQ(with_main.total_source_len(), 0u);
}

TEST(ScriptModules, LookupLengthAndKey) {
    // Inserted b before a, while the expected key below takes a first: the key follows path order,
    // not insertion order.
    ModuleSources sources;
    sources["lib/b.luau"] = text("return 2");
    sources["lib/a.luau"] = text("return 1");
    ScriptModules modules(std::string("main.luau"), sources);
    ASSERT_NE(modules.main(), nullptr);
    EXPECT_EQ(*modules.main(), "main.luau");
    EXPECT_TRUE(modules.contains("lib/a.luau"));
    EXPECT_FALSE(modules.contains("lib/A.luau"));
    EXPECT_EQ(*modules.source("lib/b.luau"), "return 2");
    EXPECT_EQ(modules.source("lib/c.luau"), nullptr);
    EXPECT_EQ(modules.total_source_len(), 16u);

    SipHasher13 expected;
    expected.write_text("src");
    // The 1 goes in ahead of the main path, and the 2 is the number of modules, written before
    // their path and text pairs.
    expected.write_u64_le(1);
    expected.write_text("main.luau");
    expected.write_u64_le(2);
    expected.write_text("lib/a.luau");
    expected.write_text("return 1");
    expected.write_text("lib/b.luau");
    expected.write_text("return 2");
    EXPECT_EQ(modules.cache_key("src"), expected.finish());

    ScriptModules other_main(std::string("other.luau"), sources);
    ScriptModules no_main(std::nullopt, sources);
    EXPECT_NE(modules.cache_key("src"), other_main.cache_key("src"));
    EXPECT_NE(modules.cache_key("src"), no_main.cache_key("src"));
    EXPECT_NE(modules.cache_key("src"), modules.cache_key("src2"));
}

}  // namespace
}  // namespace kelvanor::script_modules
