// Export packaging: checks the destination, streams the content and its
// manifest into a ZIP under a staging name and publishes it without ever
// replacing a file.
#include "kelvanor-analysis-core/export/export_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "kelvanor-application/uuid.hpp"
#include "kelvanor-platform/new_file_modes.hpp"
#include "stored_zip_writer.hpp"

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
namespace fs = std::filesystem;

// staging_archive_path builds names from these two parts around a UUID, and valid_staging accepts
// only names of that shape.
constexpr std::string_view staging_prefix = ".kelvanor-export-";
constexpr std::string_view staging_suffix = ".partial";

// The entry name becomes part of a file name inside the archive, so only these fixed words are let
// through.
bool supported_entry(std::string_view name) {
    return name == "view" || name == "script" || name == "events" || name == "channels";
}

// JSON and CSV suit each entry, while PNG is limited to the view.
bool supported_format(std::string_view entry, std::string_view format) {
    return format == "json" || format == "csv" || (format == "png" && entry == "view");
}

bool has_zip_extension(const fs::path& destination) {
    const std::string extension = destination.filename().extension().string();
    // The length includes the dot. A file named just `.zip` has no extension by the filesystem
    // library's rules and is refused, while `lap.ZIP` passes after lowercasing.
    if (extension.size() != 4) {
        return false;
    }
    std::string lower = extension;
    // The unsigned char parameter matters: tolower is undefined for negative values, which plain
    // chars of non-ASCII names can be.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == ".zip";
}

std::string errno_text(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

// The UUID between the staging prefix and suffix, in any standard text form.
bool is_uuid_text(std::string_view text) {
    // The hyphenated form has 36 characters: 9 more for the URN prefix make 45, and two braces
    // make 38. Text of other lengths goes to the parser as it stands.
    if (text.size() == 45 && text.substr(0, 9) == "urn:uuid:") {
        text.remove_prefix(9);
    } else if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        text = text.substr(1, 36);
    }
    return application::parse_uuid(text).has_value();
}

// Accepts a staging path only if its name has the expected shape and its parent resolves to the
// destination directory. The hard link that publishes the archive needs both names on one
// filesystem.
bool valid_staging(const fs::path& staging, const fs::path& directory) {
    const std::string name = staging.filename().string();
    // Both affixes must fit side by side, so the length subtraction below cannot go negative.
    if (name.size() < staging_prefix.size() + staging_suffix.size() ||
        !name.starts_with(staging_prefix) || !name.ends_with(staging_suffix)) {
        return false;
    }
    const std::string_view middle = std::string_view(name).substr(
        staging_prefix.size(), name.size() - staging_prefix.size() - staging_suffix.size());
    if (!is_uuid_text(middle) || !staging.has_parent_path()) {
        return false;
    }
    // With an error code, a parent that cannot be resolved makes the path invalid instead of
    // throwing.
    std::error_code error;
    const fs::path parent = fs::canonical(staging.parent_path(), error);
    return !error && parent == directory;
}

// Removes the staging file when the export ends, however it ends.
struct StagingGuard {
    // Create the guard only after the file was opened exclusively; otherwise its destructor could
    // delete a file belonging to another export. After a successful publish it removes just the
    // staging name, and the data lives on under the final name.
    fs::path path;
    int fd = -1;
    ~StagingGuard() {
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(path.c_str());
    }
};

// The directory is in canonical form and the final path is built on it, so symbolic links in the
// parent are already resolved.
struct Destination {
    fs::path directory;
    fs::path final_path;
};

