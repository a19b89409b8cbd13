/*
 * Gives a test its own temporary folder to act as a script library: the constructor makes it,
 * write and read take paths relative to root, and the destructor deletes the whole tree.
 */
#pragma once

// A fresh script library folder for one test, removed afterwards.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/temporary_folder.hpp"

namespace kelvanor::application::testing {

struct LibraryFolder {
    LibraryFolder() : root(make_temporary_folder("kelvanor-library-")) {}
    ~LibraryFolder() {
        // Passing an error_code keeps a failed removal from throwing out of the destructor, which
        // would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    void write(const std::string& relative, const std::string& text) const {
        const auto path = root / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    std::string read(const std::string& relative) const {
        std::ifstream in(root / relative, std::ios::binary);
        // A file that cannot be opened reads as an empty string, so this result alone cannot tell
        // a missing file from an empty one.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path root;
};

inline std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

inline std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

}  // namespace kelvanor::application::testing
