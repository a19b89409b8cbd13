/*
 * Checks that a device's outing download either ends as one complete file under the chosen name or
 * leaves the folder as it was. A DeviceStandIn serves fixed content or hands a path to a handler
 * that writes the raw answer, and a TempFolder supplies the destination and the matching staging
 * path. export_request joins the two into the JSON that an export takes. The last two tests send
 * that JSON to a worker process; the others call export_device_outing directly and read its value
 * or error.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "device_standin.hpp"
#include "kelvanor-worker/devices/device_export.hpp"
#include "support/file_size_limit.hpp"
#include "telemetry-lib/util/sha256.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker::devices {
namespace {

using application::ErrorCode;
using application::Json;
using testing::DeviceContent;
using testing::DeviceStandIn;
using testing::ServedRequest;
using testing::ServerConnection;
using testing::TempFolder;
namespace fs = std::filesystem;

// The size is also the seed, so one size gives the same bytes on each run and a failure can be
// repeated. Two calls with equal sizes return equal content.
std::string random_bytes(std::size_t size) {
    std::mt19937 random(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        // The generator yields 32 bits and the cast keeps the low eight, so zero bytes and line
        // ends turn up too and text handling would show as damage.
        c = static_cast<char>(random());
    }
    return bytes;
}

// Binary mode keeps line ends as stored. A file that can't be opened reads as an empty string, so
// a comparison with non-empty content also proves that the file exists.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// These two paths carry the ids that the result reports: the first gives outing o1 and a null
// recording, the second gives outing o1 and recording v7.
const std::string outing_path = "/api/outings/o1/data";
const std::string video_path = "/api/outings/o1/videos/v7/with-data";

// The device address is encoded because it is itself a URL inside a query value. The plus sign in
// the name stands for a space, which is why the result is expected to say "Morning run".
std::string link_to(const DeviceStandIn& device, const std::string& path,
                    const std::string& format) {
    return "kelvanor://open?url=" + testing::form_encoded(device.origin() + path) +
           "&format=" + format + "&name=Morning+run";
}

// Builds a request whose link format agrees with the file's extension; tests that need a mismatch
// overwrite a field afterwards.
Json export_request(const DeviceStandIn& device, const TempFolder& folder,
                    const std::string& file = "outing.kln", const std::string& path = outing_path) {
    // Drops the leading dot, so "clip.xkln" gives "xkln". The name must have an extension, because
    // substr(1) throws on an empty string.
    const std::string format = fs::path(file).extension().string().substr(1);
    return {{"arguments",
             {{"link", link_to(device, path, format == "xkln" ? "xkln" : "kln")},
              {"destination", (folder.path / file).string()}}},
            {"staging_path", folder.staging()}};
}

// Nothing of a failed export is left in the folder.
void expect_empty(const TempFolder& folder, const std::string& context) {
    // A directory counts as empty only when it has no entries at all, so a leftover staging file
    // fails this as surely as a destination file would.
    EXPECT_TRUE(fs::is_empty(folder.path)) << context;
}

TEST(DeviceExport, AWholeOutingIsPublishedUnderItsNameWithSizeAndDigest) {
    const std::string file = random_bytes(300'000);
    DeviceStandIn device(DeviceContent{.exports = {{outing_path, file}, {video_path, "video"}}});
    TempFolder folder;
    const auto value = export_device_outing(export_request(device, folder));
    // The streamed text is evaluated only when the assertion fails, so error() is not touched on a
    // result that holds a value.
    ASSERT_TRUE(value) << value.error().message;
    // The result reports the folder with symbolic links resolved, so the expected path is resolved
    // too; a temporary folder reached through a link would differ otherwise.
    const fs::path destination = fs::canonical(folder.path) / "outing.kln";
    EXPECT_EQ((*value)["destination"], destination.string());
    EXPECT_EQ((*value)["bytes"], file.size());
    EXPECT_EQ((*value)["sha256"], telemetry::to_hex(telemetry::sha256(file)));
    EXPECT_EQ((*value)["source"], Json({{"origin", "orsolt_device"},
                                        {"url", device.origin() + outing_path},
                                        {"outing", "o1"},
                                        {"recording", nullptr},
                                        {"format", "kln"},
                                        {"name", "Morning run"}}));
    EXPECT_EQ((*value)["status"], "complete");
    EXPECT_EQ((*value)["telemetry_loaded"], false);
    EXPECT_EQ(read_file(destination), file);
    // Only the destination remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
    // Taken before the second export below, which would put its own request at the back of the
    // list.
    const auto request = device.requests().back();
    EXPECT_EQ(request.headers.at("user-agent"), "Kelvanor-Assistant");
    EXPECT_EQ(request.headers.at("accept"), "*/*");

    const auto video =
        export_device_outing(export_request(device, folder, "clip.xkln", video_path));
    ASSERT_TRUE(video) << video.error().message;
    EXPECT_EQ((*video)["source"]["outing"], "o1");
    EXPECT_EQ((*video)["source"]["recording"], "v7");
}

