// "__encode_capture" over the worker's pipes: a raw BGRA frame becomes the
// PNG view of an export package, read back with libzip and libpng.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kelvanor-application/uuid.hpp"
#include "telemetry-lib/util/sha256.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;
using application::Uuid;
using testing::TempFolder;
using testing::WorkerProcess;
namespace fs = std::filesystem;

// A frame whose pixel (x, y) is blue x, green y, red x + y, alpha 200.
std::string frame_bytes(std::uint32_t width, std::uint32_t height) {
    std::string bytes;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // The bytes of a pixel follow in the order blue, green, red, alpha. In the 40 x 30
            // frame the largest sum is 39 + 29 = 68, so no value wraps and no two pixels are
            // alike.
            bytes += {static_cast<char>(x), static_cast<char>(y), static_cast<char>(x + y),
                      static_cast<char>(200)};
        }
    }
    return bytes;
}

std::string sha_of(const std::string& bytes) {
    return telemetry::to_hex(telemetry::sha256(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
}

// Returns an empty string when the package does not open or lacks the entry, so the caller's parse
// or size check fails. ZIP_CHECKCONS adds libzip's stricter consistency checks, which makes a
// malformed archive count as one that does not open.
std::string entry_of(const fs::path& package, const std::string& name) {
    int error = 0;
    zip_t* archive = zip_open(package.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        return {};
    }
    zip_stat_t stat;
    std::string bytes;
    if (zip_stat(archive, name.c_str(), 0, &stat) == 0) {
        bytes.resize(stat.size);
        zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
        zip_fread(file, bytes.data(), bytes.size());
        zip_fclose(file);
    }
    zip_close(archive);
    return bytes;
}

struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Uses libpng's simplified interface: begin reads the header, finish the pixels. Data that is no
// PNG gives an image of width 0, which the caller's size assertion catches.
DecodedImage decode_png(const std::string& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    DecodedImage decoded;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        return decoded;
    }
    // The format has to be set before PNG_IMAGE_SIZE, which computes from it: 10 x 4 pixels of
    // four bytes need 160. libpng converts to it while reading, whatever layout the file uses.
    image.format = PNG_FORMAT_RGBA;
    decoded.width = image.width;
    decoded.height = image.height;
    decoded.rgba.resize(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr);
    return decoded;
}

// A folder with one raw frame on disk and a request that fits it. The members build on one another
// in order of declaration: pixels needs width and height, input needs folder, and the constructor
// writes pixels to input.
struct Capture {
    TempFolder folder;
    std::uint32_t width = 40;
    std::uint32_t height = 30;
    std::string pixels = frame_bytes(width, height);
    fs::path input = folder.path / "frame.bgra";
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before a
    // request can name the file.
    Capture() { std::ofstream(input, std::ios::binary) << pixels; }

    // Builds a request that is valid apart from what the caller passes in; tests then change
    // single keys of the returned object.
    Json request(const std::string& destination, Json crop) const {
        return {{"input", input.string()},
                {"sha256", sha_of(pixels)},
                {"width", width},
                {"height", height},
                {"crop", std::move(crop)},
                {"destination", (folder.path / destination).string()},
                {"temporary", folder.staging()},
                {"manifest", {{"window", "main"}}}};
    }
};

TEST(CaptureEncoding, CropBecomesAnRgbaPngInAnExportPackage) {
    WorkerProcess worker;
    Capture capture;
    // The crop is left, top, width and height: columns 5 to 14 and rows 7 to 10, well inside the
    // frame. Four different numbers expose a swap of two of them.
    Json request = capture.request("view.zip", {5, 7, 10, 4});
    // The digest's letter case is kept in the description.
    std::string upper = request["sha256"];
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    request["sha256"] = upper;
    const Json result = worker.value_of("__encode_capture", request);
    EXPECT_EQ(result["files"], Json::array({"view.png", "manifest.json"}));
    const Json manifest = Json::parse(entry_of(capture.folder.path / "view.zip", "manifest.json"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : manifest.items()) {
        keys.push_back(key);
    }
    // The key from the request comes first and the encoder's own follow, so the comparison covers
    // order as well as presence.
    EXPECT_EQ(keys, (std::vector<std::string>{"window", "image", "asset", "schema_version"}));
    EXPECT_EQ(manifest["image"], Json({{"width", 10},
                                       {"height", 4},
                                       {"source_width", 40},
                                       {"source_height", 30},
                                       {"crop_device_pixels", {5, 7, 10, 4}},
                                       {"pixel_format", "rgba8"},
                                       {"captured_bgra_sha256", upper}}));
    const DecodedImage image = decode_png(entry_of(capture.folder.path / "view.zip", "view.png"));
    ASSERT_EQ(image.width, 10u);
    ASSERT_EQ(image.height, 4u);
    for (std::uint32_t row = 0; row < 4; ++row) {
        for (std::uint32_t column = 0; column < 10; ++column) {
            const std::uint8_t* pixel = image.rgba.data() + (row * 10 + column) * 4;
            // The crop's origin is added back to find the source pixel. The first one is (5, 7),
            // so red is 12, green 7 and blue 5; swapped channels or a shifted crop would change at
            // least one of them.
            const std::uint32_t x = 5 + column;
            const std::uint32_t y = 7 + row;
            EXPECT_EQ(pixel[0], x + y);
            EXPECT_EQ(pixel[1], y);
            EXPECT_EQ(pixel[2], x);
            EXPECT_EQ(pixel[3], 200);
        }
    }
}

TEST(CaptureEncoding, RefusalsLeaveNothingBehind) {
    WorkerProcess worker;
    Capture capture;
    const std::string dimensions = "Invalid capture dimensions, crop, checksum or metadata.";
    struct Case {
        std::string name;
        Json request;
        std::string code;
        std::string message;
    };
    std::vector<Case> cases;
    // Takes a valid request with a 1 x 1 crop and replaces or adds one key, so the refusal can be
    // traced to that key. The name is used for the destination before it is moved into the case.
    auto with = [&](std::string name, const std::string& key, Json value, std::string code,
                    std::string message) {
        Json request = capture.request(name + ".zip", {0, 0, 1, 1});
        request[key] = std::move(value);
        cases.push_back({std::move(name), std::move(request), std::move(code), std::move(message)});
    };
    with("crop width 0", "crop", {0, 0, 0, 1}, "invalid_arguments", dimensions);
    // The frame is 40 wide, and 1 + 40 = 41 passes its right edge by one.
    with("crop past edge", "crop", {1, 0, 40, 30}, "invalid_arguments", dimensions);
    // 4294967295 + 2 is 1 in 32-bit arithmetic, so an edge test on such a sum would let this crop
    // through.
    with("crop wraps", "crop", {4294967295u, 0, 2, 1}, "invalid_arguments", dimensions);
    // 300000 x 30 is 9,000,000 pixels, above the limit of 8,388,608.
    with("frame too large", "width", 300000, "invalid_arguments", dimensions);
    with("short digest", "sha256", std::string(63, 'a'), "invalid_arguments", dimensions);
    // The length of 64 is right here, so the letter g alone breaks the rule.
    with("digest not hex", "sha256", std::string(63, 'a') + "g", "invalid_arguments", dimensions);
    with("manifest array", "manifest", Json::array(), "invalid_arguments", dimensions);
    with("relative input", "input", "frame.bgra", "invalid_arguments", dimensions);
    // The 1 x 1 crop still fits, but 40 x 29 x 4 asks for 4,640 bytes and the file holds 4,800.
    with("wrong size", "height", 29, "invalid_arguments",
         "The capture input has an unexpected size.");
    // A well-formed digest gets past the argument rules and fails only against the pixels, hence
    // the code conflict.
    with("other pixels", "sha256", std::string(64, 'a'), "conflict",
         "The captured pixels changed before encoding.");
    with("bad lease", "temporary", (capture.folder.path / "lease").string(), "unavailable",
         "Export could not be saved: Invalid application download lease.");
    with("extra key", "extra", 1, "invalid_arguments",
         "unknown field `extra`, expected one of `input`, `sha256`, `width`, `height`, `crop`, "
         "`destination`, `temporary`, `manifest`");
    with("three crop values", "crop", {0, 0, 1}, "invalid_arguments",
         "invalid length 3, expected an array of length 4");
    with("five crop values", "crop", {0, 0, 1, 1, 1}, "invalid_arguments",
         "invalid length 5, expected fewer elements in array");
    with("fractional width", "width", 12.5, "invalid_arguments",
         "invalid type: floating point `12.5`, expected u32");
    with("input not a path", "input", 7, "invalid_arguments",
         "invalid type: integer `7`, expected path string");
    // The size rule judges width times height (8,388,608 pixels at most) before the file.
    for (const auto& [height, message] :
         {std::pair<int, std::string>{2048, "The capture input has an unexpected size."},
          {2049, dimensions}}) {
        // 4096 x 2048 is exactly 8,388,608 and goes on to the file's size, which is far too small;
        // 4096 x 2049 is 8,392,704 and stops at the dimensions.
        Json large = capture.request("large.zip", {0, 0, 1, 1});
        large["width"] = 4096;
        large["height"] = height;
        cases.push_back({"4096 x " + std::to_string(height), large, "invalid_arguments", message});
    }
    Json no_manifest = capture.request("no manifest.zip", {0, 0, 1, 1});
    no_manifest.erase("manifest");
    cases.push_back({"no manifest", no_manifest, "invalid_arguments", "missing field `manifest`"});
    // A request may also be an array of its values in the record's order, so the keys are listed
    // in that order here.
    Json positional = Json::array();
    for (const char* key :
         {"input", "sha256", "width", "height", "crop", "destination", "temporary", "manifest"}) {
        positional.push_back(capture.request("positional.zip", {0, 0, 1, 1})[key]);
    }
    // Index 7 is the manifest, the last of the eight values.
    positional.erase(7);
    cases.push_back({"seven positions", positional, "invalid_arguments",
                     "invalid length 7, expected struct Request with 8 elements"});
    // One worker takes the whole list, so each answer also shows that it survived the refusal
    // before.
    for (const Case& c : cases) {
        const Json reply = worker.request("__encode_capture", c.request);
        ASSERT_TRUE(reply["error"].is_object()) << c.name;
        EXPECT_EQ(reply["error"]["code"], c.code) << c.name;
        EXPECT_EQ(reply["error"]["message"], c.message) << c.name;
    }
    // The single entry left is the frame that Capture wrote; a package or a partial file from a
    // refused request would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(capture.folder.path), fs::directory_iterator()),
              1);
}

// The private writable memory the worker holds now, as its memory ceiling counts it.
std::uint64_t data_bytes_of(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmData:")) {
            std::uint64_t kib = 0;
            // The label "VmData:" is 7 characters long; the extraction skips the blanks after it
            // and stops before the unit. The kernel reports KiB, so the result is multiplied up to
            // bytes. A status without this line yields 0.
            std::istringstream(line.substr(7)) >> kib;
            return kib * 1024;
        }
    }
    return 0;
}

