/*
 * Describes a file for upload by reading it once from start to end: the result holds a fresh UUID,
 * the name, content type, size and SHA-256 in hex, or else an error text. Progress is reported
 * along the way within the share of the whole that the caller assigns, and the cancel flag is
 * checked before each read.
 */
#include "kelvanor-desk/orsolt_cloud/upload_file_description.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"
#include "kelvanor-desk/orsolt_cloud/random_uuid.hpp"
#include "telemetry-lib/util/utf8.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

namespace kelvanor::desk {
namespace {

// Reads go in pieces of 1 MiB, so a large file is never held whole and a cancel waits for one
// piece at most.
constexpr std::size_t read_buffer_size = std::size_t{1} << 20;

std::string io_failure(int code) {
    return io_error_text(std::error_code(code, std::generic_category()));
}

// The high half of each byte comes first: 0x4f gives "4f".
std::string hex_of(const unsigned char* bytes, unsigned length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// Sends at most one report per 50 ms, except that the first, a last one and one where done equals
// total always pass.
void ByteProgressReporter::report(std::uint64_t done, std::uint64_t total, bool last) {
    const auto now = std::chrono::steady_clock::now();
    if (!last && done != total && last_report_ &&
        now - *last_report_ < std::chrono::milliseconds(50)) {
        return;
    }
    last_report_ = now;
    // Progress is in thousandths, mapped into start to end: with 200 to 600 and a quarter done,
    // the value is 200 + 400 / 4 = 300. An end below the start is raised to it, so the difference
    // cannot go negative. A total of 0 skips the division and reports the start.
    const std::uint16_t lo = std::min<std::uint16_t>(start_, 1000);
    std::uint16_t value = lo;
    if (total != 0) {
        const std::uint16_t hi = std::max<std::uint16_t>(lo, std::min<std::uint16_t>(end_, 1000));
        __extension__ using Wide = unsigned __int128;  // the product must not overflow
        value = static_cast<std::uint16_t>(lo + static_cast<Wide>(hi - lo) * std::min(done, total) /
                                                    total);
    }
    if (send_) {
        send_({done, total, label_, value});
    }
}

// Goes by the last extension alone, ignoring ASCII case: "RUN.VBO" is matched as vbo. A name whose
// only dot leads it, such as ".vbo", has no extension and gets the general type.
std::string upload_content_type(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return "application/octet-stream";
    }
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    static const std::pair<const char*, const char*> types[] = {
        {"kln", "application/vnd.orsolt.kln"},     {"xkln", "application/vnd.orsolt.xkln"},
        {"ktrck", "application/vnd.orsolt.ktrck"}, {"ibt", "application/vnd.iracing.ibt"},
        {"vbo", "application/vnd.vbox.vbo"},       {"mp4", "video/mp4"},
    };
    for (const auto& [known, type] : types) {
        if (extension == known) {
            return type;
        }
    }
    return "application/octet-stream";
}

std::expected<FileDescriptor, std::string> describe_upload_file(
    const std::string& label, const std::filesystem::path& path, const CancelFlag& cancel,
    std::uint16_t start, std::uint16_t end, std::function<void(ByteProgress)> send) {
    ByteProgressReporter reporter(label, std::move(send), start, end);
    // A null flag means that the caller offers no way to cancel.
    const auto cancelled = [&] { return cancel && cancel->load(); };
    if (cancelled()) {
        return std::unexpected(std::string(upload_cancelled_message));
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return std::unexpected(io_failure(errno));
    }
    std::error_code error;
    const std::uint64_t total = std::filesystem::file_size(path, error);
    if (error) {
        return std::unexpected(io_error_text(error));
    }
    reporter.report(0, total);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(),
                                                                   &EVP_MD_CTX_free);
    EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr);
    std::vector<unsigned char> buffer(read_buffer_size);
    std::uint64_t done = 0;
    for (;;) {
        if (cancelled()) {
            return std::unexpected(std::string(upload_cancelled_message));
        }
        const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), file.get());
        // fread returns 0 both at the end and on failure; ferror tells them apart, so a broken
        // read is not taken for a complete file.
        if (read == 0) {
            if (std::ferror(file.get())) {
                return std::unexpected(io_failure(errno));
            }
            break;
        }
        // Only the bytes just read are hashed, as the last piece seldom fills the buffer.
        EVP_DigestUpdate(digest.get(), buffer.data(), read);
        done += read;
        reporter.report(done, total);
    }
    const std::string name = path.filename().string();
    if (name.empty() || !telemetry::utf8::is_valid(name)) {
        return std::unexpected(std::string("The selected file name is not valid Unicode."));
    }
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    // Sets length to 32 for SHA-256, which gives 64 hex digits.
    EVP_DigestFinal_ex(digest.get(), bytes, &length);
    return FileDescriptor{random_uuid_v4(), name, upload_content_type(path), total,
                          hex_of(bytes, length)};
}

}  // namespace kelvanor::desk
