// libFuzzer target for the bitmap and icon readers: whatever they accept, every byte they claim for
// the colour table, the pixel bits and the masks is read here, so that AddressSanitizer reports any
// claim beyond the input. A corpus of small .bmp (file header removed or not) and .ico files, e.g. made
// by convert, helps it along.
#include <cstddef>
#include <cstdint>

#include "FuzzHome.h"
#include "utils/IconFile.h"
#include "utils/PackedDib.h"

namespace {

volatile unsigned g_sink;

void Touch(const BYTE* data, size_t from, size_t count) {
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += data[from + i];
    g_sink = sum;
}

void FuzzDib(const BYTE* data, size_t size) {
    auto layout = MeasurePackedDib(data, size);
    if (!layout)
        return;
    Touch(data, 0, layout->headerSize);
    Touch(data, layout->colourTableOffset, static_cast<size_t>(layout->colours) * layout->entrySize);
    Touch(data, layout->bitsOffset, layout->bitsSize);
    g_sink = static_cast<unsigned>(DibColourTable(data, *layout).size());
    g_sink = static_cast<unsigned>(DecodePackedDib(data, *layout).size());
    PackedDibSize(data, size);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qrt::fuzz::PrivateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzDib(data, size);
    if (size > 14)
        FuzzDib(data + 14, size - 14);

    std::vector<IconImage> images;
    if (ReadIconImages(data, size, images)) {
        for (const IconImage& image : images) {
            Touch(data, image.offset, image.size);
            if (!image.usable)
                continue;
            const BYTE* bytes = data + image.offset;
            size_t colourBytes = DibRowBytes(image.width, image.depth) * image.height;
            size_t maskBytes = DibRowBytes(image.width, 1) * image.height;
            Touch(bytes, image.colourBitsOffset, colourBytes);
            Touch(bytes, image.maskBitsOffset, maskBytes);
        }
        g_sink = static_cast<unsigned>(ChooseIconImage(images) + 1);
    }
    return 0;
}
