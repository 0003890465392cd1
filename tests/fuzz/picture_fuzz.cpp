// The picture reader on any file: it never reads or writes outside its buffers, and what it keeps
// is a whole picture with a palette the colour registers can hold.
#include <cstddef>
#include <cstdint>

#include "fuzz_file.h"
#include "ui/picture.h"

using namespace kovrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WriteFuzzFile("data.1", data, size);
    PcxPicture picture;
    LoadPicture("data.1", picture);
    if (picture.pixels) {
        for (const std::uint8_t component : picture.palette)
            if (component > 63) __builtin_trap();
    }
    ShowPicture("data.1");
    return 0;
}
