/*
 * Turns the path a script passes to `require` into the library paths to try, by text alone. The
 * prefix picks a base, kept as a list of folder names: the `lib` folder, the requiring script's
 * own module, or the folder around it. The rest of the path is walked over that list as over a
 * stack, and the result is expanded into file names. A refusal ends the work at once, and its
 * message reaches the caller unchanged.
 */
#include "kelvanor-script-modules/module_paths.hpp"

#include <array>

namespace kelvanor::script_modules {
namespace {

// The order matters: "luau" is tried before "lua", for plain files and for init files alike.
constexpr std::array<std::string_view, 2> kScriptExtensions = {"luau", "lua"};
constexpr std::string_view kStartHint = "start the path with ./, ../, @lib/ or @self/";
constexpr std::string_view kLeavesLibrary = "the path leaves the script library";

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only `text` is folded, so `suffix` must already be lower case; a capital in it would never
// match.
bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size())
        return false;
    std::string_view tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (ascii_lower(tail[i]) != suffix[i])
            return false;
    }
    return true;
}

bool equals_ignoring_case(std::string_view a, std::string_view lower) {
    return a.size() == lower.size() && ends_with_ignoring_case(a, lower);
}

// Gives at least one piece: empty text yields one empty piece, and "a//b" yields "a", "", "b",
// which lets `walk` see the doubled slash.
std::vector<std::string> split_keep_empty(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = text.find('/', start);
        if (slash == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, slash - start));
        start = slash + 1;
    }
}

// The module that a requiring script stands for: a/b.luau is a, b; a/init.luau is a.
std::vector<std::string> script_segments(std::string_view script) {
    std::vector<std::string> segments = split_keep_empty(strip_script_extension(script));
    // "init" is matched in exact case, after the extension is gone. For "init.luau" at the root
    // this leaves an empty list, which callers must expect.
    if (!segments.empty() && segments.back() == "init")
        segments.pop_back();
    return segments;
}

std::expected<std::vector<std::string>, std::string> walk(std::vector<std::string> stack,
                                                          std::string_view walked) {
    std::vector<std::string> pieces = split_keep_empty(walked);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        if (piece.empty()) {
            // Empty `walked` splits into one empty piece and means the base itself, as in "@lib"
            // or "@lib/". In other text an empty piece comes from a leading, doubled or trailing
            // slash.
            if (!walked.empty())
                return std::unexpected("the path has an empty folder name");
            continue;
        }
        if (piece == ".") {
            if (i == 0)
                continue;
            return std::unexpected("'.' may only start the path");
        }
        if (piece == "..") {
            if (stack.empty())
                return std::unexpected(std::string(kLeavesLibrary));
            stack.pop_back();
            continue;
        }
        stack.push_back(piece);
    }
    // Stopping at the root names no module: "@lib/.." pops the only segment and ends here.
    if (stack.empty())
        return std::unexpected(std::string(kLeavesLibrary));
    return stack;
}

std::vector<std::string> candidates(const std::vector<std::string>& stack) {
    std::string module;
    for (std::size_t i = 0; i < stack.size(); ++i) {
        if (i)
            module += '/';
        module += stack[i];
    }
    std::vector<std::string> out;
    // A path written with its extension is tried as it stands first, then still as a stem:
    // "a/x.luau" is followed by "a/x.luau.luau".
    if (strip_script_extension(module).size() != module.size())
        out.push_back(module);
    for (auto ext : kScriptExtensions)
        out.push_back(module + "." + std::string(ext));
    for (auto ext : kScriptExtensions)
        out.push_back(module + "/init." + std::string(ext));
    return out;
}

}  // namespace

bool starts_with_lib_prefix(std::string_view path) {
    return path.starts_with("lib/");
}

std::string_view strip_script_extension(std::string_view path) {
    if (path.size() > 4 && ends_with_ignoring_case(path, ".luau")) {
        return path.substr(0, path.size() - 5);
    }
    if (path.size() >= 4 && ends_with_ignoring_case(path, ".lua")) {
        return path.substr(0, path.size() - 4);
    }
    return path;
}

std::expected<std::vector<std::string>, std::string> resolve_require_path(
    std::optional<std::string_view> requiring_script, std::string_view path) {
    if (path.empty())
        return std::unexpected("the path is empty");
    if (path.find('\\') != std::string_view::npos) {
        return std::unexpected("separate folders with '/'");
    }
    std::vector<std::string> base;
    std::string_view walked;
    if (path.starts_with("@")) {
        std::string_view rest = path.substr(1);
        std::size_t slash = rest.find('/');
        std::string_view alias = rest.substr(0, slash);
        // Without a slash, `substr(0, npos)` has made the whole rest the alias, and nothing
        // remains to walk.
        walked = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (equals_ignoring_case(alias, "self")) {
            if (!requiring_script) {
                return std::unexpected("@self needs a script saved in the library");
            }
            base = script_segments(*requiring_script);
        } else if (equals_ignoring_case(alias, "lib")) {
            base = {"lib"};
        } else {
            return std::unexpected("unknown alias '@" + std::string(alias) + "'; " +
                                   std::string(kStartHint));
        }
    } else if (path.starts_with("./") || path.starts_with("../")) {
        // With no saved script the base stays empty, so "./x" is looked up from the library root.
        if (requiring_script) {
            base = script_segments(*requiring_script);
            if (base.empty())
                return std::unexpected(std::string(kLeavesLibrary));
            // Drops the module's own name to reach its folder: "a/b.luau" leaves a, while
            // "a/init.luau" stands for a and so leaves the root.
            base.pop_back();
        }
        walked = path;
    } else {
        return std::unexpected(std::string(kStartHint));
    }
    auto stack = walk(std::move(base), walked);
    if (!stack)
        return std::unexpected(stack.error());
    return candidates(*stack);
}

}  // namespace kelvanor::script_modules
