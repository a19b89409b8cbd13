#include "kelvanor-platform/file_associations.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace kelvanor::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view url_scheme_type = "x-scheme-handler/kelvanor";

std::expected<void, OsError> write_whole(const fs::path& path, const std::string& text) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) {
        return std::unexpected(os_error(error.value()));
    }
    const fs::path temporary = path.string() + ".kelvanor-tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            return std::unexpected(os_error_text("Cannot write " + temporary.string()));
        }
    }
    fs::rename(temporary, path, error);
    if (error) {
        fs::remove(temporary, error);
        return std::unexpected(os_error(error.value()));
    }
    return {};
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Desktop entries quote arguments with double quotes and escape `"`, `` ` ``,
// `$` and `\` inside them.
std::string quoted_exec(const fs::path& executable) {
    std::string quoted = "\"";
    for (char c : executable.string()) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

std::string mime_package() {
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

std::string desktop_entry(const fs::path& executable) {
    std::string types;
    for (const FileAssociation& row : file_association_table()) {
        types += association_mime_type(row.extension) + ";";
    }
    types += std::string(url_scheme_type) + ";";
    // %u is a file or a kelvanor:// link; the program tells them apart.
    return "[Desktop Entry]\nType=Application\nName=Kelvanor\nExec=" + quoted_exec(executable) +
           " %u\nMimeType=" + types + "\nTerminal=false\nCategories=Utility;\n";
}

// The lines of [Default Applications] other than ours for the types we own,
// then ours where nobody else claims the type.
std::string merged_defaults(const std::string& existing, bool add_ours) {
    std::istringstream in(existing);
    std::string line;
    std::string out;
    std::string section;
    std::vector<std::string> claimed_elsewhere;
    bool wrote_ours = false;
    auto our_lines = [&] {
        std::string lines;
        for (const FileAssociation& row : file_association_table()) {
            const std::string type = association_mime_type(row.extension);
            const bool taken = std::find(claimed_elsewhere.begin(), claimed_elsewhere.end(),
                                         type) != claimed_elsewhere.end();
            if (row.claims_default && !taken) {
                lines += type + "=" + std::string(desktop_entry_name) + "\n";
            }
        }
        if (std::find(claimed_elsewhere.begin(), claimed_elsewhere.end(),
                      std::string(url_scheme_type)) == claimed_elsewhere.end()) {
            lines += std::string(url_scheme_type) + "=" + std::string(desktop_entry_name) + "\n";
        }
        return lines;
    };
    std::vector<std::string> kept;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[') {
            section = line;
        } else if (section == "[Default Applications]" && line.find('=') != std::string::npos) {
            const std::string type = line.substr(0, line.find('='));
            const std::string value = line.substr(line.find('=') + 1);
            if (value == desktop_entry_name) {
                continue;  // ours: written again below, or removed
            }
            claimed_elsewhere.push_back(type);
        }
        kept.push_back(line);
    }
    for (const std::string& k : kept) {
        out += k + "\n";
        if (add_ours && k == "[Default Applications]" && !wrote_ours) {
            out += our_lines();
            wrote_ours = true;
        }
    }
    if (add_ours && !wrote_ours) {
        out += "[Default Applications]\n" + our_lines();
    }
    return out;
}

}  // namespace

std::vector<FileAssociation> file_association_table() {
    return {
        {"kln", "Kelvanor Telemetry File", true},
        {"xkln", "Kelvanor Telemetry and Video File", true},
        {"akln", "Kelvanor Append Telemetry File", true},
        {"ibt", "iRacing Telemetry File", false},
        {"duckdb", "Le Mans Ultimate Telemetry File", false},
        {"vbo", "VBOX Telemetry File", false},
        {"ktrck", "Kelvanor Track File", true},
        {"klo", "Kelvanor Layout File", true},
        {"kpg", "Kelvanor Page File", true},
        {"kws", "Kelvanor Workspace File", true},
    };
}

std::string association_mime_type(std::string_view extension) {
    return "application/x-kelvanor-" + std::string(extension);
}

std::expected<void, OsError> register_file_associations(const fs::path& executable,
                                                        const fs::path& data_home) {
    if (std::getenv("KELVANOR_SKIP_FILE_ASSOCIATIONS") != nullptr) {
        return {};
    }
    if (auto written = write_whole(data_home / "mime/packages/kelvanor.xml", mime_package());
        !written) {
        return written;
    }
    const fs::path applications = data_home / "applications";
    if (auto written = write_whole(applications / desktop_entry_name, desktop_entry(executable));
        !written) {
        return written;
    }
    const fs::path defaults = applications / "mimeapps.list";
    return write_whole(defaults, merged_defaults(read_all(defaults), true));
}

std::expected<void, OsError> unregister_file_associations(const fs::path& data_home) {
    std::error_code error;
    fs::remove(data_home / "mime/packages/kelvanor.xml", error);
    fs::remove(data_home / "applications" / desktop_entry_name, error);
    const fs::path defaults = data_home / "applications/mimeapps.list";
    if (!fs::exists(defaults, error)) {
        return {};
    }
    return write_whole(defaults, merged_defaults(read_all(defaults), false));
}

}  // namespace kelvanor::platform
