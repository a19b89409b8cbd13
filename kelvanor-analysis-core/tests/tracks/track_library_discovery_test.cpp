// The forms a track library entry is written in: the catalog text that the
// revision is taken over, and the time as a reply's 64-bit number.
#include "kelvanor-analysis-core/tracks/track_library_discovery.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/ipc/bounded_encoding.hpp"

namespace kelvanor::analysis {
namespace {

// Only the time and the relative path vary between entries. The nanoseconds are passed on as given
// and are not required to be less than one second.
TrackLibraryEntry entry_at(std::uint64_t seconds, std::uint32_t nanoseconds,
                           std::string relative = "a.ktrck") {
    return {.path = "/library/" + relative,
            .relative_path = relative,
            .bytes = 12,
            .modified_seconds = seconds,
            .modified_nanoseconds = nanoseconds};
}

TEST(TrackLibraryEntry, TheTimeIsWrittenExactlyOrNotAtAll) {
    // The two forms differ in range: text is expected for every entry, while number is empty where
    // the time does not fit into 64 bits.
    struct Case {
        const char* name;
        TrackLibraryEntry entry;
        std::string text;                     // in the catalog text
        std::optional<std::uint64_t> number;  // in a reply; none: out of range
    };
    // 18446744073 seconds and 709551615 nanoseconds make 2^64 - 1, the largest value that fits.
    // One nanosecond more is 2^64: the catalog text must still write it in full, so the sum cannot
    // be formed in 64 bits there, and the reply form must fail instead of wrapping to 0.
    const std::vector<Case> cases = {
        {"the epoch", entry_at(0, 0), "0", 0},
        {"nanoseconds only", entry_at(0, 7), "7", 7},
        {"seconds and nanoseconds", entry_at(1'700'000'000, 5), "1700000000000000005",
         1'700'000'000'000'000'005u},
        {"the last 64-bit time", entry_at(18'446'744'073, 709'551'615), "18446744073709551615",
         18'446'744'073'709'551'615u},
        {"one nanosecond later", entry_at(18'446'744'073, 709'551'616), "18446744073709551616",
         std::nullopt},
        {"far later", entry_at(40'000'000'000, 0), "40000000000000000000", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto text = track_catalog_text({c.entry});
        ASSERT_TRUE(text) << c.name;
        // The whole text is compared, including key order, the lack of spaces and the unquoted
        // number, because a revision taken over it changes with any byte.
        EXPECT_EQ(*text, R"([{"path":"/library/a.ktrck","relative_path":"a.ktrck","bytes":12,)"
                         R"("modified_unix_ns":)" +
                             c.text + "}]")
            << c.name;
        const auto number = modified_unix_ns(c.entry);
        if (c.number) {
            ASSERT_TRUE(number) << c.name;
            EXPECT_EQ(*number, *c.number) << c.name;
        } else {
            ASSERT_FALSE(number) << c.name;
            EXPECT_EQ(number.error().code, application::ErrorCode::internal);
            EXPECT_EQ(number.error().message, "number out of range");
        }
    }
}

TEST(TrackLibraryEntry, TheCatalogTextKeepsTheListsOrderAndRefusesPathsThatAreNotUtf8) {
    EXPECT_EQ(track_catalog_text({}), "[]");
    const auto forward = track_catalog_text({entry_at(1, 0, "a.ktrck"), entry_at(1, 0, "b.ktrck")});
    const auto backward =
        track_catalog_text({entry_at(1, 0, "b.ktrck"), entry_at(1, 0, "a.ktrck")});
    ASSERT_TRUE(forward && backward);
    // The entries are not sorted here, so the same files listed in another order give another
    // text. A caller that wants a stable revision must pass them in a stable order.
    EXPECT_NE(*forward, *backward);
    // The byte 0xff cannot occur anywhere in valid UTF-8, so this path has no JSON text form.
    const auto odd = track_catalog_text({entry_at(1, 0, "b\xff.ktrck")});
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error().code, application::ErrorCode::internal);
    EXPECT_EQ(odd.error().message, "path contains invalid UTF-8 characters");
    // Past the limit the text is too long, though an entry after it is not UTF-8.
    const std::string one = *track_catalog_text({entry_at(1, 0, "a.ktrck")});
    // Up to the first entry's closing brace the text takes one.size() - 1 bytes, one more than
    // this limit. The limit is therefore passed before the second entry's bad path matters, and
    // the length error wins.
    const auto too_long = track_catalog_text(
        {entry_at(1, 0, "a.ktrck"), entry_at(1, 0, "b\xff.ktrck")}, one.size() - 2);
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error().code, application::ErrorCode::limit_exceeded);
    EXPECT_EQ(too_long.error().message, application::response_limit_message);
    // The limit is inclusive and covers the closing bracket, so a text of exactly that length is
    // accepted.
    const auto at_limit = track_catalog_text({entry_at(1, 0, "a.ktrck")}, one.size());
    EXPECT_TRUE(at_limit);
}

}  // namespace
}  // namespace kelvanor::analysis
