/*
 * Turns a launch request into JSON bytes and back, builds one from links the system hands over,
 * and makes its relative paths absolute. Encoding picks a bare array when there are only files and
 * an object otherwise; decoding tries the object first and then the array, so the two sides must
 * change together. JSON text has to be UTF-8: a path that is not is reported in `left_out` instead
 * of being altered, while a URL is repaired. No state outlives a call except the record
 * declaration, which is built once.
 */
#include "kelvanor-desk/launch_request/launch_request.hpp"

#include <algorithm>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"
#include "telemetry-lib/util/log.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::json::Json;

constexpr std::string_view log_target = "kelvanor_desk::launch_request";

// Writes the paths as one JSON array. A path with invalid UTF-8 is moved to `left_out`, because a
// repaired path would name a different file.
void append_paths(std::string& out, std::span<const std::filesystem::path> paths,
                  EncodedLaunchRequest& encoded) {
    out += '[';
    // Tracks whether an element was written, which the position in `paths` cannot tell: when the
    // first path is left out and the second is "/a", the result must be ["/a"] without a leading
    // comma.
    bool first = true;
    for (const auto& path : paths) {
        const std::string& text = path.native();
        if (!telemetry::utf8::is_valid(text)) {
            encoded.left_out.push_back(path);
            continue;
        }
        if (!first) {
            out += ',';
        }
        first = false;
        telemetry::json::append_json_string(out, text);
    }
    out += ']';
}

// The full form as the record reader sees it: every key optional, by name or by position
// (files, urls, track), unknown keys skipped.
struct FullForm {
    std::vector<std::string> files{};
    std::vector<std::string> urls{};
    std::optional<std::string> track{};
    static const application::RecordSpec<FullForm>& spec() {
        namespace kinds = application::kinds;
        // Built on the first call and then shared; the language makes the initialisation of a
        // local static happen once even when threads race for it.
        static const auto spec = application::declare_record<FullForm>(
            {.name = "LaunchRequest",
             .identity = "kelvanor_desk::launch_request::LaunchRequest",
             .unknown_keys = application::UnknownKeys::skip},
            {application::field<&FullForm::files, kinds::List<kinds::Text>>("files",
                                                                            {.defaulted = true}),
             application::field<&FullForm::urls, kinds::List<kinds::Text>>("urls",
                                                                           {.defaulted = true}),
             application::field<&FullForm::track, kinds::Optional<kinds::Text>>(
                 "track", {.defaulted = true})});
        return spec;
    }
};

// Takes the texts by value so that each string can be moved into its path; callers give up their
// list.
std::vector<std::filesystem::path> as_paths(std::vector<std::string> texts) {
    return {std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end())};
}

// The full form is an object only: the record reader's positional form is not a launch's.
bool opens_an_object(std::string_view bytes) {
    // These four characters are the whitespace JSON allows. Empty or blank input gives npos, which
    // must be tested before it is used as an index.
    const auto first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && bytes[first] == '{';
}

std::expected<LaunchRequest, std::string> decode_full_form(std::string_view bytes) {
    if (!opens_an_object(bytes)) {
        return std::unexpected(std::string("a launch request object was expected"));
    }
    auto form = application::read_text_value<application::Record<FullForm>>(bytes);
    if (!form) {
        return std::unexpected(std::move(form.error()));
    }
    LaunchRequest request{.files = as_paths(std::move(form->files)), .urls = std::move(form->urls)};
    // A missing track and a null one both leave the request without a track.
    if (form->track) {
        request.track = std::filesystem::path(std::move(*form->track));
    }
    return request;
}

// The compact form: a bare array of file paths, read as any list of texts is,
// so that a document neither form reads is refused with the list reader's error.
std::expected<LaunchRequest, std::string> decode_compact_form(std::string_view bytes) {
    auto files =
        application::read_text_value<application::kinds::List<application::kinds::Text>>(bytes);
    if (!files) {
        return std::unexpected(std::move(files.error()));
    }
    return LaunchRequest{.files = as_paths(std::move(*files))};
}

// ---- links from the system ----

std::string lower_case(std::string_view text) {
    // Folds only ASCII letters and ignores the locale, so the bytes of a multi-byte UTF-8
    // character stay as they are.
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

// The scheme of an absolute URL, or nothing when the text is no URL.
std::optional<std::string> url_scheme(std::string_view link) {
    const auto colon = link.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!is_alpha(link.front())) {
        return std::nullopt;
    }
    for (const char c : link.substr(0, colon)) {
        const bool allowed =
            is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!allowed) {
            return std::nullopt;
        }
    }
    return lower_case(link.substr(0, colon));
}

// Gives 0 to 15, or -1 for a character that is no hex digit, so that callers can test for a value
// below zero.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decodes once, from left to right: "%2541" becomes "%41", not "A". A broken escape refuses the
// whole text instead of being copied as it stands.
std::optional<std::string> percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text. "%4" has size 2, so 0 + 2 >= 2 refuses it; "%41"
        // has size 3 and goes on to 4 * 16 + 1 = 65, the letter A.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hex_value(text[i + 1]);
        const int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        // Together with the loop's own step this passes the whole three-character escape.
        i += 2;
    }
    return out;
}

