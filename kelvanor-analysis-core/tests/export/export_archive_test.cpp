/*
 * Writes export packages into temporary folders and checks the returned JSON, the ZIP as libzip
 * reads it back, and the files left in the folder. Content comes from producers that write into a
 * ContentSink, either whole, in pieces or failing on purpose. The tests cover the package layout,
 * streaming of large content, refusals and the size and time limits. The last one drives
 * ExportWriter directly against a target that accepts a few bytes at a time.
 */
#include "kelvanor-analysis-core/export/export_archive.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>

#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::analysis {
namespace {

using application::Json;
namespace fs = std::filesystem;

// Owns a fresh directory for one test and deletes it with its contents at the end of the scope,
// also when an ASSERT leaves the test early.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "kelvanor-export-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable string, which
        // then holds the real name.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        // Resolves links in the temporary path, so that paths built from it can be compared as
        // text.
        path = fs::canonical(pattern);
    }
    ~TempFolder() { fs::remove_all(path); }
    // Sorted, because a directory listing has no fixed order and the tests compare whole lists.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(path)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }
};

// A deadline far enough away for the tests that are not about time.
std::chrono::steady_clock::time_point later() {
    return std::chrono::steady_clock::now() + std::chrono::seconds(30);
}

// The producer owns its copy of the content, so it stays valid after the argument is gone.
ContentProducer text(std::string content) {
    return [content = std::move(content)](ContentSink& sink) { return sink.write(content); };
}

// An entry of a package as a ZIP reader sees it.
struct ReadEntry {
    std::string name;
    std::string bytes;
    zip_uint16_t method = 0;
    zip_uint32_t attributes = 0;
    time_t mtime = 0;
};

std::vector<ReadEntry> read_package(const fs::path& path) {
    int error = 0;
    // ZIP_CHECKCONS asks libzip for stricter consistency checks, so a package with mismatched
    // headers fails to open.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(archive, nullptr) << error;
    std::vector<ReadEntry> entries;
    // ASSERT cannot be used in a function that returns a value. The empty list makes the callers'
    // check of the entry count fail instead.
    if (archive == nullptr) {
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        // The buffer gets its full size before reading, since zip_fread fills existing memory. The
        // name is copied because libzip owns the original, which does not outlive the archive.
        ReadEntry entry{stat.name, std::string(stat.size, '\0'), stat.comp_method, 0, stat.mtime};
        zip_uint8_t system = 0;
        zip_file_get_external_attributes(archive, static_cast<zip_uint64_t>(i), 0, &system,
                                         &entry.attributes);
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, entry.bytes.data(), entry.bytes.size());
        zip_fclose(file);
        entries.push_back(std::move(entry));
    }
    zip_close(archive);
    return entries;
}

TEST(ExportArchive, PackageHoldsTheStoredContentAndItsManifest) {
    TempFolder folder;
    const std::string content = "timestamp_s,\"a::b [m]\"\r\n0,1\r\n";
    // The caller's schema_version of 0 is there to be overwritten; the manifest must come back
    // with 1.
    Json metadata = {{"schema_version", 0}, {"source", "s"}};
    // The capital extension shows that .zip is matched in any case, while the name given is kept
    // as it is.
    auto result = write_export_archive(folder.path / "out.ZIP", std::nullopt, "csv", "channels",
                                       metadata, later(), text(content));
    ASSERT_TRUE(result) << result.error().message;
    const std::string sha = telemetry::to_hex(telemetry::sha256(
        std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size())));
    EXPECT_EQ((*result)["path"], (folder.path / "out.ZIP").string());
    EXPECT_EQ((*result)["mime_type"], "application/zip");
    EXPECT_EQ((*result)["files"], Json::array({"channels.csv", "manifest.json"}));
    EXPECT_EQ((*result)["data_sha256"], sha);
    // This is the size of the whole package on disk; the asset's bytes below count the content
    // alone.
    EXPECT_EQ((*result)["bytes"], fs::file_size(folder.path / "out.ZIP"));
    // An existing key keeps its place; new ones follow.
    const Json& manifest = (*result)["manifest"];
    EXPECT_EQ(manifest.begin().key(), "schema_version");
    EXPECT_EQ(manifest["schema_version"], 1);
    EXPECT_EQ(manifest["asset"], Json({{"file", "channels.csv"},
                                       {"bytes", content.size()},
                                       {"sha256", sha},
                                       {"format", "csv"}}));

    const auto entries = read_package(folder.path / "out.ZIP");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "channels.csv");
    EXPECT_EQ(entries[0].bytes, content);
    EXPECT_EQ(entries[1].name, "manifest.json");
    // The stored manifest must equal the returned one byte for byte, indented by two spaces.
    EXPECT_EQ(entries[1].bytes, manifest.dump(2));
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.method, ZIP_CM_STORE);
        // The upper 16 bits hold the Unix mode: a regular file, writable by its owner and readable
        // by everyone.
        EXPECT_EQ(entry.attributes >> 16, 0100644u);
        // ZIP stores local time without a zone, hence localtime. Years count from 1900 and months
        // from 0, so this is 1 January 1980, the earliest date the format can hold.
        const std::tm* date = std::localtime(&entry.mtime);
        EXPECT_EQ(date->tm_year, 80);
        EXPECT_EQ(date->tm_mon, 0);
        EXPECT_EQ(date->tm_mday, 1);
    }
    // Only the package is left behind.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out.ZIP"});
}

