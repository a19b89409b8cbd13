/*
 * Checks registration and removal of file associations by reading back what they leave in a
 * temporary data home and config home. Registering writes a MIME package, one desktop entry for
 * files and one for links, an icon and lines in mimeapps.list; unregistering with the same program
 * path takes them out again. The folders are passed in explicitly, so the tests work on their own
 * tree. The last test covers how a program path is quoted for an Exec line.
 */
#include "kelvanor-platform/file_associations.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "posix/desktop_entries.hpp"

namespace kelvanor::platform {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Every file below the folder, relative to it.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> files;
    // The iterator yields folders as well as files, so an empty folder left behind also makes two
    // listings differ.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        files.push_back(fs::relative(entry.path(), folder).string());
    }
    // Directory iteration has no fixed order; without sorting, two listings of the same tree could
    // compare unequal.
    std::sort(files.begin(), files.end());
    return files;
}

// Both homes exist from the start, so a test can ask whether they are still empty; fs::is_empty
// throws for a missing path.
struct UserFolders {
    UserFolders() {
        char pattern[] = "/tmp/kelvanor-xdg-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (made == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root = made;
        folders = {.data_home = root / "data", .config_home = root / "config"};
        fs::create_directories(folders.data_home);
        fs::create_directories(folders.config_home);
    }
    ~UserFolders() { fs::remove_all(root); }
    fs::path root;
    DesktopFolders folders;
};

TEST(FileAssociations, OwnTypesAndLinksTakeTheDefaultAndForeignTypesAreOnlyOffered) {
    UserFolders user;
    // The user has already chosen another program for the klo type, and has a default for a type
    // that is not ours.
    write(user.folders.config_home / "mimeapps.list",
          "[Default Applications]\napplication/x-kelvanor-klo=other.desktop\n"
          "text/plain=gedit.desktop\n");
    // The space in the folder name forces the quoted form of the program in the Exec lines checked
    // below.
    const fs::path program = user.root / "kel vanor/kelvanor_desk";
    // Only the icon is put on disk, and its content must turn up unchanged under the icons folder;
    // the program file itself is never created.
    write(program_icon_path(program), "<svg/>");
    ASSERT_TRUE(register_file_associations(program, user.folders));

    const fs::path applications = user.folders.data_home / "applications";
    const std::string package = read(user.folders.data_home / "mime/packages/kelvanor.xml");
    EXPECT_TRUE(contains(package, "<glob pattern=\"*.ibt\"/>"));
    EXPECT_TRUE(contains(package, "<comment>Kelvanor Telemetry File</comment>"));
    const std::string files = read(applications / "kelvanor.desktop");
    EXPECT_TRUE(contains(files, "Exec=\"" + program.string() + "\" %F\n"));
    EXPECT_TRUE(contains(files, "application/x-kelvanor-kws;"));
    EXPECT_FALSE(contains(files, "application/x-kelvanor-vbo"));
    // The desktop finds the entry, and its icon, from the program's windows.
    EXPECT_TRUE(contains(files, "\nStartupWMClass=com.orsolt-telemetry.kelvanor\n"));
    const std::string links = read(applications / "kelvanor-link.desktop");
    // The link entry passes one URL after --open-url and claims nothing but the URL scheme, while
    // the file entry takes a list of files through %F.
    EXPECT_TRUE(contains(links, "\" --open-url %u\nMimeType=x-scheme-handler/kelvanor;\n"));
    EXPECT_EQ(read(user.folders.data_home / "icons/hicolor/scalable/apps/kelvanor.svg"), "<svg/>");

    const std::string defaults = read(user.folders.config_home / "mimeapps.list");
    EXPECT_TRUE(contains(defaults, "application/x-kelvanor-kln=kelvanor.desktop;"));
    EXPECT_TRUE(contains(defaults, "x-scheme-handler/kelvanor=kelvanor-link.desktop;"));
    // The line must still end right after other.desktop: our entry is neither put in its place nor
    // appended to it.
    EXPECT_TRUE(contains(defaults, "application/x-kelvanor-klo=other.desktop\n"));
    EXPECT_FALSE(contains(defaults, "application/x-kelvanor-klo=kelvanor"));
    EXPECT_TRUE(contains(defaults, "[Added Associations]\napplication/x-kelvanor-ibt=kelvanor"));
    // Cutting the text at "[Added" leaves the part before that group, so this shows that ibt is
    // offered as an association but not made a default.
    EXPECT_FALSE(contains(defaults.substr(0, defaults.find("[Added")), "x-kelvanor-ibt"));

    // Registering again must not repeat lines: the list stays identical byte for byte.
    ASSERT_TRUE(register_file_associations(program, user.folders));
    EXPECT_EQ(read(user.folders.config_home / "mimeapps.list"), defaults);
}