std::expected<Destination, ApplicationError> check_destination(const fs::path& destination,
                                                               std::string_view format,
                                                               std::string_view entry_name) {
    if (!supported_entry(entry_name)) {
        return std::unexpected(export_failure("Unsupported export entry name."));
    }
    if (!destination.is_absolute() || !has_zip_extension(destination) ||
        !supported_format(entry_name, format)) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments,
            "Choose an absolute .zip destination and a supported content format."));
    }
    if (!destination.has_parent_path() || destination.parent_path() == destination) {
        return std::unexpected(export_failure("Missing export directory."));
    }
    std::error_code error;
    const fs::path directory = fs::canonical(destination.parent_path(), error);
    if (error) {
        return std::unexpected(export_failure(error.message()));
    }
    if (!fs::is_directory(directory, error)) {
        return std::unexpected(export_failure("The destination directory does not exist."));
    }
    if (!destination.has_filename()) {
        return std::unexpected(export_failure("Missing export file name."));
    }
    const fs::path final_path = directory / destination.filename();
    // symlink_status does not follow links, so even a dangling link at the destination counts as
    // an existing file.
    const fs::file_status status = fs::symlink_status(final_path, error);
    // A missing file is the wanted case here, so that one error is let through.
    if (error && error != std::errc::no_such_file_or_directory) {
        return std::unexpected(export_failure(error.message()));
    }
    // An early answer that saves writing an archive for nothing. A file that appears later is
    // caught by the link call at the end.
    if (fs::exists(status)) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict, "An export already exists at this path. Choose a new filename."));
    }
    return Destination{directory, final_path};
}

// The content entry as the export writer's target: every byte offered is taken.
class ZipEntryTarget final : public ByteTarget {
  public:
    // Keeps a reference, so the ZIP writer must outlive this target.
    explicit ZipEntryTarget(StoredZipWriter& zip) : zip_(zip) {}
    std::expected<std::size_t, std::string> write(std::span<const std::uint8_t> bytes) override {
        if (auto written = zip_.write(bytes); !written)
            return std::unexpected(std::move(written.error()));
        return bytes.size();
    }
    // There is nothing to push on at this level; finish_archive syncs the descriptor once the
    // whole archive is written.
    std::expected<void, std::string> flush() override { return {}; }

  private:
    StoredZipWriter& zip_;
};

// Size and hash of the content itself, without the ZIP structure around it.
struct Content {
    std::uint64_t bytes = 0;
    std::string sha256;
};

// Streams the content into the archive's first entry through the export writer.
std::expected<Content, ApplicationError> write_content_entry(
    StoredZipWriter& zip, const std::string& file, std::chrono::steady_clock::time_point deadline,
    const ContentProducer& write_content) {
    if (auto started = zip.start_entry(file); !started) {
        return std::unexpected(export_failure(started.error()));
    }
    // Bytes pass from the sink's buffer through the export writer, which checks limits and hashes,
    // to the entry target and on into the ZIP.
    ZipEntryTarget entry(zip);
    ExportWriter writer(entry, deadline);
    ContentSink sink(writer);
    if (auto written = write_content(sink); !written) {
        return std::unexpected(export_failure(written.error()));
    }
    // The sink may still hold a partly filled buffer. It has to be drained before the entry is
    // closed and before total and digest are read, or the tail would be missing from all three.
    if (auto flushed = sink.flush(); !flushed) {
        return std::unexpected(export_failure(flushed.error()));
    }
    if (auto finished = zip.finish_entry(); !finished) {
        return std::unexpected(export_failure(finished.error()));
    }
    return Content{writer.total(), telemetry::to_hex(writer.digest())};
}

// Can run only after the content was streamed, since size and hash are unknown until then. It
// overwrites any `asset` or `schema_version` the caller put in the metadata.
void insert_asset(Json& metadata, const std::string& file, const Content& content,
                  std::string_view format) {
    Json asset = Json::object();
    asset["file"] = file;
    asset["bytes"] = content.bytes;
    asset["sha256"] = content.sha256;
    asset["format"] = format;
    metadata["asset"] = std::move(asset);
    metadata["schema_version"] = 1;
}

// Adds the manifest entry and the central directory, and makes the file durable; its size.
std::expected<std::uint64_t, ApplicationError> finish_archive(int fd, StoredZipWriter& zip,
                                                              const std::string& manifest) {
    const auto bytes =
        std::span(reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size());
    if (auto started = zip.start_entry("manifest.json"); !started) {
        return std::unexpected(export_failure(started.error()));
    }
    if (auto written = zip.write(bytes); !written) {
        return std::unexpected(export_failure(written.error()));
    }
    if (auto finished = zip.finish(); !finished) {
        return std::unexpected(export_failure(finished.error()));
    }
    struct stat info {};
    // The sync comes before publishing, so the final name does not appear ahead of its data
    // reaching storage. The size is read after the last write and so covers the whole archive.
    if (::fsync(fd) != 0 || ::fstat(fd, &info) != 0) {
        return std::unexpected(export_failure(errno_text(errno)));
    }
    return static_cast<std::uint64_t>(info.st_size);
}

