/*
 * Reads and writes the SDP text exchanged when a data-channel connection is set up. Writing is
 * plain formatting: the offer's fields go out in a fixed order, and each candidate is formatted by
 * the same function that callers can use alone. Reading goes line by line, splits attributes at
 * their first colon, collects what it knows into one answer and checks completeness only after the
 * last line, since attributes may come in any order. The parsing helpers return views into the
 * caller's text, so whatever outlives the call is copied into strings. Failures come back as error
 * texts, never as a partly filled result.
 */
#include "live_telemetry/transport/webrtc/session_description.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

namespace kelvanor::desk::live::webrtc {
namespace {

// Runs of blanks count as one separator, so no word is ever empty; blank text gives an empty list.
// The words point into `text` and are valid only as long as its storage.
std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) {
            break;
        }
        // With no blank after the last word the search gives npos, which min turns into the text's
        // end so that the loop stops.
        const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
        words.push_back(text.substr(start, end - start));
        at = end;
    }
    return words;
}

// Succeeds only if the whole text is one number that fits `Number`: "5000x", an empty text and
// 70000 for a 16-bit port all fail.
template <typename Number>
bool read_number(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

std::string lower(std::string_view text) {
    std::string out(text);
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 can have.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string upper(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

// Accepts both CRLF and bare LF endings and drops empty lines, so "v=0\r\n\r\ns=-" gives "v=0" and
// "s=-". The views point into `sdp`, which must outlive them.
std::vector<std::string_view> sdp_lines(const std::string& sdp) {
    std::vector<std::string_view> lines;
    std::string_view rest(sdp);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        // Without a newline this was the last line, and emptying `rest` ends the loop; adding 1 to
        // npos would wrap to 0 and read the same line forever.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    return lines;
}

}  // namespace

// Takes the value with or without "a=" and "candidate:", so what write_candidate returns can be
// read back.
std::expected<IceCandidateLine, std::string> read_candidate(std::string_view value) {
    if (value.starts_with("a=")) {
        value.remove_prefix(2);
    }
    if (value.starts_with("candidate:")) {
        value.remove_prefix(10);
    }
    const auto words = split_words(value);
    // The fixed part is eight words, with "typ" at index 6 and the type at 7. Anything from index
    // 8 on, such as "raddr" and its value, is left unread.
    if (words.size() < 8 || words[6] != "typ") {
        return std::unexpected("unreadable ICE candidate");
    }
    IceCandidateLine candidate;
    candidate.foundation = std::string(words[0]);
    candidate.transport = lower(words[2]);
    candidate.address = std::string(words[4]);
    candidate.type = lower(words[7]);
    if (!read_number(words[1], candidate.component) || !read_number(words[3], candidate.priority) ||
        !read_number(words[5], candidate.port)) {
        return std::unexpected("unreadable ICE candidate");
    }
    return candidate;
}

std::string write_candidate(const IceCandidateLine& c) {
    std::ostringstream out;
    out << "candidate:" << c.foundation << ' ' << c.component << ' ' << c.transport << ' '
        << c.priority << ' ' << c.address << ' ' << c.port << " typ " << c.type;
    return out.str();
}

// Every line ends in CRLF. "actpass" leaves the DTLS role to the remote side, whose choice
// read_answer then turns into the local role.
std::string write_offer(const LocalOffer& offer, std::uint64_t session_id) {
    std::ostringstream out;
    out << "v=0\r\n"
        << "o=- " << session_id << " 2 IN IP4 127.0.0.1\r\n"
        << "s=-\r\n"
        << "t=0 0\r\n"
        << "a=group:BUNDLE 0\r\n"
        << "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
        << "c=IN IP4 0.0.0.0\r\n"
        << "a=ice-ufrag:" << offer.ice_ufrag << "\r\n"
        << "a=ice-pwd:" << offer.ice_pwd << "\r\n"
        << "a=fingerprint:" << offer.fingerprint << "\r\n"
        << "a=setup:actpass\r\n"
        << "a=mid:0\r\n"
        << "a=sctp-port:" << offer.sctp_port << "\r\n"
        << "a=max-message-size:262144\r\n";
    for (const auto& candidate : offer.candidates) {
        // write_candidate begins at "candidate:", so the attribute prefix is added here.
        out << "a=" << write_candidate(candidate) << "\r\n";
    }
    if (!offer.candidates.empty()) {
        out << "a=end-of-candidates\r\n";
    }
    return out.str();
}

// Unknown attributes and line types are passed over, but a line without '=' as its second
// character refuses the whole text. An empty text fails too, because no version line was seen.
std::expected<RemoteAnswer, std::string> read_answer(const std::string& sdp) {
    RemoteAnswer answer;
    bool version = false;
    int application_sections = 0;
    bool in_application = false;
    std::string setup;
    for (std::string_view line : sdp_lines(sdp)) {
        if (line.size() < 2 || line[1] != '=') {
            return std::unexpected("malformed SDP line");
        }
        if (line.starts_with("v=")) {
            version = line == "v=0";
            continue;
        }
        if (line.starts_with("m=")) {
            const auto words = split_words(line.substr(2));
            // For "m=application 9 UDP/DTLS/SCTP webrtc-datachannel" the words are the media, the
            // port and the protocol. Port 0 is how SDP marks a rejected section, so such a section
            // isn't counted and its port and candidates are ignored.
            in_application = !words.empty() && words[0] == "application" && words.size() >= 3 &&
                             words[2].find("SCTP") != std::string_view::npos && words[1] != "0";
            application_sections += in_application;
            continue;
        }
        if (!line.starts_with("a=")) {
            continue;
        }
        const std::string_view attribute = line.substr(2);
        const std::size_t colon = attribute.find(':');
        // Only the first colon splits: "fingerprint:sha-256 AB:CD" gives the value "sha-256 AB:CD"
        // with its own colons intact. An attribute without a colon is all name, with an empty
        // value.
        const std::string_view name = attribute.substr(0, colon);
        const std::string_view value =
            colon == std::string_view::npos ? std::string_view{} : attribute.substr(colon + 1);
        // Session-level ICE and DTLS attributes apply to the section as well.
        if (name == "ice-ufrag") {
            answer.ice_ufrag = std::string(value);
        } else if (name == "ice-pwd") {
            answer.ice_pwd = std::string(value);
        } else if (name == "fingerprint") {
            const auto words = split_words(value);
            if (words.size() != 2) {
                return std::unexpected("malformed fingerprint");
            }
            answer.fingerprint_algorithm = lower(words[0]);
            // "SHA-256 ab:cd" is stored as "sha-256" and "AB:CD", the case RemoteAnswer promises
            // to its readers.
            answer.fingerprint = upper(words[1]);
        } else if (name == "setup") {
            setup = std::string(value);
        } else if (name == "sctp-port" && in_application) {
            // An answer without this attribute keeps the default port of RemoteAnswer.
            if (!read_number(value, answer.sctp_port)) {
                return std::unexpected("malformed SCTP port");
            }
        } else if (name == "candidate" && in_application) {
            auto candidate = read_candidate(value);
            if (!candidate) {
                return std::unexpected(candidate.error());
            }
            answer.candidates.push_back(*candidate);
        }
    }
    if (!version || application_sections != 1) {
        return std::unexpected("not an answer with one data channel section");
    }
    if (answer.ice_ufrag.empty() || answer.ice_pwd.empty() || answer.fingerprint.empty()) {
        return std::unexpected("the answer lacks its ICE credentials or DTLS fingerprint");
    }
    // The remote side names its own role and the local one is the opposite: "active" means it
    // starts the handshake, so this side is the server. "actpass" or a missing attribute settles
    // nothing and is refused.
    if (setup == "active") {
        answer.local_role = DtlsRole::server;
    } else if (setup == "passive") {
        answer.local_role = DtlsRole::client;
    } else {
        return std::unexpected("the answer names no DTLS role");
    }
    return answer;
}

}  // namespace kelvanor::desk::live::webrtc
