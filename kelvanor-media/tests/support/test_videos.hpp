#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvanor-media/frame_delivery.hpp"

namespace kelvanor::media::testing {

// A folder of its own under the system temporary folder, removed at the end.
class TempFolder {
  public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Every frame of a counter video shows its own number as 16 vertical bars,
// lowest bit on the left: a white bar is a set bit.
inline constexpr int counter_bits = 16;

struct CounterVideo {
    int width = 320;
    int height = 240;
    int frame_rate = 25;
    double seconds = 10.0;
    int keyframe_interval = 25;
    bool with_sound = true;
    bool index_at_front = false;  // the container index before the media data
};

// Makes the video with the ffmpeg program; fails the test when it cannot.
std::filesystem::path make_counter_video(const std::filesystem::path& folder,
                                         const std::string& name, const CounterVideo& video);

// The frame number shown in a decoded picture.
int read_frame_number(const BgraImage& image);

// Runs a program with its arguments (tests only) and gives its exit code.
int run_program(const std::string& command_line);

}  // namespace kelvanor::media::testing

namespace kelvanor::media::testing {

// The frame numbers of every frame of a counter video, decoded by the ffmpeg
// program into raw BGRA.
std::vector<int> frame_numbers_of(const std::filesystem::path& video, int width, int height);

}  // namespace kelvanor::media::testing