// dump throws on strings that are not valid UTF-8; the exception is turned into an error here so
// that it does not leave the export.
std::expected<std::string, std::string> pretty_json(const Json& value) {
    try {
        return value.dump(2);
    } catch (const Json::exception& error) {
        return std::unexpected(error.what());
    }
}

// `bytes` is the size of the whole archive, whereas `data_sha256` covers only the content entry,
// so the two do not describe the same data.
Json export_result(const fs::path& final_path, std::uint64_t bytes, const std::string& file,
                   const std::string& sha256, Json manifest) {
    Json result = Json::object();
    result["path"] = final_path.string();
    result["bytes"] = bytes;
    result["mime_type"] = "application/zip";
    result["files"] = Json::array({file, "manifest.json"});
    result["data_sha256"] = sha256;
    result["manifest"] = std::move(manifest);
    return result;
}

}  // namespace

// Gives failures one code and one opening phrase, so callers pass only the reason.
ApplicationError export_failure(std::string_view reason) {
    return ApplicationError::make(ErrorCode::unavailable,
                                  "Export could not be saved: " + std::string(reason));
}

// Each call draws a new random UUID, which keeps exports running in the same directory apart.
fs::path staging_archive_path(const fs::path& directory) {
    return directory / (std::string(staging_prefix) + application::Uuid::random_v4().to_string() +
                        std::string(staging_suffix));
}

// Nothing shows up under the final name until content, manifest, sync and the last deadline check
// have succeeded. Every earlier return after the file is opened leaves cleanup to the guard.
application::Outcome write_export_archive(const fs::path& destination,
                                          const std::optional<fs::path>& staging,
                                          std::string_view format, std::string_view entry_name,
                                          Json metadata,
                                          std::chrono::steady_clock::time_point deadline,
                                          const ContentProducer& write_content) {
    auto target = check_destination(destination, format, entry_name);
    if (!target) {
        return std::unexpected(std::move(target.error()));
    }
    const fs::path staging_path = staging.value_or(staging_archive_path(target->directory));
    // A path supplied by the caller is held to the same rules as a generated one.
    if (!valid_staging(staging_path, target->directory)) {
        return std::unexpected(export_failure("Invalid export staging path."));
    }
    // O_EXCL makes the open fail if the name is taken, so an existing file is never truncated or
    // shared.
    const int fd = ::open(staging_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                          platform::new_file_mode);
    if (fd < 0) {
        return std::unexpected(export_failure(errno_text(errno)));
    }
    // Declared before the ZIP writer and so destroyed after it, which keeps the descriptor open
    // for as long as the writer exists.
    StagingGuard guard{staging_path, fd};
    StoredZipWriter zip(fd);
    const std::string file = std::string(entry_name) + "." + std::string(format);
    auto content = write_content_entry(zip, file, deadline, write_content);
    if (!content) {
        return std::unexpected(std::move(content.error()));
    }
    insert_asset(metadata, file, *content, format);
    auto manifest_text = pretty_json(metadata);
    if (!manifest_text) {
        return std::unexpected(export_failure(manifest_text.error()));
    }
    const std::string& manifest = *manifest_text;
    // Measured on the indented text, the very bytes that go into the archive.
    if (manifest.size() > export_manifest_cap_bytes) {
        return std::unexpected(export_failure("Export metadata exceeds 256 KiB."));
    }
    auto size = finish_archive(fd, zip, manifest);
    if (!size) {
        return std::unexpected(std::move(size.error()));
    }
    // The export writer watches the clock only while content is written, so time spent on the
    // manifest and the sync is checked here, before anything is published.
    if (std::chrono::steady_clock::now() >= deadline) {
        return std::unexpected(
            export_failure("Export exceeded its execution slice; use a smaller range."));
    }
    // link fails if the destination exists, where rename would replace it. This closes the gap
    // between the early existence check and now.
    if (::link(staging_path.c_str(), target->final_path.c_str()) != 0) {
        return std::unexpected(export_failure(errno_text(errno)));
    }
    return export_result(target->final_path, *size, file, content->sha256, std::move(metadata));
}

}  // namespace kelvanor::analysis
