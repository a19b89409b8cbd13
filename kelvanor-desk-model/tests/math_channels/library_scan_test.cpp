/*
 * Checks the library scan against real script files in a temporary folder, and against hand-built
 * listings and source maps where a folder state is awkward to produce on disk. Most tests scan
 * once, change something, then pass the first result's `scripts` as the previous list of the next
 * scan. Entries are compared by address to tell a reused one from a rebuilt one, and
 * `changed_files` by name. The last test sends the script list through its stored JSON form and
 * back, then feeds it to a scan.
 */
#include "kelvanor-desk-model/math_channels/library_scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "support/temporary_folder.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;

// Declares no `kind`, and the scan then lists the script as a math channel. The name is pasted
// between single quotes without escaping, so it must hold no quote or backslash.
std::string math_script(std::string_view name) {
    return "return { name = '" + std::string(name) + "', on_sample = function() end }";
}
std::string events_script(std::string_view name) {
    return "return { name = '" + std::string(name) +
           "', kind = 'events', on_sample = function() end }";
}

struct Library {
    testing::TemporaryFolder folder;
    // Replaces the whole file if it exists. The stream is a temporary that closes at the end of
    // its statement, so a scan that follows finds the full text; binary mode keeps the bytes
    // exactly as given.
    void write(const std::string& name, const std::string& text) {
        const fs::path path = folder.path() / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // Each call reads the folder afresh; without `previous` no earlier entry can be reused. The
    // error is read only when the expectation fails, and a failed scan then gives an empty result
    // so that the test can go on.
    LibraryScanResult scan(const std::vector<std::shared_ptr<const LibraryScript>>& previous = {}) {
        auto result = scan_library(folder.path(), previous);
        EXPECT_TRUE(result.has_value()) << result.error();
        return result ? std::move(*result) : LibraryScanResult{};
    }
};

// Keeps the order of `math_channels`, so comparing with a vector checks the order of the offer as
// well as its names.
std::vector<std::string> labels(const LibraryScanResult& result) {
    std::vector<std::string> out;
    for (const auto& choice : result.math_channels)
        out.push_back(choice.label);
    return out;
}

// Gives a borrowed pointer, valid while a result or list still shares the entry, or null if the
// file has none. Equal pointers from two scans mean the second took over the first's entry.
const LibraryScript* entry(const LibraryScanResult& result, std::string_view name) {
    for (const auto& script : result.scripts)
        if (script->file_name == name)
            return script.get();
    return nullptr;
}

TEST(LibraryScan, DeclaredNamesSharedBySeveralScriptsCarryTheirFileNames) {
    Library library;
    library.write("a.luau", math_script("Speed delta"));
    library.write("b.luau", math_script("Speed delta"));
    library.write("c.luau", math_script("Brake"));
    library.write("d.luau", events_script("Brake"));
    library.write("notes.txt", "not a script");
    library.write("kelvanor.d.luau", "declare function channel(name: string): number");
    const auto result = library.scan();
    // "Brake" is declared by only one math channel, yet its label carries the file name, because
    // the events script d.luau declares the same name. Events scripts count for the clash but are
    // not offered here.
    EXPECT_EQ(labels(result), (std::vector<std::string>{"Speed delta (a.luau)",
                                                        "Speed delta (b.luau)", "Brake (c.luau)"}));
    // The four are a, b, c and d: the text file and the `.d.luau` declaration file get no entry.
    ASSERT_EQ(result.scripts.size(), 4u);
    EXPECT_EQ(entry(result, "d.luau")->kind, ScriptKind::Events);
}

TEST(LibraryScan, UnchangedFilesKeepTheirEntriesAndChangedOrGoneFilesAreNamed) {
    Library library;
    library.write("keep.luau", math_script("Keep"));
    library.write("edit.luau", math_script("Before"));
    library.write("gone.luau", math_script("Gone"));
    const auto first = library.scan();
    library.write("edit.luau", math_script("After"));
    fs::remove(library.folder.path() / "gone.luau");
    library.write("new.luau", math_script("New"));
    const auto second = library.scan(first.scripts);
    EXPECT_EQ(entry(second, "keep.luau"), entry(first, "keep.luau"));  // reused, not parsed
    EXPECT_EQ(entry(second, "edit.luau")->meta->name, "After");
    // Only files of the previous list can appear here: one was edited and one is gone. new.luau
    // has an entry in `second`, but nothing known before changed with it.
    EXPECT_EQ(second.changed_files, (std::set<std::string>{"edit.luau", "gone.luau"}));
}

TEST(LibraryScan, ModulesAreResolvedAndAChangedModuleChangesItsUsers) {
    Library library;
    library.write("lib/filters.luau", "return { smooth = function(x) return x end }");
    library.write("speed.luau", "local f = require('@lib/filters')\n" + math_script("Smooth"));
    // A require without a target does not drop the script: its entry exists below, with an empty
    // set of modules.
    library.write("broken.luau", "local f = require('@lib/missing')\n" + math_script("Broken"));
    library.write("peak.luau",
                  "local f = require('@lib/filters')\nreturn { kind = 'aggregation', "
                  "name = 'Peak', on_sample = function() end, result = function() return 0 end }");
    const auto first = library.scan();
    ASSERT_EQ(first.aggregations.size(), 1u);
    EXPECT_TRUE(first.aggregations[0].aggregation->modules.contains("lib/filters.luau"))
        << "an offered aggregation runs with the modules its script requires";
    const LibraryScript* speed = entry(first, "speed.luau");
    ASSERT_NE(speed, nullptr);
    EXPECT_TRUE(entry(first, "lib/filters.luau")->module);
    EXPECT_TRUE(speed->modules.contains("lib/filters.luau"));
    EXPECT_TRUE(entry(first, "broken.luau")->modules.sources().empty());

    // Only the module's text changes. speed.luau has the same bytes as before but must be named
    // too, since it would now run with other code; broken.luau does not use this module and stays
    // out.
    library.write("lib/filters.luau", "return { smooth = function(x) return 2 * x end }");
    const auto second = library.scan(first.scripts);
    EXPECT_TRUE(second.changed_files.contains("speed.luau"));
    EXPECT_TRUE(second.changed_files.contains("lib/filters.luau"));
    EXPECT_FALSE(second.changed_files.contains("broken.luau"));

    // The script's own text is again untouched; its resolved modules go from none to one, which is
    // enough to name it as changed.
    library.write("lib/missing.luau", "return {}");
    const auto third = library.scan(second.scripts);
    EXPECT_TRUE(third.changed_files.contains("broken.luau"))
        << "a require that finds its module at last changes the script that makes it";
    EXPECT_TRUE(entry(third, "broken.luau")->modules.contains("lib/missing.luau"));
}

TEST(LibraryScan, ModuleBundlesKeepTheFirst256ModulesAndAtMost4MiBOfSource) {
    script_modules::ModuleSources sources;
    std::string main;
    for (int i = 0; i < 300; ++i) {
        char name[24];
        // Zero padding gives each name the same length: for i = 7 it is "mods/m007.luau", whose
        // first nine characters, "mods/m007", are the path without extension that the require
        // below needs.
        std::snprintf(name, sizeof name, "mods/m%03d.luau", i);
        sources.emplace(name, std::make_shared<const std::string>("return 1"));
        main += std::string("local _ = require('./") + std::string(name).substr(0, 9) + "')\n";
    }
    const auto many = resolve_script_modules("main.luau", main, sources);
    // The requires run from m000 to m299, so the 256 kept are m000 to m255 and m256 is the first
    // left out.
    ASSERT_EQ(many.sources().size(), 256u);
    EXPECT_TRUE(many.contains("mods/m255.luau"));
    EXPECT_FALSE(many.contains("mods/m256.luau"));

    // One byte more than 4 MiB (4 x 1024 x 1024 = 4,194,304), so this module alone breaks the
    // limit.
    sources.emplace("big.luau", std::make_shared<const std::string>(4'194'305, '-'));
    // The oversized module is required first on purpose: it is skipped, and the small one after it
    // still gets in, so hitting the size limit does not end the resolution.
    const auto sized = resolve_script_modules(
        "main.luau", "local b = require('./big')\nlocal s = require('./mods/m007')", sources);
    EXPECT_FALSE(sized.contains("big.luau"));
    EXPECT_TRUE(sized.contains("mods/m007.luau"));
}

// A script that requires its own path settles it at itself, even where the library handed in
// leaves the script out, and never takes a sibling of another extension in its place.
TEST(LibraryScan, ARequireOfTheMainPathSettlesAtTheMainScript) {
    script_modules::ModuleSources sources;
    sources.emplace("lib/foo.lua", std::make_shared<const std::string>("return 1"));
    // From lib/foo.luau, './foo' means lib/foo without an extension, which both the main script
    // and lib/foo.lua would fit. The main script wins and is not added to its own bundle, so the
    // bundle stays empty.
    const auto own = resolve_script_modules("lib/foo.luau", "local f = require('./foo')", sources);
    EXPECT_FALSE(own.contains("lib/foo.lua"));
    EXPECT_TRUE(own.sources().empty());
}

TEST(LibraryScan, UnreadableAndRefusedFilesKeepWhatWasKnown) {
    Library library;
    library.write("big.luau", math_script("Big"));
    library.write("sub/inside.luau", math_script("Inside"));
    library.write("gone.luau", math_script("Gone"));
    const auto first = library.scan();

    // The next listing: the folder "sub" cannot be read, big.luau grew past the limit, two
    // files cannot be read and gone.luau was deleted.
    LibraryFolderListing listing;
    // Entries below an unreadable folder are carried over as they are. gone.luau is under no such
    // folder and in no other list, so its absence counts as a deletion.
    listing.unreadable_folders = {"sub"};
    // li/x.luau is both refused here and listed with a read error below; it must end as one entry,
    // with the refusal as its error. new.luau is only refused and was never known, so it gets
    // none.
    listing.refused = {{"big.luau", "Script exceeds the 4 MiB source limit."},
                       {"new.luau", "Script exceeds the 4 MiB source limit."},
                       {"li/x.luau", "Script exceeds the 4 MiB source limit."}};
    listing.files.push_back({"li/x.luau", {}, std::unexpected("permission denied")});
    // "li/" and "lib/" differ by one letter, and only the second makes a file a module.
    listing.files.push_back({"lib/x.luau", {}, std::unexpected("permission denied")});
    const auto second = scan_listing(listing, first.scripts);

    const LibraryScript* big = entry(second, "big.luau");
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(big->read_failed);
    EXPECT_EQ(big->error, "Script exceeds the 4 MiB source limit.");
    EXPECT_EQ(big->meta->name, "Big");  // the last good declaration stays
    EXPECT_EQ(entry(second, "sub/inside.luau"), entry(first, "sub/inside.luau"));
    EXPECT_EQ(entry(second, "gone.luau"), nullptr);
    EXPECT_EQ(entry(second, "new.luau"), nullptr) << "a refused file never known is left out";
    EXPECT_EQ(entry(second, "li/x.luau")->error, "Script exceeds the 4 MiB source limit.")
        << "the entry this scan made carries the refusal";
    EXPECT_TRUE(entry(second, "lib/x.luau")->module);
    EXPECT_EQ(entry(second, "lib/x.luau")->error, "cannot read file: permission denied");
    EXPECT_FALSE(entry(second, "li/x.luau")->module);
    EXPECT_EQ(std::ranges::count_if(second.scripts,
                                    [](const auto& s) { return s->file_name == "li/x.luau"; }),
              1)
        << "one entry per file";
    // Big is still offered from its kept declaration despite the failed read, and Inside from its
    // carried entry; the two files first met through a read error have no declaration to offer.
    EXPECT_EQ(labels(second), (std::vector<std::string>{"Big", "Inside"}));
}

// A file the scan cannot read is listed with its read error in place of its source, whether the
// library knew it before or not, while one over the source limit keeps what was known.
TEST(LibraryScan, AFileThatCannotBeReadIsListedWithItsError) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "the superuser reads every file";
    }
    Library library;
    library.write("known.luau", math_script("Known"));
    library.write("big.luau", math_script("Big"));
    const auto first = library.scan();
    library.write("new.luau", math_script("New"));
    library.write("big.luau", std::string(5 * 1024 * 1024, ' '));
    for (const char* name : {"known.luau", "new.luau"})
        fs::permissions(library.folder.path() / name, fs::perms::none);
    const auto second = library.scan(first.scripts);
    // The rights are given back before the checks, since a failed ASSERT below would leave the
    // test at once.
    for (const char* name : {"known.luau", "new.luau"})
        fs::permissions(library.folder.path() / name, fs::perms::owner_all);

    for (const char* name : {"known.luau", "new.luau"}) {
        const LibraryScript* script = entry(second, name);
        ASSERT_NE(script, nullptr) << name;
        EXPECT_TRUE(script->read_failed) << name;
        EXPECT_TRUE(script->error && script->error->starts_with("cannot read file: ")) << name;
        // The source pointer is set even after a failed read and points to an empty string.
        // known.luau loses its earlier source and declaration this way, while big.luau below keeps
        // its declaration.
        EXPECT_EQ(*script->source, "") << name;
        EXPECT_EQ(script->meta, nullptr) << name;
    }
    const LibraryScript* big = entry(second, "big.luau");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->error, "Script exceeds the 4 MiB source limit.");
    EXPECT_EQ(big->meta->name, "Big");
    EXPECT_EQ(labels(second), (std::vector<std::string>{"Big"}));
}