// The local path of a file URL; nothing for another host or a path that cannot exist here.
std::optional<std::filesystem::path> file_url_path(std::string_view link) {
    std::string_view rest = link.substr(link.find(':') + 1);
    // The query and fragment are cut off before decoding, so an escaped "%23" or "%3F" remains
    // part of the file name. Without either mark the search gives npos and the whole text is kept.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        const std::string host = lower_case(rest.substr(0, slash));
        if (!host.empty() && host != "localhost") {
            return std::nullopt;  // a file on another machine has no path on this platform
        }
        if (slash == std::string_view::npos) {
            return std::nullopt;
        }
        rest = rest.substr(slash);
    }
    // Accepts the form without a host, "file:/a", and refuses a relative one such as "file:a".
    if (!rest.starts_with('/')) {
        return std::nullopt;
    }
    auto decoded = percent_decoded(rest);
    // "%00" decodes to a zero byte, at which system calls would end the path, so "/a%00b" would
    // open "/a".
    if (!decoded || decoded->find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return std::filesystem::path(*decoded);
}

}  // namespace

// Without URLs and a track the compact array is written, "[]" for an empty request. Otherwise all
// three keys appear, as in {"files":["/a"],"urls":["kelvanor:x"],"track":null}.
EncodedLaunchRequest encode_launch_request(const LaunchRequest& request) {
    EncodedLaunchRequest encoded;
    std::string& out = encoded.bytes;
    if (request.urls.empty() && !request.track) {
        append_paths(out, request.files, encoded);
        return encoded;
    }
    out += "{\"files\":";
    append_paths(out, request.files, encoded);
    out += ",\"urls\":[";
    for (std::size_t i = 0; i < request.urls.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        telemetry::json::append_json_string(out, telemetry::utf8::to_valid_lossy(request.urls[i]));
    }
    out += "],\"track\":";
    if (request.track && telemetry::utf8::is_valid(request.track->native())) {
        telemetry::json::append_json_string(out, request.track->native());
    } else {
        // A track that cannot be written is reported like a file, and the key still gets a null so
        // that the object stays complete.
        if (request.track) {
            encoded.left_out.push_back(*request.track);
        }
        out += "null";
    }
    out += '}';
    return encoded;
}

// Any failure of the full form leads to the compact one, so the first error is dropped. Input such
// as ["/a"] is turned away by the check for an opening brace and then read as a list.
std::expected<LaunchRequest, std::string> decode_launch_request(std::string_view bytes) {
    if (auto full = decode_full_form(bytes)) {
        return full;
    }
    return decode_compact_form(bytes);
}

LaunchRequest launch_request_from_links(std::span<const std::string> links) {
    LaunchRequest request;
    auto log = telemetry::module_logger(log_target);
    for (const std::string& link : links) {
        // An empty scheme equals neither name below, so text that is no URL ends in the warning as
        // well.
        const auto scheme = url_scheme(link);
        if (scheme == "file") {
            if (auto path = file_url_path(link)) {
                request.files.push_back(std::move(*path));
            }
        } else if (scheme == "kelvanor") {
            // The link is kept exactly as it came; only the copy of its scheme was lowered for the
            // comparison.
            request.urls.push_back(link);
        } else {
            log->warn("Ignoring an unsupported link from the system: {}",
                      telemetry::utf8::to_valid_lossy(link));
        }
    }
    return request;
}

// One matching file is enough, and no files give false. Letter case is ignored, so "A.KWS" counts.
// A file named just ".kws" does not, since the standard library takes a leading dot as part of the
// stem and reports no extension.
bool launch_opens_workspace(const LaunchRequest& request) {
    return std::any_of(request.files.begin(), request.files.end(), [](const auto& file) {
        std::string extension = file.extension().string();
        if (extension.size() != 4)
            return false;
        std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        });
        return extension == ".kws";
    });
}

namespace {

// Empty paths, "-" and absolute paths pass through unchanged.
std::filesystem::path in_folder(std::filesystem::path path, const std::filesystem::path& folder) {
    if (path.empty() || path == "-" || path.is_absolute())
        return path;
    // Normalising works on the text alone: "../a.kws" in "/home/u" becomes "/home/a.kws". The file
    // need not exist, and symbolic links are not followed.
    return (folder / path).lexically_normal();
}

}  // namespace

// A relative path depends on the working directory of whoever opens it. Given an absolute folder,
// the files and the track no longer do; URLs are left alone.
LaunchRequest with_absolute_paths(LaunchRequest request, const std::filesystem::path& folder) {
    for (std::filesystem::path& file : request.files)
        file = in_folder(std::move(file), folder);
    if (request.track)
        request.track = in_folder(std::move(*request.track), folder);
    return request;
}

}  // namespace kelvanor::desk