// Content larger than the writers' buffers, written in uneven pieces, passes to the file as it
// comes and reads back whole, its entry header completed after it.
TEST(ExportArchive, ContentLargerThanTheBuffersIsStreamedIntoTheEntry) {
    TempFolder folder;
    std::string content;
    // Grows to at least 300,000 bytes; the running numbers make a lost, repeated or swapped piece
    // show up in the comparison.
    for (int i = 0; content.size() < 300'000; ++i)
        content += std::to_string(i) + (i % 7 == 0 ? "\r\n" : ",");
    const ContentProducer pieces = [&](ContentSink& sink) -> std::expected<void, std::string> {
        // Each piece is three bytes longer than 4096, so the edges drift against a buffer of that
        // size. substr shortens the last piece to what is left.
        for (std::size_t at = 0; at < content.size(); at += 4099)
            if (auto written = sink.write(std::string_view(content).substr(at, 4099)); !written)
                return written;
        return {};
    };
    auto result = write_export_archive(folder.path / "big.zip", std::nullopt, "csv", "channels",
                                       Json::object(), later(), pieces);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ((*result)["manifest"]["asset"]["bytes"], content.size());
    const auto entries = read_package(folder.path / "big.zip");
    ASSERT_EQ(entries.size(), 2u);
    // EXPECT_TRUE on the comparison keeps a failure from printing both long texts.
    EXPECT_TRUE(entries[0].bytes == content) << "the content reads back byte for byte";
    EXPECT_EQ(entries[1].bytes, (*result)["manifest"].dump(2));
}

// Each case breaks one rule and expects an exact code and message. The folder is checked after all
// of them, so a file left behind by any case fails the test.
TEST(ExportArchive, RefusalsLeaveTheFolderAsItWas) {
    TempFolder folder;
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // export runs.
    std::ofstream(folder.path / "taken.zip") << "mine";
    std::ofstream(folder.path / "file") << "x";
    struct Case {
        std::string name;
        fs::path destination;
        std::string format;
        std::string entry;
        // Empty means that the caller names no staging path.
        std::optional<fs::path> staging;
        std::string code;
        std::string message;
    };
    const std::string bad_format =
        "Choose an absolute .zip destination and a supported content format.";
    const fs::path good = folder.path / "new.zip";
    // A file named just .zip has no extension for std::filesystem, so it is refused like a wrong
    // one. Of the staging paths, two lack a UUID in the name; the third has one but lies outside
    // the destination's folder.
    const std::vector<Case> cases = {
        {"entry name",
         good,
         "csv",
         "View",
         {},
         "unavailable",
         "Export could not be saved: Unsupported export entry name."},
        {"relative", "out.zip", "csv", "channels", {}, "invalid_arguments", bad_format},
        {"not zip",
         folder.path / "out.zip.tmp",
         "csv",
         "channels",
         {},
         "invalid_arguments",
         bad_format},
        {"only .zip", folder.path / ".zip", "csv", "channels", {}, "invalid_arguments", bad_format},
        {"png channels", good, "png", "channels", {}, "invalid_arguments", bad_format},
        {"capital format", good, "CSV", "channels", {}, "invalid_arguments", bad_format},
        {"parent is a file",
         folder.path / "file" / "out.zip",
         "csv",
         "channels",
         {},
         "unavailable",
         "Export could not be saved: The destination directory does not exist."},
        {"exists",
         folder.path / "taken.zip",
         "csv",
         "channels",
         {},
         "conflict",
         "An export already exists at this path. Choose a new filename."},
        {"staging not uuid", good, "csv", "channels", folder.path / ".kelvanor-export-x.partial",
         "unavailable", "Export could not be saved: Invalid export staging path."},
        {"staging bare", good, "csv", "channels", folder.path / ".kelvanor-export-.partial",
         "unavailable", "Export could not be saved: Invalid export staging path."},
        {"staging elsewhere", good, "csv", "channels",
         fs::temp_directory_path() /
             ".kelvanor-export-6f1c2f34-7d0c-4f6a-9b7e-2d6c1b1a0e11.partial",
         "unavailable", "Export could not be saved: Invalid export staging path."},
    };
    for (const Case& c : cases) {
        auto result = write_export_archive(c.destination, c.staging, c.format, c.entry,
                                           Json::object(), later(), text("x"));
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(application::error_code_name(result.error().code), c.code) << c.name;
        EXPECT_EQ(result.error().message, c.message) << c.name;
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"file", "taken.zip"}));
    // The name alone would not show an overwrite, so the old content is read back too.
    std::ifstream kept(folder.path / "taken.zip");
    std::string still;
    kept >> still;
    EXPECT_EQ(still, "mine");
}