// A body cut short at every tenth: announced by its plain length, the
// transport sees the cut; announced only by the decoded length, the count does.
TEST(DeviceExport, ABodyCutAtAnyTenthLeavesNoFile) {
    // With 100,000 bytes, tenth 3 sends 30,000 and tenth 9 sends 90,000. Tenth 0 sends headers
    // alone, and no round sends the whole body.
    const std::string file = random_bytes(100'000);
    for (const bool plain_length : {true, false}) {
        for (std::size_t tenth = 0; tenth < 10; ++tenth) {
            DeviceStandIn device;
            // The handler captures by reference, so everything it uses has to outlive the export
            // call in the same round.
            device.take_over(outing_path, [&](const ServedRequest&, ServerConnection& connection) {
                const std::string length_header =
                    plain_length ? "Content-Length: " : "X-Orsolt-Decoded-Content-Length: ";
                connection.write("HTTP/1.1 200 OK\r\n" + length_header +
                                 std::to_string(file.size()) + "\r\nConnection: close\r\n\r\n" +
                                 file.substr(0, file.size() * tenth / 10));
            });
            TempFolder folder;
            const auto value = export_device_outing(export_request(device, folder));
            const std::string context =
                (plain_length ? "plain " : "decoded ") + std::to_string(tenth);
            ASSERT_FALSE(value) << context;
            // The two cuts are told apart by their errors: a broken transfer is busy with a 250 ms
            // retry hint, while a body that ends normally but falls short of the decoded count is
            // reported as incomplete.
            if (plain_length) {
                EXPECT_EQ(value.error().code, ErrorCode::busy) << context;
                EXPECT_EQ(value.error().retry_after_ms, 250u) << context;
            } else {
                EXPECT_EQ(value.error().message, "The device export is incomplete.") << context;
            }
            expect_empty(folder, context);
        }
    }
}

TEST(DeviceExport, RefusedAnswersCreateNothingAndRedirectsAreNotFollowed) {
    struct Case {
        int status;
        ErrorCode code;
    };
    // Both 429 and 503 count as busy, 404 keeps its own code, and the redirect falls in with 400
    // as unavailable.
    for (const Case& c :
         {Case{404, ErrorCode::not_found}, Case{429, ErrorCode::busy}, Case{503, ErrorCode::busy},
          Case{302, ErrorCode::unavailable}, Case{400, ErrorCode::unavailable}}) {
        // The redirect target really exists here, so following it would succeed and show up as a
        // saved file and a second request.
        DeviceStandIn device(DeviceContent{.exports = {{"/elsewhere", "x"}}});
        device.take_over(outing_path, [&](const ServedRequest&, ServerConnection& connection) {
            connection.write(
                testing::http_answer(c.status,
                                     {{"Content-Type", "application/problem+json"},
                                      {"Location", device.origin() + "/elsewhere"}},
                                     R"({"type":"about:blank","title":"Refused","status":)" +
                                         std::to_string(c.status) + "}"));
        });
        TempFolder folder;
        const auto value = export_device_outing(export_request(device, folder));
        ASSERT_FALSE(value) << c.status;
        EXPECT_EQ(value.error().code, c.code) << c.status;
        // The text is built from the status alone; the title in the problem body does not reach
        // the caller.
        EXPECT_EQ(value.error().message,
                  "The device returned HTTP " + std::to_string(c.status) +
                      ". No data was loaded and redirects were not followed.");
        EXPECT_EQ(value.error().details.at("http_status"), c.status);
        // Even the busy answers carry no retry hint here, unlike a transfer that breaks off.
        EXPECT_FALSE(value.error().retry_after_ms) << c.status;
        EXPECT_EQ(device.requests().size(), 1u) << c.status;
        expect_empty(folder, std::to_string(c.status));
    }
}

TEST(DeviceExport, DeclaredAndDeliveredLengthsAreHeldTo32MiBAndToEachOther) {
    // 32 * 1024 * 1024 bytes. A body of exactly this size is still saved, and one byte more is
    // refused.
    constexpr std::size_t limit = 33'554'432;
    struct Case {
        std::string name;
        // Pasted between the status line and the Connection header, so it is either empty or a
        // full header line with its own line end.
        std::string head;
        std::size_t body;
        std::optional<std::string> message;  // none: saved
    };
    const std::string limit_text =
        "Assistant device exports support up to 32 MiB of decoded data. Use Orsolt's native "
        "export for larger outings.";
    // The first case declares one byte over the limit but sends only 10, so getting the limit text
    // rather than the incomplete one shows that the declaration is judged before the count. "1e3"
    // does not act as a length of 1000, since 30 bytes are saved under it. An empty body is
    // refused even though it matches its declared 0.
    const std::vector<Case> cases = {
        {"declared over", "X-Orsolt-Decoded-Content-Length: 33554433\r\n", 10, limit_text},
        {"streamed exactly", "", limit, std::nullopt},
        {"streamed over", "", limit + 1, limit_text},
        {"declared with a plus sign", "X-Orsolt-Decoded-Content-Length: +100\r\n", 100,
         std::nullopt},
        {"declared more than sent", "X-Orsolt-Decoded-Content-Length: 1000\r\n", 999,
         "The device export is incomplete."},
        {"declared less than sent", "X-Orsolt-Decoded-Content-Length: 10\r\n", 20,
         "The device export is incomplete."},
        {"unreadable declaration", "X-Orsolt-Decoded-Content-Length: 1e3\r\n", 30, std::nullopt},
        {"empty body declared empty", "X-Orsolt-Decoded-Content-Length: 0\r\n", 0,
         "The device export is incomplete."},
    };
    for (const Case& c : cases) {
        DeviceStandIn device;
        device.take_over(outing_path, [&](const ServedRequest&, ServerConnection& connection) {
            connection.write("HTTP/1.1 200 OK\r\n" + c.head + "Connection: close\r\n\r\n");
            // Sending in blocks avoids building 32 MiB in memory. The body one byte over the limit
            // takes 512 full blocks and a last write of 1 byte.
            const std::string block(65'536, 'k');
            for (std::size_t sent = 0; sent < c.body;) {
                const std::size_t take = std::min(block.size(), c.body - sent);
                // An export that refuses the body may stop reading early, so a failed write ends
                // the handler instead of looping on a closed connection.
                if (!connection.write(std::string_view(block).substr(0, take))) {
                    return;
                }
                sent += take;
            }
        });
        TempFolder folder;
        const auto value = export_device_outing(export_request(device, folder));
        if (!c.message) {
            ASSERT_TRUE(value) << c.name << ": " << value.error().message;
            EXPECT_EQ((*value)["bytes"], c.body) << c.name;
            // A saved file stays in the folder, so the emptiness check below applies to refusals
            // only.
            continue;
        }
        ASSERT_FALSE(value) << c.name;
        EXPECT_EQ(value.error().message, *c.message) << c.name;
        expect_empty(folder, c.name);
    }
}

TEST(DeviceExport, AGzipBodyIsSavedDecoded) {
    // The random half hardly compresses and the repeated half shrinks to very little, so the sent
    // size is far from the decoded 100,000 bytes. Size, digest and declared length all have to
    // refer to the decoded data.
    const std::string file = random_bytes(50'000) + std::string(50'000, 'z');
    DeviceStandIn device;
    device.take_over(outing_path, [&](const ServedRequest&, ServerConnection& connection) {
        connection.write(
            testing::http_answer(200,
                                 {{"Content-Encoding", "gzip"},
                                  {"X-Orsolt-Decoded-Content-Length", std::to_string(file.size())}},
                                 testing::gzip(file)));
    });
    TempFolder folder;
    const auto value = export_device_outing(export_request(device, folder));
    ASSERT_TRUE(value) << value.error().message;
    EXPECT_EQ((*value)["bytes"], file.size());
    EXPECT_EQ((*value)["sha256"], telemetry::to_hex(telemetry::sha256(file)));
}

TEST(DeviceExport, TheLeaseAndTheDestinationAreCheckedBeforeTheDeviceIsCalled) {
    // The device would answer this path, so a check that let a request through would show up in
    // its request list.
    DeviceStandIn device(DeviceContent{.exports = {{outing_path, "data"}}});
    TempFolder folder;
    TempFolder elsewhere;
    struct Case {
        std::string name;
        Json request;
        ErrorCode code;
        std::string message;
    };
    // Each variant starts from a valid request and changes one thing, so the expected error can be
    // traced to that change.
    Json foreign_staging = export_request(device, folder);
    foreign_staging["staging_path"] = elsewhere.staging();
    Json bad_staging = export_request(device, folder);
    bad_staging["staging_path"] = (folder.path / "outing.kln.partial").string();
    Json upper_case = export_request(device, folder);
    // The extension is compared with its case, so .KLN does not pass for .kln.
    upper_case["arguments"]["destination"] = (folder.path / "outing.KLN").string();
    // The helper would write an xkln link for this name; the next line puts a kln link back so
    // that link and extension disagree.
    Json wrong_format = export_request(device, folder, "clip.xkln", outing_path);
    wrong_format["arguments"]["link"] = link_to(device, outing_path, "kln");
    Json relative = export_request(device, folder);
    relative["arguments"]["destination"] = "outing.kln";
    Json local_link = export_request(device, folder);
    local_link["arguments"]["link"] =
        "kelvanor://open?url=" + testing::form_encoded("http://127.0.0.1:9/api/outings/o1/data") +
        "&format=kln";
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // any export looks at the name.
    std::ofstream(folder.path / "taken.kln") << "mine";
    // The positional form reads like the object form.
    const Json positional =
        Json::array({Json::array({"kelvanor://open?url=x", (folder.path / "a.kln").string()}),
                     folder.staging()});
    const std::vector<Case> cases = {
        {"positional form", positional, ErrorCode::invalid_arguments,
         "relative URL without a base"},
        {"staging elsewhere", foreign_staging, ErrorCode::unavailable,
         "Export could not be saved: Invalid application download lease."},
        {"staging not a lease", bad_staging, ErrorCode::unavailable,
         "Export could not be saved: Invalid application download lease."},
        {"upper-case extension", upper_case, ErrorCode::invalid_arguments,
         "Choose a new absolute filename with the link's .kln or .xkln extension."},
        {"format of another link", wrong_format, ErrorCode::invalid_arguments,
         "Choose a new absolute filename with the link's .kln or .xkln extension."},
        {"relative destination", relative, ErrorCode::invalid_arguments,
         "Choose a new absolute filename with the link's .kln or .xkln extension."},
        {"link to this machine", local_link, ErrorCode::invalid_arguments,
         "Use the device's direct HTTP or HTTPS download address."},
        {"taken destination", export_request(device, folder, "taken.kln"), ErrorCode::conflict,
         "The destination already exists. Inspect it or choose a new filename; it was not "
         "replaced."},
    };
    for (const Case& c : cases) {
        const auto value = export_device_outing(c.request);
        ASSERT_FALSE(value) << c.name;
        EXPECT_EQ(value.error().code, c.code) << c.name;
        EXPECT_EQ(value.error().message, c.message) << c.name;
    }
    // Checked once after all cases, since they share the device and both folders: no request was
    // sent, the existing file kept its content and the foreign staging folder gained nothing.
    EXPECT_TRUE(device.requests().empty());
    EXPECT_EQ(read_file(folder.path / "taken.kln"), "mine");
    EXPECT_TRUE(fs::is_empty(elsewhere.path));
}

TEST(DeviceExport, AFileThatAppearsUnderTheDestinationMeanwhileIsKept) {
    DeviceStandIn device;
    TempFolder folder;
    device.take_over(outing_path, [&](const ServedRequest&, ServerConnection& connection) {
        // Written while the request is being served, after the early check found the name free and
        // before the body arrives. Only a publishing step that refuses to replace can keep this
        // file, and its message differs from the early one.
        std::ofstream(folder.path / "outing.kln") << "another program's";
        connection.write(testing::http_answer(200, {}, "the device's"));
    });
    const auto value = export_device_outing(export_request(device, folder));
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().code, ErrorCode::conflict);
    EXPECT_EQ(value.error().message, "The destination already exists; it was not replaced.");
    EXPECT_EQ(read_file(folder.path / "outing.kln"), "another program's");
    // The single entry is the other program's file, so the staged download has been removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

TEST(DeviceExport, ADeviceThatStallsIsGivenUpAfterItsTimeLimit) {
    DeviceStandIn device;
    device.take_over(outing_path, [](const ServedRequest&, ServerConnection& connection) {
        // Half of the announced 100 bytes arrive and then the handler holds the connection open,
        // so the export sees neither more data nor an end while it sleeps.
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(50, 'a'));
        std::this_thread::sleep_for(std::chrono::seconds(16));
    });
    TempFolder folder;
    const auto value = export_device_outing(export_request(device, folder));
    ASSERT_FALSE(value);
    // A stall is reported like a broken transfer, with the same code and retry hint, so callers
    // can treat both as worth another try.
    EXPECT_EQ(value.error().code, ErrorCode::busy);
    EXPECT_EQ(value.error().retry_after_ms, 250u);
    expect_empty(folder, "stalled");
}

// A piece the disk refuses ends the export with the save error at once, so
// what the rest of the body does never answers in its place.
TEST(DeviceExport, APieceTheDiskRefusesIsTheAnswerWhateverTheBodyDoesNext) {
    const std::string file = random_bytes(400'000);
    struct Case {
        std::string name;
        std::string head;
    };
    // Each ending has an error of its own in the cut-body test, busy for the first and incomplete
    // for the second, so either one appearing here would mean that it had hidden the save error.
    const std::vector<Case> cases = {
        {"the body then breaks off", "Content-Length: 1000000\r\n"},
        {"the body then ends short of its declared length",
         "X-Orsolt-Decoded-Content-Length: 1000000\r\n"},
    };
    // The order matters: a process takes its file size limit from its parent at start, so the
    // worker is started under 128 KiB and the limit is then lifted for the test itself. The
    // 400,000-byte body is well past it.
    std::optional<telemetry::testing::FileSizeLimit> limit(std::in_place, 131'072);
    testing::WorkerProcess worker;
    limit.reset();
    for (const Case& c : cases) {
        DeviceStandIn device;
        device.take_over(outing_path, [&](const ServedRequest&, ServerConnection& connection) {
            connection.write("HTTP/1.1 200 OK\r\n" + c.head + "Connection: close\r\n\r\n" + file);
        });
        TempFolder folder;
        // One worker serves both cases, so it also has to survive the first refused write and
        // answer again.
        const Json reply = worker.request("device_download", export_request(device, folder), "any");
        EXPECT_EQ(reply["error"]["code"], "unavailable") << c.name;
        EXPECT_EQ(reply["error"]["message"],
                  "The device export could not be saved. Check the destination directory and "
                  "free space.")
            << c.name;
        expect_empty(folder, c.name);
    }
}

TEST(DeviceExport, TheRealWorkerExportsAndWritesNothingToItsErrorStream) {
    DeviceStandIn device(DeviceContent{.exports = {{outing_path, "outing bytes"}}});
    TempFolder folder;
    testing::WorkerProcess worker({"--persistent"}, true);
    const Json reply = worker.request("device_download", export_request(device, folder), "any");
    EXPECT_TRUE(reply["error"].is_null()) << reply.dump();
    // "outing bytes" is 12 characters long.
    EXPECT_EQ(reply["value"]["bytes"], 12);
    EXPECT_EQ(read_file(folder.path / "outing.kln"), "outing bytes");
    // Input is closed first so that the persistent worker can finish; the exit status and error
    // stream read afterwards then cover its whole run, shutdown included.
    worker.close_input();
    EXPECT_EQ(worker.exit_status(), 0);
    EXPECT_EQ(worker.standard_error(), "");
}

}  // namespace
}  // namespace kelvanor::worker::devices
