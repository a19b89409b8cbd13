#pragma once
// Two names of one file that differ only in how their separators are written: a doubled or a
// trailing separator adds no element. Nothing is resolved: ".." stays an element of its own, and
// a link is not followed.

#include <filesystem>

namespace kelvanor::media {

// The path's elements in order, empty ones left out; paths so made compare element by element.
std::filesystem::path path_elements(const std::filesystem::path& path);

}  // namespace kelvanor::media
