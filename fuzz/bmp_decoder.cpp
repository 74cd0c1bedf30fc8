// Fuzzes the image decompression entry with arbitrary ".bmp" data, delivered in pieces whose
// size the input's first byte chooses.
#include "win/gdi.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at;
    size_t piece;
};

DWORD CALLBACK read_piece(LPSTR buffer, DWORD size, LPARAM param)
{
    auto* in = reinterpret_cast<Input*>(param);
    size_t n = in->size - in->at;
    if (n > size)
        n = size;
    if (n > in->piece)
        n = in->piece;
    std::memcpy(buffer, in->data + in->at, n);
    in->at += n;
    return DWORD(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Input in { data + 1, size - 1, 0, size_t(data[0]) * 16 + 1 };
    HBITMAP bitmap = nullptr;
    DecompressImageInfo info {};
    info.dwSize = sizeof info;
    info.phBM = &bitmap;
    info.iBitDepth = 32;
    info.lParam = reinterpret_cast<LPARAM>(&in);
    info.iScale = 100;
    info.iMaxWidth = 2000;
    info.iMaxHeight = 2000;
    info.pfnGetData = read_piece;
    if (SUCCEEDED(DecompressImageIndirect(&info)) && bitmap) {
        BITMAP record {};
        GetObject(bitmap, sizeof record, &record);
        // Touch every pixel, so a wrong size shows as a read out of bounds.
        const auto* pixels = static_cast<const volatile uint32_t*>(record.bmBits);
        uint32_t sum = 0;
        for (long i = 0; i < long(record.bmWidth) * record.bmHeight; ++i)
            sum += pixels[i];
        (void)sum;
        DeleteObject(bitmap);
    }
    return 0;
}
