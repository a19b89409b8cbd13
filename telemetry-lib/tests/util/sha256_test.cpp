/*
 * Compares sha256 with known digests, and checks that a Sha256 fed in pieces gives the digest of
 * the joined text.
 */
#include "telemetry-lib/util/sha256.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvanor::telemetry {
namespace {

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(to_hex(sha256("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(to_hex(sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A million bytes are exactly 15,625 blocks of 64, so the padding takes a block of its own.
    EXPECT_EQ(to_hex(sha256(std::string(1'000'000, 'a'))),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, IncrementalDigestFromRunningState) {
    Sha256 hash;
    hash.update("a");
    hash.update("b");
    EXPECT_EQ(hash.digest(), sha256("ab"));
    // Taking a digest does not end the hash.
    hash.update("c");
    EXPECT_EQ(hash.digest(), sha256("abc"));
}

}  // namespace
}  // namespace kelvanor::telemetry