// A ceiling on the worker's memory that leaves room for ordinary requests
// but not for a buffer of 32 MiB; lifted again when the test ends.
struct MemoryCeiling {
    pid_t pid;
    rlimit before{};
    explicit MemoryCeiling(pid_t worker) : pid(worker) {
        ::prlimit(pid, RLIMIT_DATA, nullptr, &before);
        // The limit is what the worker holds now plus 8 MiB, a quarter of the buffer to be
        // refused. Only the soft limit drops: the hard one is passed back unchanged, because an
        // unprivileged process could not raise it again afterwards.
        const rlimit lowered{data_bytes_of(pid) + (8u << 20), before.rlim_max};
        EXPECT_EQ(::prlimit(pid, RLIMIT_DATA, &lowered, nullptr), 0) << std::strerror(errno);
    }
    ~MemoryCeiling() { ::prlimit(pid, RLIMIT_DATA, &before, nullptr); }
};

// The crop buffer and the row buffer can each need 32 MiB; where the
// worker's ceiling leaves no room for them the request is refused with the
// allocator's text and the worker serves on.
TEST(CaptureEncoding, BuffersBeyondTheMemoryCeilingAreRefusedWithTheAllocatorsText) {
    WorkerProcess worker;
    Capture capture;
    const fs::path large = capture.folder.path / "large.bgra";
    std::ofstream(large, std::ios::binary).close();
    // 32 MiB is 4096 x 2048 x 4 and also 8,388,608 x 1 x 4, so both cases pass the size check and
    // reach the allocation.
    fs::resize_file(large, std::uint64_t{32} << 20);  // sparse: never read
    struct Case {
        const char* name;
        std::uint32_t width;
        std::uint32_t height;
        Json crop;
    };
    // The first case needs the large buffer for its crop; the second crops a single pixel, but its
    // one row is 32 MiB long.
    const Case cases[] = {
        {"a whole-frame crop", 4096, 2048, {0, 0, 4096, 2048}},
        {"a single row of 32 MiB", 8'388'608, 1, {0, 0, 1, 1}},
    };
    // An answered request shows that the worker has started, so its start-up memory is already in
    // the figure the ceiling is built on.
    ASSERT_EQ(worker.request("none", nullptr)["error"]["code"], "not_found");
    // Declared after the worker, the ceiling is destroyed first, while the pid still belongs to
    // that process.
    const MemoryCeiling ceiling(worker.pid());
    for (const Case& c : cases) {
        Json request = capture.request("large.zip", c.crop);
        request["input"] = large.string();
        request["width"] = c.width;
        request["height"] = c.height;
        const Json reply = worker.request("__encode_capture", request);
        ASSERT_TRUE(reply["error"].is_object()) << c.name << reply.dump();
        EXPECT_EQ(reply["error"]["code"], "invalid_arguments") << c.name;
        EXPECT_EQ(reply["error"]["message"], "std::bad_alloc") << c.name;
    }
    // The small capture runs under the same ceiling, which shows that the refusals came from the
    // buffer sizes and not from a limit too tight for ordinary work.
    const Json small =
        worker.request("__encode_capture", capture.request("view.zip", {0, 0, 4, 4}));
    EXPECT_TRUE(small["error"].is_null()) << small.dump();
    EXPECT_FALSE(fs::exists(capture.folder.path / "large.zip"));
}

}  // namespace
}  // namespace kelvanor::worker
