/*
 * Checks how a link asking the program to fetch an outing from a device is parsed into URL, format
 * and name, or refused with an exact message. The helpers build link text around a device URL, and
 * error_of reduces the parser's result to one string, so tables of links can be compared with
 * messages. The cases go from the link's length and shape through its parameters to the device
 * address, the path with its format, and the name.
 */
#include "kelvanor-application/devices/device_outing_link.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application {
namespace {

const std::string device = "http%3A%2F%2F192.168.1.20%3A8080%2Fapi%2Foutings%2Fabc-1%2Fdata";

std::string link_with(const std::string& query) {
    return "kelvanor://open?" + query;
}

// The device URL goes in as given, so a caller must already have encoded any & or # in it, or the
// url value would end there.
std::string outing_link(const std::string& device_url, const std::string& format = "kln") {
    return link_with("url=" + device_url + "&format=" + format);
}

// Success becomes the word accepted, so acceptance and refusal fit one comparison; no refusal
// message may be that same word.
std::string error_of(const std::string& link) {
    auto parsed = parse_device_outing_link(link);
    return parsed ? std::string("accepted") : parsed.error();
}

TEST(DeviceOutingLinkTest, AcceptsADeviceExportAndReadsItsParts) {
    auto parsed = parse_device_outing_link(link_with("format=kln&name=Hot+lap%21&url=" + device));
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(parsed->url.host, "192.168.1.20");
    EXPECT_EQ(parsed->url.port, 8080);
    EXPECT_EQ(parsed->url.path, "/api/outings/abc-1/data");
    EXPECT_EQ(parsed->format, "kln");
    EXPECT_EQ(parsed->name, "Hot lap!");
    auto video = parse_device_outing_link(
        outing_link("https://dev.example/api/outings/o_1/videos/v-2/with-data", "xkln"));
    ASSERT_TRUE(video.has_value()) << video.error();
    EXPECT_EQ(video->name, "Device outing");
    // The scheme's letter case does not matter.
    EXPECT_EQ(error_of("KELVANOR://open/?url=" + device + "&format=kln"), "accepted");
}

TEST(DeviceOutingLinkTest, RefusesLinksThatAreNotThisProgramsWithTheirMessages) {
    const std::string too_long = "The Kelvanor link is too long.";
    const std::string at_limit = outing_link(device);
    // The 6 is the length of &name=, so link, key and filler make exactly 16384 characters. That
    // length still reaches the name check, and one character more trips the length check instead.
    const std::string padded = at_limit + "&name=" + std::string(16'384 - at_limit.size() - 6, 'n');
    EXPECT_EQ(padded.size(), 16'384u);
    EXPECT_EQ(error_of(padded), "Invalid outing name.");  // past the length check
    EXPECT_EQ(error_of(padded + "n"), too_long);

    struct Case {
        std::string link;
        std::string error;
    };
    const std::string unsupported = "Unsupported Kelvanor link.";
    const std::string parameter = "Invalid or repeated Kelvanor link parameter.";
    // The entries refused as unsupported carry valid parameters, so only the link's shape can
    // cause the refusal. A repeated format without a url reports the repetition, not the missing
    // url. The accepted entry has no slashes after http:, yet its host is still found, as in a
    // browser.
    const Case cases[] = {
        {"not a link", "Invalid Kelvanor link."},
        {"kelvanor://OPEN?url=" + device + "&format=kln", unsupported},
        {"kelvanor://open/x?url=" + device + "&format=kln", unsupported},
        {"kelvanor://open:99?url=" + device + "&format=kln", unsupported},
        {"kelvanor://open?url=" + device + "&format=kln#top", unsupported},
        {"kelvanor://me@open?url=" + device + "&format=kln", unsupported},
        {"other://open?url=" + device + "&format=kln", unsupported},
        {"kelvanor:open?url=" + device + "&format=kln", unsupported},
        {"kelvanor:///?url=" + device + "&format=kln", unsupported},
        {"kelvanor:/open?url=" + device + "&format=kln", unsupported},
        {link_with("format=kln&format=kln"), parameter},  // keys before presence
        {link_with("url=" + device + "&format=kln&extra=1"), parameter},
        {link_with("format=kln"), "The device download URL is missing."},
        {link_with("url=api%2Foutings&format=kln"), "relative URL without a base"},
        {link_with("url=mailto%3Ax&format=kln"), "The device address is missing."},
        {link_with("url=file%3A%2F%2F%2Fapi%2Foutings%2Fa%2Fdata&format=kln"),
         "The device address is missing."},
        {link_with("url=http%3A10.0.0.2%2Fapi%2Foutings%2Fa%2Fdata&format=kln"), "accepted"},
        {link_with("url=" + device), "The download format is missing."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(c.link), c.error) << c.link;
    }
}

TEST(DeviceOutingLinkTest, DownloadAddressMustBeADirectAddressOfAnotherMachine) {
    const std::string direct = "Use the device's direct HTTP or HTTPS download address.";
    // Each of these names the local machine or an unspecified address in some spelling. 2130706433
    // is 127 * 16777216 + 1, the loopback address as one number, and ::ffff:7f00:1 is that address
    // mapped into IPv6.
    for (const char* host :
         {"127.0.0.1", "127.1", "0x7f.0.0.1", "2130706433", "[::1]", "[::]", "[::ffff:127.0.0.1]",
          "[::ffff:7f00:1]", "0.0.0.0", "localhost", "LOCALHOST.", "box.localhost"}) {
        EXPECT_EQ(error_of(outing_link(std::string("http://") + host + "/api/outings/a/data")),
                  direct)
            << host;
    }
    // The last URL holds %3Fq%3D1, which becomes the query ?q=1 only when the url value is
    // decoded, so the check has to look at the decoded URL.
    for (const char* url :
         {"ftp://10.0.0.2/api/outings/a/data", "http://user@10.0.0.2/api/outings/a/data",
          "http://10.0.0.2/api/outings/a/data%3Fq%3D1"}) {
        EXPECT_EQ(error_of(outing_link(url)), direct) << url;
    }
    EXPECT_EQ(error_of(outing_link("http://10.0.0.2:81/api/outings/a/data")), "accepted");
    EXPECT_EQ(error_of(outing_link("http://[fe80::1]/api/outings/a/data")), "accepted");
    AbsoluteUrl hostless;
    hostless.scheme = "http";
    EXPECT_EQ(check_device_download_address(hostless).error(), "The device address is missing.");
}

TEST(DeviceOutingLinkTest, PathAndFormatMustMatch) {
    const std::string unsupported = "The link is not a supported device outing export.";
    const std::string data = "http://10.0.0.2/api/outings/a/data";
    const std::string video = "http://10.0.0.2/api/outings/a/videos/v/with-data";
    EXPECT_EQ(error_of(outing_link(data, "xkln")), unsupported);
    EXPECT_EQ(error_of(outing_link(video, "kln")), unsupported);
    EXPECT_EQ(error_of(outing_link(data, "KLN")), unsupported);
    EXPECT_EQ(error_of(outing_link("http://10.0.0.2/api/outings/a.b/data")), unsupported);
    // %2E turns into a dot when the url value is decoded, so this is the same refused identifier
    // a.b as above.
    EXPECT_EQ(error_of(outing_link("http://10.0.0.2/api/outings/a%2Eb/data")), unsupported);
    // A path that a browser would resolve elsewhere is no device address at all.
    EXPECT_NE(error_of(outing_link("http://10.0.0.2/api/x/../outings/a/data")), "accepted");
}

TEST(DeviceOutingLinkTest, NamesAreTakenAsDecodedOrDefaulted) {
    auto name_of = [](const std::string& name) {
        auto parsed = parse_device_outing_link(outing_link(device) + "&name=" + name);
        return parsed ? parsed->name : parsed.error();
    };
    EXPECT_EQ(name_of(""), "Device outing");
    EXPECT_EQ(name_of("+++"), "Device outing");
    // Outer spaces are kept, although a name of nothing but spaces counts as none and gets the
    // default.
    EXPECT_EQ(name_of("+Lap+"), " Lap ");
    EXPECT_EQ(name_of("a%09b"), "Invalid outing name.");
    // %C2%85 is U+0085 in UTF-8, a control character outside ASCII, so testing for bytes below 32
    // would not find it.
    EXPECT_EQ(name_of("a%C2%85b"), "Invalid outing name.");
    EXPECT_EQ(name_of(std::string(1025, 'n')), "Invalid outing name.");
    EXPECT_EQ(name_of("%C3%84rger"), "\xC3\x84rger");
}

}  // namespace
}  // namespace kelvanor::application