TEST(FileAssociations, RemovalLeavesTheUsersFoldersAsTheyWere) {
    UserFolders user;
    const std::string others = "[Default Applications]\ntext/plain=gedit.desktop\n";
    write(user.folders.config_home / "mimeapps.list", others);
    // Taken after the user's own mimeapps.list is written, so that file belongs to the state that
    // removal has to restore.
    const auto before = listing(user.root);
    const fs::path program = user.root / "prefix/kelvanor_desk";
    ASSERT_TRUE(register_file_associations(program, user.folders));
    ASSERT_TRUE(unregister_file_associations(program, user.folders));
    // Folders count in the listing, so those made by registration have to be gone too, not just
    // the files in them.
    EXPECT_EQ(listing(user.root), before);
    EXPECT_EQ(read(user.folders.config_home / "mimeapps.list"), others);

    // A mimeapps.list that held only our lines goes with them.
    fs::remove(user.folders.config_home / "mimeapps.list");
    ASSERT_TRUE(register_file_associations(program, user.folders));
    ASSERT_TRUE(unregister_file_associations(program, user.folders));
    EXPECT_FALSE(fs::exists(user.folders.config_home / "mimeapps.list"));
}

TEST(FileAssociations, AnotherInstallationsRegistrationIsLeftAlone) {
    UserFolders user;
    // The two calls differ only in the program path. Removal for /opt/mine succeeds but has to
    // leave the files that name /opt/other as they are.
    ASSERT_TRUE(register_file_associations("/opt/other/kelvanor_desk", user.folders));
    const auto before = listing(user.root);
    const std::string defaults = read(user.folders.config_home / "mimeapps.list");
    ASSERT_TRUE(unregister_file_associations("/opt/mine/kelvanor_desk", user.folders));
    EXPECT_EQ(listing(user.root), before);
    EXPECT_EQ(read(user.folders.config_home / "mimeapps.list"), defaults);
}

TEST(FileAssociations, TheSkipVariableLeavesEverythingAlone) {
    UserFolders user;
    ::setenv("KELVANOR_SKIP_FILE_ASSOCIATIONS", "", 1);
    // With the variable set, the call still reports success but writes to neither folder.
    ASSERT_TRUE(register_file_associations("/usr/bin/kelvanor_desk", user.folders));
    ::unsetenv("KELVANOR_SKIP_FILE_ASSOCIATIONS");
    EXPECT_TRUE(fs::is_empty(user.folders.data_home));
    EXPECT_TRUE(fs::is_empty(user.folders.config_home));
}

TEST(FileAssociations, ProgramPathsAreWrittenAsTheDesktopEntryRulesReadThem) {
    // A space, a dollar sign or a backslash puts the word in quotes; a percent sign is only
    // doubled, since a single one starts a field code such as %F. Escapes pass through two layers,
    // the quoting rule and then the rule for string values: a dollar sign gets one backslash from
    // the first, which the second doubles to two, and a single backslash in the path becomes two
    // and then four.
    const struct {
        const char* path;
        const char* word;
    } cases[] = {
        {"/home/ana/.local/lib/kelvanor/kelvanor_desk",
         "/home/ana/.local/lib/kelvanor/kelvanor_desk"},
        {"/opt/my apps/kelvanor_desk", "\"/opt/my apps/kelvanor_desk\""},
        {"/opt/$HOME/kelvanor_desk", "\"/opt/\\\\$HOME/kelvanor_desk\""},
        {"/opt/100%/kelvanor_desk", "/opt/100%%/kelvanor_desk"},
        {"/opt/a\\b/kelvanor_desk", "\"/opt/a\\\\\\\\b/kelvanor_desk\""},
    };
    for (const auto& c : cases) {
        const auto word = exec_program_word(c.path);
        ASSERT_TRUE(word) << c.path;
        EXPECT_EQ(*word, c.word) << c.path;
    }
    UserFolders user;
    // A line break in the path makes registration fail, and the data home has to be untouched
    // afterwards rather than half filled.
    EXPECT_FALSE(register_file_associations("/opt/line\nbreak/kelvanor_desk", user.folders));
    EXPECT_TRUE(fs::is_empty(user.folders.data_home));
}

}  // namespace
}  // namespace kelvanor::platform
