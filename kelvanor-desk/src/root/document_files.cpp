#include "kelvanor-desk/root/document_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kelvanor-application/records/pages/persisted_page_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/root/page_identities.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::desk::root {

const application::RecordSpec<PersistedLayout>& PersistedLayout::spec() {
    namespace kinds = application::kinds;
    static const auto spec = application::declare_record<PersistedLayout>(
        // A key of a later version, or of a hand edit, is passed over: refusing it would open
        // the workspace or layout file without its pages.
        {.name = "PersistedLayout",
         .identity = "kelvanor_desk::root::PersistedLayout",
         .unknown_keys = application::UnknownKeys::skip},
        {application::field<&PersistedLayout::pages, kinds::List<kinds::AnyValue>>(
             "pages", {.description = "the pages, in order"}),
         application::field<&PersistedLayout::active_page, kinds::Usize>(
             "active_page", {.description = "index of the active page in pages"})});
    return spec;
}

namespace {

std::string system_text(int code) {
    return std::strerror(code);
}

// Reads the whole file; a failure of any read is reported, so that a folder or
// a device that cannot be read gives its own error instead of empty text.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(system_text(errno));
    }
    std::string bytes;
    char buffer[65'536];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            bytes.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            const int code = errno;
            ::close(fd);
            return std::unexpected(system_text(code));
        }
    }
    ::close(fd);
    return bytes;
}

// A page of a file is taken only when it reads as a page: one that does not would otherwise
// open as an empty page and its content be lost at the next save.
// A page's fault told where in the text it arose, as the typed reader of the whole text meets
// it: " at line … column …" after the reader's message.
template <class Pages>
std::string positioned_fault(std::string message, const std::string& text) {
    application::TextCursor cursor(text);
    typename Pages::Value pages{};
    if (application::read_kind_text<Pages>(cursor, pages, {}, 1))
        return message;
    if (const auto& fault = cursor.fault())
        return std::string(fault->message) + application::text_position_suffix(text, fault->at);
    return message + application::text_position_suffix(text, cursor.position());
}

std::expected<void, std::string> read_page_record(const Json& page) {
    using PageRecord = application::Record<application::records::pages::PersistedTelemetryPage>;
    auto read = application::read_value<PageRecord>(Json(page));
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return {};
}

}  // namespace

std::expected<std::string, std::string> read_utf8_file(const std::filesystem::path& path) {
    auto text = read_whole_file(path);
    if (text && !telemetry::utf8::is_valid(*text)) {
        return std::unexpected(std::string("stream did not contain valid UTF-8"));
    }
    return text;
}

std::expected<std::vector<Json>, std::string> read_page_file(const std::filesystem::path& path) {
    auto text = read_utf8_file(path);
    if (!text) {
        return std::unexpected("Failed to read page: " + text.error());
    }
    using PageList = application::kinds::List<application::kinds::AnyValue>;
    auto pages = application::read_text_value<PageList>(*text);
    if (!pages) {
        return std::unexpected("Failed to deserialize page: " + pages.error());
    }
    for (Json& page : *pages) {
        if (auto read = read_page_record(page); !read) {
            using PageRecords = application::kinds::List<
                application::Record<application::records::pages::PersistedTelemetryPage>>;
            return std::unexpected("Failed to deserialize page: " +
                                   positioned_fault<PageRecords>(std::move(read.error()), *text));
        }
        page = with_fresh_identities(std::move(page));
    }
    return std::move(*pages);
}

// Every page of a layout file must read as a page: the file replaces all the open pages, so a
// damaged one refuses the whole file rather than taking the place of a page as an empty one.
std::expected<PersistedLayout, std::string> parse_layout(const std::string& text) {
    auto layout = application::read_text_value<application::Record<PersistedLayout>>(text);
    if (!layout) {
        return layout;
    }
    for (const Json& page : layout->pages) {
        if (auto read = read_page_record(page); !read) {
            using Layout = application::Record<application::records::pages::WorkspaceLayout>;
            return std::unexpected(positioned_fault<Layout>(std::move(read.error()), text));
        }
    }
    return layout;
}

}  // namespace kelvanor::desk::root
