// The clip as numbered PNG files, one per slot, for tools that take a picture sequence at a fixed
// rate. A picture that lasts several slots is written once and linked under the other numbers.
#include <cstdio>
#include <system_error>

#include "clip.h"
#include "hosts/script/png_writer.h"

namespace kovrel {

namespace fs = std::filesystem;

namespace {

class FramesSink final : public ClipSink {
  public:
    explicit FramesSink(fs::path folder) : folder_(std::move(folder)) {}
    void Picture(const ClipPicture& picture, int slots) override;
    bool Close() override { return ok_; }

  private:
    fs::path Next() {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(++count_));
        return folder_ / name;
    }

    fs::path folder_;
    unsigned long long count_ = 0;
    bool ok_ = true;
};

void FramesSink::Picture(const ClipPicture& picture, int slots) {
    const fs::path first = Next();
    ok_ = WritePng(first, ClipWidth, ClipHeight, picture) && ok_;
    for (int i = 1; i < slots; ++i) {
        const fs::path again = Next();
        std::error_code ec;
        fs::create_hard_link(first, again, ec);
        if (ec) ok_ = fs::copy_file(first, again, fs::copy_options::overwrite_existing, ec) && ok_;
    }
}

} // namespace

std::unique_ptr<ClipSink> OpenFramesSink(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) return nullptr;
    return std::make_unique<FramesSink>(folder);
}

} // namespace kovrel