TEST(ExportArchive, ContentIsCappedAtThirtyTwoMebibytesAndTheDeadline) {
    TempFolder folder;
    const std::string block(1 << 20, 'x');
    auto megabytes = [&](std::size_t count, std::size_t extra) -> ContentProducer {
        // count and extra are copied because they are parameters of the outer lambda and are gone
        // when the producer runs. The block is shared by reference and lives until the test ends.
        return [&, count, extra](ContentSink& sink) -> std::expected<void, std::string> {
            for (std::size_t i = 0; i < count; ++i) {
                if (auto written = sink.write(block); !written) {
                    return written;
                }
            }
            return sink.write(std::string(extra, 'y'));
        };
    };
    // 32 blocks of 1,048,576 bytes make 33,554,432, exactly the cap, which is still accepted. The
    // closing write is empty here and must do no harm.
    auto exact = write_export_archive(folder.path / "exact.zip", std::nullopt, "json", "channels",
                                      Json::object(), later(), megabytes(32, 0));
    ASSERT_TRUE(exact) << exact.error().message;
    EXPECT_EQ((*exact)["manifest"]["asset"]["bytes"], export_content_cap_bytes);
    // One byte more than the cap is refused.
    auto over = write_export_archive(folder.path / "over.zip", std::nullopt, "json", "channels",
                                     Json::object(), later(), megabytes(32, 1));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message,
              "Export could not be saved: Export exceeds 32 MiB; use a smaller range.");
    // The deadline is the current instant, so it has been reached by the time the export checks
    // it.
    auto late = write_export_archive(folder.path / "late.zip", std::nullopt, "json", "channels",
                                     Json::object(), std::chrono::steady_clock::now(), text("x"));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message,
              "Export could not be saved: Export exceeded its execution slice; use a smaller "
              "range.");
    // An error from the producer itself must reach the caller with its own text behind the common
    // prefix.
    auto failing = write_export_archive(folder.path / "failing.zip", std::nullopt, "json",
                                        "channels", Json::object(), later(),
                                        [](ContentSink&) -> std::expected<void, std::string> {
                                            return std::unexpected("disk on fire");
                                        });
    EXPECT_EQ(failing.error().message, "Export could not be saved: disk on fire");
    // The three failed exports leave neither a package nor a partial file.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"exact.zip"});
}

TEST(ExportArchive, ManifestIsCappedAtTwoHundredFiftySixKibibytes) {
    TempFolder folder;
    // The manifest's fixed part with an empty padding text, to size it exactly.
    auto manifest_size = [&](std::size_t padding) {
        // The letter p needs no escaping, so each one adds exactly one byte to the manifest. The
        // content stays the same, so nothing else changes its size.
        Json metadata = {{"padding", std::string(padding, 'p')}};
        auto result =
            write_export_archive(folder.path / ("m" + std::to_string(padding) + ".zip"),
                                 std::nullopt, "json", "channels", metadata, later(), text("{}"));
        return result ? std::optional((*result)["manifest"].dump(2).size()) : std::nullopt;
    };
    const auto base = manifest_size(0);
    ASSERT_TRUE(base);
    // Fills the manifest up to the cap: with a cap of 1000 and a base of 300, the fill would be
    // 700. That size must pass, and one byte more must fail.
    const std::size_t fill = export_manifest_cap_bytes - *base;
    EXPECT_EQ(manifest_size(fill), export_manifest_cap_bytes);
    EXPECT_FALSE(manifest_size(fill + 1));
}

TEST(ExportWriter, CountsAndDigestsOnlyWhatTheTargetAccepted) {
    // A target that takes at most three bytes per write.
    struct Trickle final : ByteTarget {
        std::string taken;
        std::expected<std::size_t, std::string> write(
            std::span<const std::uint8_t> bytes) override {
            // A short count is a valid answer, and the writer must offer the rest again: the 13
            // bytes of the text need at least five writes, 3 + 3 + 3 + 3 + 1.
            const std::size_t n = std::min<std::size_t>(3, bytes.size());
            taken.append(reinterpret_cast<const char*>(bytes.data()), n);
            return n;
        }
        std::expected<void, std::string> flush() override { return {}; }
    } trickle;
    ExportWriter writer(trickle, later());
    ContentSink sink(writer);
    ASSERT_TRUE(sink.write("hello, export"));
    // Flushing comes before the checks, so they do not depend on whether the sink still holds
    // bytes back.
    ASSERT_TRUE(sink.flush());
    EXPECT_EQ(trickle.taken, "hello, export");
    // Bytes offered twice count once, in the total as in the digest; otherwise the total would
    // exceed the 13 bytes taken.
    EXPECT_EQ(writer.total(), 13u);
    EXPECT_EQ(writer.digest(),
              telemetry::sha256(
                  std::span(reinterpret_cast<const std::uint8_t*>(trickle.taken.data()), 13)));
}

}  // namespace
}  // namespace kelvanor::analysis
