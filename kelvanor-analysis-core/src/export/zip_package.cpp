/*
 * Packs named byte spans into one in-memory ZIP through libzip. pack_stored_zip opens an archive
 * over a growable memory source, add_entry registers each entry, and zip_close does the real
 * writing. read_source then copies the finished bytes out of the same source, so the source must
 * outlive the archive.
 */
#include "zip_package.hpp"

#include <zip.h>

#include <memory>

namespace kelvanor::analysis {
namespace {

constexpr zip_uint16_t dos_time_midnight = 0x0000;
// A DOS date is (year - 1980) << 9 | month << 5 | day, so 1980-01-01 is 0 | 32 | 1 = 0x21.
constexpr zip_uint16_t dos_date_1980_01_01 = 0x0021;
constexpr zip_uint32_t unix_regular_0644 = 0100644u;

struct SourceDeleter {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using SourceHandle = std::unique_ptr<zip_source_t, SourceDeleter>;

// Copies the text before zip_error_fini, which may release it; the caller must not finish the
// error again.
std::string error_text(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

std::string archive_error(zip_t* archive) {
    return zip_error_strerror(zip_get_error(archive));
}

std::expected<void, std::string> add_entry(zip_t* archive, const std::string& name,
                                           std::span<const std::uint8_t> bytes) {
    // The final 0 leaves the bytes with the caller, and libzip reads them only in zip_close, so
    // the spans must stay valid until then.
    zip_source_t* data = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (data == nullptr) {
        return std::unexpected(archive_error(archive));
    }
    const zip_int64_t index = zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // A failed zip_file_add has not taken the source; after a success the archive owns it and
        // it must not be freed here.
        zip_source_free(data);
        return std::unexpected(archive_error(archive));
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    // Unix mode sits in the upper 16 bits of the external attributes, hence the shift below.
    if (zip_set_file_compression(archive, entry, ZIP_CM_STORE, 0) != 0 ||
        zip_file_set_dostime(archive, entry, dos_time_midnight, dos_date_1980_01_01, 0) != 0 ||
        zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX,
                                         unix_regular_0644 << 16) != 0) {
        return std::unexpected(archive_error(archive));
    }
    return {};
}

std::expected<std::vector<std::uint8_t>, std::string> read_source(zip_source_t* source) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(source, &stat) != 0 || zip_source_open(source) != 0) {
        return std::unexpected(zip_error_strerror(zip_source_error(source)));
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stat.size));
    const zip_int64_t read = zip_source_read(source, bytes.data(), bytes.size());
    zip_source_close(source);
    // A short read counts as a failure, so a truncated archive is never returned.
    if (read < 0 || static_cast<std::size_t>(read) != bytes.size()) {
        return std::unexpected("The archive could not be read back.");
    }
    return bytes;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> pack_stored_zip(const ZipEntries& entries) {
    zip_error_t error;
    zip_error_init(&error);
    SourceHandle output(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!output) {
        return std::unexpected(error_text(&error));
    }
    zip_t* archive = zip_open_from_source(output.get(), ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        return std::unexpected(error_text(&error));
    }
    zip_error_fini(&error);
    // The archive takes the source over; keep it for reading the result back.
    zip_source_keep(output.get());
    for (const auto& [name, bytes] : entries) {
        if (auto added = add_entry(archive, name, bytes); !added) {
            zip_discard(archive);
            return std::unexpected(std::move(added.error()));
        }
    }
    if (zip_close(archive) != 0) {
        // A failed zip_close leaves the archive allocated. Its error text is copied first because
        // zip_discard frees it.
        const std::string text = archive_error(archive);
        zip_discard(archive);
        return std::unexpected(text);
    }
    return read_source(output.get());
}

}  // namespace kelvanor::analysis