// A file the listing could not inspect is reported under its own path; the library keeps it.
TEST(LibraryScan, AFileReportedAsUnreadableUnderItsOwnPathIsKept) {
    Library library;
    library.write("lib/util.luau", "return { twice = function(x) return 2 * x end }");
    library.write("main.luau", "local u = require('./lib/util')\n" + math_script("Main"));
    const auto first = library.scan();
    LibraryFolderListing listing;
    listing.unreadable_folders = {"lib/util.luau"};
    // The listing names main.luau alone, with the text it had at the first scan, so the module can
    // only come from the previous list.
    listing.files.push_back(
        {"main.luau", {}, "local u = require('./lib/util')\n" + math_script("Main")});
    const auto second = scan_listing(listing, first.scripts);

    EXPECT_EQ(entry(second, "lib/util.luau"), entry(first, "lib/util.luau"));
    EXPECT_EQ(entry(second, "main.luau"), entry(first, "main.luau"))
        << "the kept module's source still resolves the script's require";
}

TEST(LibraryScripts, AModuleNameBeginsWithTheFourBytesLibSlash) {
    struct Case {
        const char* file_name;
        bool module;
    };
    // "lib/" alone is enough, while "lib" is a byte short. Letter case counts, and the prefix must
    // stand at the very start, so "x/lib/y.luau" is no module.
    const Case cases[] = {{"lib/", true},  {"lib/x.luau", true},  {"lib", false},
                          {"libx", false}, {"Lib/x.luau", false}, {"x/lib/y.luau", false},
                          {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(is_module_file_name(c.file_name), c.module) << c.file_name;
}

TEST(LibraryScripts, TheStoredListReadsBackAndRefusesWhatIsNotIt) {
    Library library;
    // Every kind of declared input, with units parsed from their declared text.
    library.write("a.luau", R"(return { name = 'A', unit = 'km/h', inputs = {
        { name = 'v', kind = 'channel', default = { predefined = 'speed' }, unit = 'km/h' },
        { name = 'g', kind = 'channel', optional = true, default = { channel = 'Gear', system = 'ECU' } },
        { name = 'limit', kind = 'number', unit = 'km/h', default = 150, min = 0, max = 400 },
        { name = 'k', kind = 'number', setting = 'gain', description = 'the gain' },
    }, on_sample = function() end })");
    library.write("lib/m.luau", "return {}");
    library.write("bad.luau", "return {");
    const auto scanned = library.scan();
    auto back = read_library_scripts(write_library_scripts(scanned.scripts));
    ASSERT_TRUE(back.has_value()) << back.error();
    // The checks below go by position: a.luau is 0, bad.luau 1 and lib/m.luau 2.
    ASSERT_EQ(back->size(), 3u);
    EXPECT_EQ((*back)[0]->file_name, "a.luau");
    EXPECT_EQ(*(*back)[0]->source, *scanned.scripts[0]->source);
    ASSERT_TRUE(scanned.scripts[0]->meta);
    ASSERT_TRUE((*back)[0]->meta) << "the declaration is there before the folder is read";
    EXPECT_EQ(*(*back)[0]->meta, *scanned.scripts[0]->meta);
    EXPECT_FALSE((*back)[0]->restored);
    EXPECT_TRUE((*back)[1]->error) << "a failed script keeps its error";
    EXPECT_TRUE((*back)[2]->module);

    // The next scan of unchanged files keeps the restored entries.
    const auto again = library.scan(*back);
    EXPECT_EQ(again.scripts[0], (*back)[0]);
    EXPECT_TRUE(again.changed_files.empty());

    // A declaration stored in a form that does not read back refuses the stored list with the
    // declaration's own message; the folder's scan then parses every script again.
    auto stored = write_library_scripts(scanned.scripts);
    // Only the first of the three records is spoiled, yet the whole list is refused, not just that
    // record.
    stored[0]["meta"] = "not a declaration";
    auto damaged = read_library_scripts(stored);
    ASSERT_FALSE(damaged.has_value());
    EXPECT_NE(damaged.error().find("expected struct ScriptMeta"), std::string::npos)
        << damaged.error();
    const auto parsed = library.scan();
    ASSERT_TRUE(parsed.scripts[0]->meta);
    EXPECT_EQ(*parsed.scripts[0]->meta, *scanned.scripts[0]->meta);
    // In turn: an object where a list belongs, an item that is no record, an unknown kind, and a
    // record without its source.
    for (const char* text :
         {R"({})", R"([1])",
          R"([{"file_name":"a","source":"","kind":"other","read_failed":false,"module":false}])",
          R"([{"file_name":"a","kind":"math","read_failed":false,"module":false}])"}) {
        EXPECT_FALSE(read_library_scripts(application::Json::parse(text)).has_value()) << text;
    }
    // The record rules: kind, read_failed and module default, a missing source is named, and
    // the declaration is kept in the stored form of library declarations.
    const auto bare = read_library_scripts(application::Json::parse(R"([{"file_name":"b.luau",
        "source":"return {}","future_key":1}])"));
    // The record also carries `future_key`, so a field the reader does not know is passed over and
    // does not refuse the list.
    ASSERT_TRUE(bare.has_value()) << bare.error();
    EXPECT_EQ((*bare)[0]->kind, ScriptKind::Math);
    EXPECT_FALSE((*bare)[0]->read_failed);
    EXPECT_FALSE((*bare)[0]->module);
    const auto missing =
        read_library_scripts(application::Json::parse(R"([{"file_name":"b.luau"}])"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().find("missing field `source`"), std::string::npos) << missing.error();
    // Written anew from the scan, because `stored` had its first declaration overwritten above.
    const application::Json written = write_library_scripts(scanned.scripts);
    ASSERT_TRUE(written[0]["meta"].is_object()) << written.dump();
    EXPECT_EQ(written[0]["meta"]["name"], "A");
    EXPECT_TRUE(written[0]["meta"].contains("canonical_unit")) << written[0]["meta"].dump();
}

}  // namespace
}  // namespace kelvanor::desk
