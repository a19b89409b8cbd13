#pragma once
// The staging area of a preparation the analysis worker writes into: a folder
// `kelvanor-import-<random UUID>` in the temporary folder, readable by this user only, holding
// the one file `prepared.bin`. Shared by the preparation and the worker call; when the last
// holder lets go, the file and then the folder are removed.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "kelvanor-application/uuid.hpp"
#include "kelvanor-platform/owner_only_folder.hpp"

namespace kelvanor::desk {

class ImportStaging {
  public:
    // The reason it could not be made, else the staging area.
    static std::expected<std::shared_ptr<ImportStaging>, std::string> create() {
        std::error_code error;
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path(error) /
            ("kelvanor-import-" + application::Uuid::random_v4().to_string());
        if (error)
            return std::unexpected(error.message());
        // Readable by this user only from the start: the archive holds their telemetry. A folder
        // already there under the name is not ours to fill or remove.
        if (auto made = platform::create_owner_only_folder(folder); !made)
            return std::unexpected(made.error().message);
        return std::shared_ptr<ImportStaging>(new ImportStaging(folder));
    }
    ~ImportStaging() {
        std::error_code ignored;  // a staging area already gone needs no removal
        std::filesystem::remove(file(), ignored);
        std::filesystem::remove(folder_, ignored);
    }
    ImportStaging(const ImportStaging&) = delete;
    ImportStaging& operator=(const ImportStaging&) = delete;
    std::filesystem::path file() const { return folder_ / "prepared.bin"; }

  private:
    explicit ImportStaging(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::filesystem::path folder_;
};

}  // namespace kelvanor::desk
