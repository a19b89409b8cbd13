// Exports of a live source's recorded rows say whether the rows can still
// change: "live" while the session receives data, "complete" once it ended.
#include <gtest/gtest.h>
#include <zip.h>

#include "live_circuit_outing.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;

Json manifest_of(const std::filesystem::path& path) {
    int error = 0;
    // ZIP_CHECKCONS adds consistency checks on opening, so a badly formed archive is reported here
    // and not later as a puzzling manifest.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(archive, nullptr) << error;
    if (archive == nullptr) {
        return nullptr;
    }
    std::string bytes;
    zip_stat_t stat;
    // If the entry is absent, `bytes` stays empty and the parse below yields a discarded value
    // instead of throwing, as its last argument turns exceptions off.
    if (zip_stat(archive, "manifest.json", 0, &stat) == 0) {
        // The size reported is the uncompressed one, which is also what zip_fread delivers, so the
        // buffer holds the whole entry.
        bytes.resize(stat.size);
        zip_file_t* file = zip_fopen(archive, "manifest.json", 0);
        zip_fread(file, bytes.data(), bytes.size());
        zip_fclose(file);
    }
    zip_close(archive);
    return Json::parse(bytes, nullptr, false);
}

TEST(LiveSourceExport, TheManifestSaysWhetherTheSessionHasFinished) {
    // Each pass has its own outing and folder, so the second export can't find the first one's
    // archive.
    for (const bool finished : {true, false}) {
        testing::LiveCircuitOuting outing(finished ? 7 : 8, finished);
        const testing::TempFolder folder;
        const auto destination = folder.path / "rows.zip";
        const telemetry::ChannelName speed = outing.file->channels()[0];
        const Json reply = outing.worker.value_of(
            "telemetry",
            outing.query(
                {{"query", "export"},
                 {"destination", destination.string()},
                 {"temporary", folder.staging()},
                 {"format", "csv"},
                 {"offset", 0},
                 {"count", 50},
                 {"channels", Json::array({{{"system", speed.system}, {"name", speed.name}}})}}));
        // Fatal, with the reply printed, so that a refused export is shown as such before its
        // archive is opened.
        ASSERT_EQ(reply["result"]["path"], destination.string()) << reply.dump();
        const Json manifest = manifest_of(destination);
        EXPECT_EQ(manifest["source_status"], finished ? "complete" : "live") << manifest.dump();
    }
}

}  // namespace
}  // namespace kelvanor::worker
