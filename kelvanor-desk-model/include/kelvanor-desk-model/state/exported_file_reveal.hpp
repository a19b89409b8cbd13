#pragma once
// After an export has written its file, the file is shown in the desktop's file manager. The
// request runs on the background pool; its outcome is not reported: the export has already
// succeeded, and a file moved or deleted meanwhile simply shows nothing.

#include <filesystem>

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

void reveal_exported_file(std::filesystem::path path, kui::App& app);

}  // namespace kelvanor::desk
