#include "kelvanor-application/assistants/desktop_package.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "kelvanor-application/assistants/skill_files.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::application {
namespace {

namespace fs = std::filesystem;

constexpr zip_uint16_t dos_time_midnight = 0x0000;
constexpr zip_uint16_t dos_date_1980_01_01 = 0x0021;
constexpr zip_uint32_t regular_file = 0100644u;
constexpr zip_uint32_t program_file = 0100755u;
constexpr std::string_view server_entry = "server/kelvanor-mcp.exe";

constexpr std::string_view readme =
    "# Kelvanor for Claude Desktop\n"
    "\n"
    "In Claude, open Settings > Extensions > Advanced settings > Install Extension and select "
    "kelvanor.mcpb.\n"
    "\n"
    "In Kelvanor, enable Allow assistant access in Settings > AI assistants. Start a new Claude "
    "conversation and try: List my math channels.\n"
    "\n"
    "To update, choose Repair or update in Kelvanor's AI assistants tab and confirm the install "
    "in Claude. To remove the extension, use Claude's Settings > Extensions.\n";

struct Entry {
    std::string name;
    std::string bytes;
    zip_uint32_t mode = regular_file;
};

ApplicationError package_error(std::string_view text) {
    return ApplicationError::make(ErrorCode::unavailable,
                                  "Cannot prepare Claude Desktop package: " + std::string(text));
}

ApplicationError os_error(int code) {
    return package_error(std::strerror(code));
}

// Closes the descriptor it holds when it goes.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int opened) : fd(opened) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

std::expected<std::uint64_t, ApplicationError> size_of(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return std::unexpected(os_error(errno));
    }
    return static_cast<std::uint64_t>(status.st_size);
}

std::string manifest_text(const fs::path& application) {
    Json manifest = Json::object();
    manifest["manifest_version"] = "0.3";
    manifest["name"] = "kelvanor";
    manifest["display_name"] = "Kelvanor";
    manifest["version"] = std::string(program_version);
    manifest["author"] = Json{{"name", "Kelvanor"}};
    manifest["description"] = "Connect Claude to Kelvanor.";
    manifest["long_description"] =
        "Use Claude to inspect Kelvanor and create math channels and event scripts. Enable "
        "assistant access in Kelvanor before connecting.";
    Json config = Json::object();
    config["command"] = "${__dirname}/" + std::string(server_entry);
    config["args"] = Json::array({"--application", application.string()});
    Json server = Json::object();
    server["type"] = "binary";
    server["entry_point"] = std::string(server_entry);
    server["mcp_config"] = std::move(config);
    manifest["server"] = std::move(server);
    manifest["tools_generated"] = true;
    manifest["prompts_generated"] = true;
    manifest["compatibility"] = Json{{"platforms", Json::array({"win32"})}};
    manifest["keywords"] = Json::array({"telemetry", "motorsport", "math channels", "analysis"});
    return manifest.dump(2);
}

// The server program as it is now, read whole; it must keep the size it had when opened.
std::expected<std::string, ApplicationError> read_program(int fd, std::uint64_t size) {
    std::string bytes;
    bytes.resize(desktop_package_program_limit + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::unexpected(os_error(errno));
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    auto after = size_of(fd);
    if (!after) {
        return std::unexpected(std::move(after.error()));
    }
    if (filled != size || *after != size) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict,
            "The MCP executable changed during packaging. Finish the app update, then retry "
            "setup."));
    }
    return bytes;
}

std::vector<Entry> package_entries(std::string program, const fs::path& application) {
    std::vector<Entry> entries;
    entries.push_back({"manifest.json", manifest_text(application)});
    entries.push_back({std::string(server_entry), std::move(program), program_file});
    for (const SkillDocument& skill : skill_documents()) {
        entries.push_back(
            {"skills/" + std::string(skill.name) + "/SKILL.md", std::string(skill.text)});
    }
    for (const SkillDocument& skill : skill_documents()) {
        for (ReferenceFile& file : skill_reference_files(skill.name, application)) {
            entries.push_back({"skills/" + std::string(skill.name) + "/references/" + file.name,
                               std::move(file.bytes)});
        }
    }
    entries.push_back({"README.md", std::string(readme)});
    return entries;
}

std::string archive_error(zip_t* archive) {
    return zip_error_strerror(zip_get_error(archive));
}

std::expected<void, ApplicationError> add_entry(zip_t* archive, const Entry& entry) {
    zip_source_t* data = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    if (data == nullptr) {
        return std::unexpected(package_error(archive_error(archive)));
    }
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(data);
        return std::unexpected(package_error(archive_error(archive)));
    }
    const auto added = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, added, ZIP_CM_STORE, 0) != 0 ||
        zip_file_set_dostime(archive, added, dos_time_midnight, dos_date_1980_01_01, 0) != 0 ||
        zip_file_set_external_attributes(archive, added, 0, ZIP_OPSYS_UNIX, entry.mode << 16) !=
            0) {
        return std::unexpected(package_error(archive_error(archive)));
    }
    return {};
}

// Writes the archive into the temporary file, flushes it and gives it the package's name.
std::expected<void, ApplicationError> write_package(const std::vector<Entry>& entries,
                                                    const fs::path& temporary,
                                                    const fs::path& package) {
    int failure = 0;
    zip_t* archive = zip_open(temporary.c_str(), ZIP_CREATE | ZIP_EXCL, &failure);
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, failure);
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return std::unexpected(package_error(text));
    }
    for (const Entry& entry : entries) {
        if (auto added = add_entry(archive, entry); !added) {
            zip_discard(archive);
            return added;
        }
    }
    if (zip_close(archive) != 0) {
        const std::string text = archive_error(archive);
        zip_discard(archive);
        return std::unexpected(package_error(text));
    }
    const Descriptor written(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC));
    if (written.fd < 0 || ::fsync(written.fd) != 0) {
        return std::unexpected(os_error(errno));
    }
    if (::rename(temporary.c_str(), package.c_str()) != 0) {
        return std::unexpected(os_error(errno));
    }
    return {};
}

}  // namespace

std::expected<fs::path, ApplicationError> prepare_desktop_package(const fs::path& output_folder,
                                                                  const fs::path& mcp_program,
                                                                  const fs::path& application) {
    if (!mcp_program.is_absolute() || !application.is_absolute()) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments, "Desktop setup requires absolute executable paths."));
    }
    const Descriptor program(::open(mcp_program.c_str(), O_RDONLY | O_CLOEXEC));
    if (program.fd < 0) {
        return std::unexpected(os_error(errno));
    }
    auto size = size_of(program.fd);
    if (!size) {
        return std::unexpected(std::move(size.error()));
    }
    if (*size == 0 || *size > desktop_package_program_limit) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded,
            "The bundled MCP executable is empty or exceeds the 64 MiB package limit."));
    }
    std::error_code created;
    fs::create_directories(output_folder, created);
    if (created) {
        return std::unexpected(package_error(created.message()));
    }
    const fs::path package = output_folder / "kelvanor.mcpb";
    const fs::path temporary =
        output_folder / ("kelvanor-" + Uuid::random_v4().to_string() + ".mcpb.tmp");
    auto bytes = read_program(program.fd, *size);
    if (!bytes) {
        return std::unexpected(std::move(bytes.error()));
    }
    if (auto written =
            write_package(package_entries(std::move(*bytes), application), temporary, package);
        !written) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return std::unexpected(std::move(written.error()));
    }
    return package;
}

}  // namespace kelvanor::application
