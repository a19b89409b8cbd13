#include "desktop_entries.hpp"

#include <sstream>

#include "kelvanor-platform/file_associations.hpp"

namespace kelvanor::platform {
namespace {

// Characters that make the desktop entry rules require a quoted argument.
constexpr std::string_view reserved_characters = " \t\"'\\><~|&;$*?#()`";
// Inside quotes these take a backslash.
constexpr std::string_view quoted_escapes = "\"`$\\";

std::string entry_header(std::string_view comment) {
    return "[Desktop Entry]\nType=Application\nName=Kelvanor\nComment=" + std::string(comment) +
           "\nIcon=kelvanor\nTerminal=false\n";
}

}  // namespace

std::expected<std::string, OsError> exec_program_word(const std::filesystem::path& executable) {
    const std::string path = executable.string();
    for (const unsigned char c : path) {
        if (c < 0x20 || c == 0x7f) {
            return std::unexpected(
                os_error_text("A desktop entry cannot start a program whose path holds a control "
                              "character: " +
                              path));
        }
    }
    std::string word;
    if (path.find_first_of(reserved_characters) == std::string::npos) {
        word = path;
    } else {
        word = "\"";
        for (const char c : path) {
            if (quoted_escapes.find(c) != std::string_view::npos) {
                word += '\\';
            }
            word += c;
        }
        word += '"';
    }
    std::string escaped;
    for (const char c : word) {
        if (c == '%') {
            escaped += "%%";  // a single one would start a field code
        } else if (c == '\\') {
            escaped += "\\\\";  // the value's own escape comes before the Exec quoting
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string mime_package_text() {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const FileAssociation& row : file_association_table()) {
        xml += "  <mime-type type=\"" + association_mime_type(row.extension) + "\">\n";
        xml += "    <comment>" + std::string(row.description) + "</comment>\n";
        xml += "    <glob pattern=\"*." + std::string(row.extension) + "\"/>\n";
        xml += "  </mime-type>\n";
    }
    return xml + "</mime-info>\n";
}

std::string files_entry_text(const std::string& exec_program) {
    // The foreign formats are offered through mimeapps.list instead: a type listed here makes
    // the program that type's default wherever it is the only one listing it.
    std::string types;
    for (const FileAssociation& row : file_association_table()) {
        if (row.claims_default) {
            types += association_mime_type(row.extension) + ";";
        }
    }
    return entry_header("Analyse motorsport telemetry") + "Exec=" + exec_program +
           " %F\nMimeType=" + types +
           "\nCategories=Utility;\nStartupWMClass=" + std::string(desktop_window_identifier) + "\n";
}

std::string link_entry_text(const std::string& exec_program) {
    return entry_header("Open Kelvanor links") + "Exec=" + exec_program +
           " --open-url %u\nMimeType=" + std::string(url_scheme_mime_type) + ";\nNoDisplay=true\n";
}

std::string exec_line_of(const std::string& entry_text) {
    std::istringstream lines(entry_text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("Exec=")) {
            return line;
        }
    }
    return {};
}

}  // namespace kelvanor::platform
