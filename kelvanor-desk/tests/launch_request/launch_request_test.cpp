/*
 * Checks a launch request from its making to its use: building it from links, making its paths
 * absolute, writing it as bytes, reading it back, and deciding whether it opens a workspace. The
 * wire tests compare exact text, since encoding and decoding must agree on two forms, a bare JSON
 * list of files and an object with files, urls and track. Input that cannot be used is either
 * refused with an error or left out, depending on the step.
 */
#include "kelvanor-desk/launch_request/launch_request.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kelvanor::desk {
namespace {

TEST(LaunchRequestWire, FilesAloneTravelAsTheCompactFormAndTheRestAsTheFullForm) {
    struct Case {
        LaunchRequest request;
        std::string bytes;
    };
    // An empty request counts as files alone and becomes an empty list. As soon as there is a link
    // or a track, the object is used with all three keys written, the unused ones as an empty list
    // or null. Each case is also decoded again and must equal the request it came from.
    const std::vector<Case> cases = {
        {{}, "[]"},
        {{.files = {"laps/a.ibt", "/data/b \"quoted\".vbo"}},
         R"(["laps/a.ibt","/data/b \"quoted\".vbo"])"},
        {{.files = {"a.ibt"}, .track = std::filesystem::path("t.json")},
         R"({"files":["a.ibt"],"urls":[],"track":"t.json"})"},
        {{.urls = {"kelvanor://device/7"}},
         R"({"files":[],"urls":["kelvanor://device/7"],"track":null})"},
    };
    for (const auto& c : cases) {
        const EncodedLaunchRequest encoded = encode_launch_request(c.request);
        EXPECT_EQ(encoded.bytes, c.bytes);
        EXPECT_TRUE(encoded.left_out.empty());
        auto decoded = decode_launch_request(encoded.bytes);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(*decoded, c.request);
    }
}

TEST(LaunchRequestWire, ReadingIsLenientInKeysAndStrictInForm) {
    struct Case {
        std::string bytes;
        std::optional<std::size_t> files;  // nothing when refused
    };
    // Unknown keys, missing keys and trailing white space are accepted. A repeated key, text after
    // the value, a wrong type, or a list holding anything but strings is refused. The last case is
    // an opening bracket and quote followed by spaces up to launch_request_size_limit bytes, so
    // its string never ends.
    const std::vector<Case> cases = {
        {R"({"extra":1,"files":["a.ibt"]})", 1},
        {R"({"track":null,"urls":[]})", 0},
        {"[\"a.ibt\"]  \n", 1},
        {"{\"files\":[\"a\"]} \r\n\t", 1},
        {R"({"files":["a"],"files":["b"]})", std::nullopt},
        {R"(["a.ibt"] x)", std::nullopt},
        {R"({"files":"a.ibt"})", std::nullopt},
        {R"([1])", std::nullopt},
        {"[]", 0},
        {R"([["a","b"],["kelvanor://device/7"],null])", std::nullopt},  // not an object
        {R"([["a"],[],"t.ktrck",4])", std::nullopt},
        {R"("a.ibt")", std::nullopt},
        {"", std::nullopt},
        {std::string(launch_request_size_limit, ' ').replace(0, 2, "[\""), std::nullopt},
    };
    for (const auto& c : cases) {
        auto decoded = decode_launch_request(c.bytes);
        // Only the first 40 bytes go into the message, as one case is as long as the size limit.
        ASSERT_EQ(decoded.has_value(), c.files.has_value()) << c.bytes.substr(0, 40);
        if (decoded) {
            EXPECT_EQ(decoded->files.size(), *c.files);
        }
    }
}

// Refused by both forms, a request reports the second reading's error.
// When neither form reads, the answer is the bare list's own error.
TEST(LaunchRequestWire, ARefusedRequestGivesTheCompactFormsError) {
    // An object with a repeated or mistyped key therefore reports that a map was found where a
    // sequence was expected, and not what was wrong with the key. Callers get no hint of the
    // object's real problem from this text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"files":["a"],"files":["b"]})", "invalid type: map, expected a sequence"},
        {R"({"files":"a.ibt"})", "invalid type: map, expected a sequence"},
        {R"({"files":["a"],"files":1})", "invalid type: map, expected a sequence"},
        {R"([1])", "invalid type: integer `1`, expected a string"},
        {R"([["a.ibt"],[],null])", "invalid type: sequence, expected a string"},
        {R"("a.ibt")", "invalid type: string \"a.ibt\", expected a sequence"},
    };
    for (const auto& [bytes, error] : cases) {
        auto decoded = decode_launch_request(bytes);
        ASSERT_FALSE(decoded.has_value()) << bytes;
        EXPECT_EQ(decoded.error(), error) << bytes;
    }
}

TEST(LaunchRequestWire, APathWithoutUtf8FormIsLeftOutAndNamed) {
    // The byte 0xff occurs nowhere in valid UTF-8, so this path cannot be written as a JSON
    // string. The other files must still be sent in their order, and the path is handed back in
    // left_out.
    const std::filesystem::path bad(std::string("bad\xff.ibt"));
    const EncodedLaunchRequest encoded =
        encode_launch_request({.files = {"good.ibt", bad, "other.ibt"}});
    EXPECT_EQ(encoded.bytes, R"(["good.ibt","other.ibt"])");
    ASSERT_EQ(encoded.left_out.size(), 1u);
    EXPECT_EQ(encoded.left_out.front(), bad);
}

TEST(LaunchRequestFromLinks, KeepsLocalFilesAndOwnLinksAndSkipsTheRest) {
    // The scheme is matched in any letter case, %20 becomes a space, and localhost counts as this
    // machine. The program's own link is kept exactly as given, query included. A relative file
    // link and the malformed escape %zz are dropped without an error, so of eight links two files
    // and one url remain.
    const std::vector<std::string> links = {
        "FILE:///data/My%20Laps/a.ibt",
        "file://localhost/tmp/b.vbo",
        "file://fileserver/share/c.ibt",  // another machine: no local path
        "kelvanor://analysis/page?id=1",
        "https://example.com/x",
        "not a link",
        "file:relative.ibt",
        "file:///bad%zz",
    };
    const LaunchRequest request = launch_request_from_links(links);
    EXPECT_EQ(request.files,
              (std::vector<std::filesystem::path>{"/data/My Laps/a.ibt", "/tmp/b.vbo"}));
    EXPECT_EQ(request.urls, (std::vector<std::string>{"kelvanor://analysis/page?id=1"}));
    EXPECT_FALSE(request.track);
}

TEST(LaunchRequestWorkspace, AWorkspaceFileInAnyLetterCaseIsOpenedInsteadOfTheLastOne) {
    struct Case {
        std::vector<std::filesystem::path> files;
        bool opens_workspace;
    };
    // Only the last extension decides, so race.kws.csv does not count, nor does a file merely
    // named kws. One workspace file anywhere in the list is enough, as with stint.csv before
    // race.kws.
    const Case cases[] = {
        {{}, false},
        {{"/data/stint.csv", "/data/race.kws"}, true},
        {{"/data/RACE.KWS"}, true},
        {{"/data/race.Kws"}, true},
        {{"/data/race.kws.csv"}, false},
        {{"/data/kws"}, false},
        {{"/data/race.kwss"}, false},
        {{"/data/stint.ld", "/data/track.ktrck"}, false},
    };
    for (const Case& c : cases) {
        // The empty case needs its own text, because back() on an empty vector is undefined.
        SCOPED_TRACE(c.files.empty() ? std::string("no files") : c.files.back().string());
        EXPECT_EQ(launch_opens_workspace(LaunchRequest{.files = c.files}), c.opens_workspace);
    }
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// A start from a terminal names files relative to its folder; the running instance the request
// may be handed to lives elsewhere, so the paths travel absolute.
TEST(LaunchRequestPaths, RelativePathsAreTakenFromTheStartingFolder) {
    const std::filesystem::path folder = "/home/driver/sessions";
    const LaunchRequest request{
        .files = {"fp1.vbo", "../old/q.ibt", "/data/race.kln", "-", "./x/../y.csv"},
        .urls = {"kelvanor://device/1"},
        .track = std::filesystem::path("tracks/ra.ktrck")};
    const LaunchRequest absolute = with_absolute_paths(request, folder);
    // Dot segments are resolved too: ../old/q.ibt climbs out of sessions, and ./x/../y.csv loses
    // its detour through x. An absolute path and a lone "-" pass through unchanged, as do the
    // urls, while the track is resolved like a file.
    EXPECT_EQ(absolute.files, (std::vector<std::filesystem::path>{
                                  "/home/driver/sessions/fp1.vbo", "/home/driver/old/q.ibt",
                                  "/data/race.kln", "-", "/home/driver/sessions/y.csv"}));
    EXPECT_EQ(absolute.urls, request.urls);
    EXPECT_EQ(absolute.track, std::filesystem::path("/home/driver/sessions/tracks/ra.ktrck"));
    // An empty request stays empty; no track is made up from the folder.
    EXPECT_EQ(with_absolute_paths(LaunchRequest{}, folder), LaunchRequest{});
}

}  // namespace
}  // namespace kelvanor::desk
