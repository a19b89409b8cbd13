/*
 * Splits a program's text output into trimmed, non-empty lines, keeping their order and any
 * duplicates.
 */
#include "kelvanor-desk/bridge/desktop_app_packages.hpp"

#include <QString>

namespace kelvanor::desk {
namespace {

std::string trimmed(std::string_view line) {
    // QString::trimmed removes Unicode whitespace, not only ASCII blanks.
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()))
        .trimmed()
        .toStdString();
}

}  // namespace

std::vector<std::string> package_lines(std::string_view output) {
    std::vector<std::string> names;
    while (!output.empty()) {
        const auto end = output.find('\n');
        std::string_view line = output.substr(0, end);
        // A last line without a newline is still read, and the emptied view then ends the loop.
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // Blank lines are dropped after trimming: " a \r\n\nb" gives "a" and "b".
        if (std::string name = trimmed(line); !name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

}  // namespace kelvanor::desk
