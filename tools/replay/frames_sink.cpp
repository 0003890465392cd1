// The clip as numbered PNG files, one per slot, for tools that take a picture sequence at a fixed
// rate. A picture that lasts several slots is written once and linked under the other numbers; one
// that lasts longer than LongestPicture (a player who left the game standing) is cut to it, so that
// a long stand does not fill the folder with links.
#include <cstdio>
#include <regex>
#include <system_error>

#include "clip.h"
#include "hosts/script/png_writer.h"

namespace kovrel {

namespace fs = std::filesystem;

namespace {

constexpr int LongestPicture = 10; // seconds

class FramesSink final : public ClipSink {
  public:
    FramesSink(fs::path folder, int fps) : folder_(std::move(folder)), mostSlots_(fps * LongestPicture) {}
    void Picture(const ClipPicture& picture, int slots) override;
    bool Close() override;

  private:
    fs::path Next() {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(++count_));
        return folder_ / name;
    }

    fs::path folder_;
    int mostSlots_;
    unsigned long long count_ = 0;
    int cut_ = 0; // pictures cut to the longest
    bool ok_ = true;
};

void FramesSink::Picture(const ClipPicture& picture, int slots) {
    if (slots > mostSlots_) {
        slots = mostSlots_;
        ++cut_;
    }
    const fs::path first = Next();
    ok_ = WritePng(first, ClipWidth, ClipHeight, picture) && ok_;
    for (int i = 1; i < slots; ++i) {
        const fs::path again = Next();
        std::error_code ec;
        fs::create_hard_link(first, again, ec);
        if (ec) ok_ = fs::copy_file(first, again, fs::copy_options::overwrite_existing, ec) && ok_;
    }
}

bool FramesSink::Close() {
    if (cut_ > 0)
        std::fprintf(stderr,
                     "kovrel-replay: %d picture%s lasting over %d s last%s %d s in the frames; the GIF keeps "
                     "%s length\n",
                     cut_, cut_ > 1 ? "s" : "", LongestPicture, cut_ > 1 ? "" : "s", LongestPicture,
                     cut_ > 1 ? "their" : "its");
    return ok_;
}

// The frames an earlier clip left in the folder go, so that it holds this clip alone: written over,
// they would be written through their links to one another (and through any link left in their
// place), and those past this clip's end would stay in the sequence.
void RemoveEarlierFrames(const fs::path& folder) {
    static const std::regex Frame(R"(frame-[0-9]{6,}\.png)");
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        if (std::regex_match(entry.path().filename().string(), Frame)) fs::remove(entry.path(), ec);
}

} // namespace

std::unique_ptr<ClipSink> OpenFramesSink(const fs::path& folder, int fps) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) return nullptr;
    RemoveEarlierFrames(folder);
    return std::make_unique<FramesSink>(folder, fps);
}

} // namespace kovrel
