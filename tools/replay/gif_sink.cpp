// The clip as an animated GIF (giflib): each picture writes only the rectangle that changed since the
// one before, with the 16 standard colours as the global map and a map of its own where it needs
// other colours (an explosion's greys, a 256-colour picture).
#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_map>

#include "clip.h"
#include "platform/at.h"

namespace kovrel {

namespace {

constexpr int MostDelay = 65535; // centiseconds, in 16 bits

struct Rectangle {
    int left = 0, top = 0, width = 0, height = 0;
};

// The smallest rectangle holding every pixel that differs; empty when none does.
Rectangle Changed(const ClipPicture& before, const ClipPicture& after) {
    int top = ClipHeight, bottom = -1, left = ClipWidth, right = -1;
    for (int y = 0; y < ClipHeight; ++y) {
        const std::uint32_t* a = before.data() + y * ClipWidth;
        const std::uint32_t* b = after.data() + y * ClipWidth;
        if (std::equal(a, a + ClipWidth, b)) continue;
        top = std::min(top, y);
        bottom = y;
        int first = 0, last = ClipWidth - 1;
        while (a[first] == b[first]) ++first;
        while (a[last] == b[last]) --last;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (bottom < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

GifColorType Colour(std::uint32_t rgb) {
    return {static_cast<GifByteType>(rgb >> 16), static_cast<GifByteType>(rgb >> 8),
            static_cast<GifByteType>(rgb)};
}

std::uint32_t Packed(const Rgb& c) {
    return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
}

// The colours of a rectangle as indexes into a map.
struct IndexedRectangle {
    std::vector<GifByteType> pixels;
    std::vector<std::uint32_t> colours; // a map of the rectangle's own; empty: the global one
};

int MapSize(std::size_t colours) {
    int size = 2;
    while (static_cast<std::size_t>(size) < colours) size *= 2;
    return size;
}

class GifSink final : public ClipSink {
  public:
    GifSink(GifFileType* gif, int fps) : gif_(gif), fps_(fps) {
        for (int i = 0; i < 16; ++i) global_[Packed(At(StandardPalette, i))] = static_cast<GifByteType>(i);
    }
    ~GifSink() override {
        if (gif_ != nullptr) Close();
    }
    void Picture(const ClipPicture& picture, int slots) override;
    bool Close() override;

  private:
    void Write(const ClipPicture& picture, int slots);
    IndexedRectangle Index(const ClipPicture& picture, const Rectangle& r) const;
    int Centiseconds(int slots);
    bool PutImage(const ClipPicture& picture, const Rectangle& r, int delay);

    GifFileType* gif_;
    int fps_;
    bool ok_ = true;
    std::unordered_map<std::uint32_t, GifByteType> global_;
    ClipPicture shown_;   // the last picture written
    ClipPicture pending_; // waiting for its length: a next picture may be the same
    int pendingSlots_ = 0;
    std::uint64_t slotsWritten_ = 0;
};

void GifSink::Picture(const ClipPicture& picture, int slots) {
    if (pendingSlots_ > 0 && picture == pending_) {
        pendingSlots_ += slots;
        return;
    }
    if (pendingSlots_ > 0) Write(pending_, pendingSlots_);
    pending_ = picture;
    pendingSlots_ = slots;
}

// Every pixel of the rectangle by the global map; false at the first colour it lacks.
bool IndexByGlobal(const ClipPicture& picture, const Rectangle& r,
                   const std::unordered_map<std::uint32_t, GifByteType>& map,
                   std::vector<GifByteType>& pixels) {
    std::size_t i = 0;
    for (int y = r.top; y < r.top + r.height; ++y) {
        for (int x = r.left; x < r.left + r.width; ++x) {
            const auto found = map.find(At(picture, y * ClipWidth + x));
            if (found == map.end()) return false;
            pixels[i++] = found->second;
        }
    }
    return true;
}

IndexedRectangle GifSink::Index(const ClipPicture& picture, const Rectangle& r) const {
    IndexedRectangle out;
    out.pixels.resize(static_cast<std::size_t>(r.width * r.height));
    if (IndexByGlobal(picture, r, global_, out.pixels)) return out;
    std::unordered_map<std::uint32_t, GifByteType> own;
    std::size_t i = 0;
    for (int y = r.top; y < r.top + r.height; ++y) {
        for (int x = r.left; x < r.left + r.width; ++x) {
            const std::uint32_t rgb = At(picture, y * ClipWidth + x);
            auto found = own.find(rgb);
            // A screen shows at most 256 colours and the border's black: past 256 the last one stands in.
            if (found == own.end() && own.size() < 256) {
                found = own.emplace(rgb, static_cast<GifByteType>(own.size())).first;
                out.colours.push_back(rgb);
            }
            out.pixels[i++] = found != own.end() ? found->second : 255;
        }
    }
    return out;
}

// Centiseconds for so many slots more, rounded on the running total so that the whole keeps its length.
int GifSink::Centiseconds(int slots) {
    const auto fps = static_cast<std::uint64_t>(fps_);
    const auto cs = [fps](std::uint64_t s) { return (s * 100 + fps / 2) / fps; };
    const std::uint64_t delay = cs(slotsWritten_ + static_cast<std::uint64_t>(slots)) - cs(slotsWritten_);
    slotsWritten_ += static_cast<std::uint64_t>(slots);
    return static_cast<int>(delay);
}

bool GifSink::PutImage(const ClipPicture& picture, const Rectangle& r, int delay) {
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay, NO_TRANSPARENT_COLOR};
    std::array<GifByteType, 4> extension{};
    EGifGCBToExtension(&control, extension.data());
    IndexedRectangle indexed = Index(picture, r);
    ColorMapObject* map = nullptr;
    if (!indexed.colours.empty()) {
        std::vector<GifColorType> colours(static_cast<std::size_t>(MapSize(indexed.colours.size())));
        std::transform(indexed.colours.begin(), indexed.colours.end(), colours.begin(), Colour);
        map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    }
    bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension.data()) == GIF_OK &&
              EGifPutImageDesc(gif_, r.left, r.top, r.width, r.height, false, map) == GIF_OK;
    for (int y = 0; ok && y < r.height; ++y)
        ok = EGifPutLine(gif_, &At(indexed.pixels, y * r.width), r.width) == GIF_OK;
    GifFreeMapObject(map);
    return ok;
}

void GifSink::Write(const ClipPicture& picture, int slots) {
    if (!ok_) return;
    Rectangle r{0, 0, ClipWidth, ClipHeight};
    if (!shown_.empty()) r = Changed(shown_, picture);
    if (r.width == 0) r = {0, 0, 1, 1}; // the same picture again: one pixel carries its time
    // A delay holds at most 655.35 s: a picture that lasts longer is given again, one pixel of it, for
    // the rest of its time.
    for (int delay = Centiseconds(slots); ok_;) {
        const int part = std::min(delay, MostDelay);
        ok_ = PutImage(picture, r, part);
        delay -= part;
        if (delay == 0) break;
        r = {0, 0, 1, 1};
    }
    shown_ = picture;
}

bool GifSink::Close() {
    if (pendingSlots_ > 0) Write(pending_, pendingSlots_);
    pendingSlots_ = 0;
    int error = 0;
    ok_ = EGifCloseFile(gif_, &error) == GIF_OK && ok_;
    gif_ = nullptr;
    return ok_;
}

// The screen's size, the global map, and the loop for ever (the NETSCAPE2.0 application block).
bool PutHeader(GifFileType* gif) {
    std::array<GifColorType, 16> colours{};
    for (int i = 0; i < 16; ++i) At(colours, i) = Colour(Packed(At(StandardPalette, i)));
    ColorMapObject* map = GifMakeMapObject(16, colours.data());
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, ClipWidth, ClipHeight, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    static const GifByteType application[] = "NETSCAPE2.0";
    static const GifByteType loop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, application) == GIF_OK &&
         EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    return ok;
}

} // namespace

std::unique_ptr<ClipSink> OpenGifSink(const std::filesystem::path& path, int fps) {
    // Opened here rather than by giflib, which gives its files mode 0600 whatever the umask says.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    int error = 0;
    GifFileType* gif = EGifOpenFileHandle(fd, &error);
    if (gif == nullptr) {
        ::close(fd);
        return nullptr;
    }
    if (!PutHeader(gif)) {
        EGifCloseFile(gif, &error);
        return nullptr;
    }
    return std::make_unique<GifSink>(gif, fps);
}

} // namespace kovrel
