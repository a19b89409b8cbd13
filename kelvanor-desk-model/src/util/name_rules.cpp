/*
 * Replaces characters that file names may not hold with underscores, after making the text valid
 * UTF-8. Scanning by bytes works because the bytes of longer characters are all 0x80 or above and
 * cannot match an ASCII one.
 */
#include "kelvanor-desk-model/util/name_rules.hpp"

#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::desk {
namespace {

constexpr std::string_view forbidden_in_file_names = "<>:\"/\\|?*";

}  // namespace

std::string file_name_chars(std::string_view display_name) {
    const std::string valid = telemetry::utf8::to_valid_lossy(display_name);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t at = 0; at < valid.size(); ++at) {
        const auto byte = static_cast<unsigned char>(valid[at]);
        // U+0080 to U+009F are C2 80 to C2 9F and become one underscore; C2 A0, the no-break
        // space, passes.
        const bool c1_control = byte == 0xC2 && at + 1 < valid.size() &&
                                static_cast<unsigned char>(valid[at + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F ||
            forbidden_in_file_names.find(valid[at]) != std::string_view::npos) {
            out += '_';
        } else if (c1_control) {
            out += '_';
            ++at;  // the control's second byte
        } else {
            out += valid[at];
        }
    }
    return out;
}

}  // namespace kelvanor::desk
