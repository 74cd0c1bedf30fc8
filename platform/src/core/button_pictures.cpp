/*
 * Builds small bitmap files in memory and stores them in a folder. The writer goes through buttons
 * 1 to 5, skips names that already exist, and has the builder produce the bytes for the rest. A
 * failure on one picture does not stop the others, but makes the final result false.
 */
#include "core/button_pictures.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

void put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

} // namespace

std::string button_picture_name(int button)
{
    return "appbutton" + std::to_string(button) + ".bmp";
}

std::vector<uint8_t> make_button_picture(int button)
{
    static const uint32_t colours[] = { 0x2060C0, 0x20A040, 0xC08020, 0x8040B0, 0xC02020 };
    // The button must be at least 1, as 0 would index before the table; 6 would wrap to the first
    // colour.
    const uint32_t colour = colours[(button - 1) % 5];
    const int size = 16;
    const uint32_t row_bytes = size * 3; // a multiple of 4
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    // The pixels start after a 14-byte file header and a 40-byte info header, so the file is 54 +
    // 48 * 16 = 822 bytes.
    put32(out, 54 + row_bytes * size);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, size);
    // A positive height means rows are stored bottom up; the picture is symmetric, so the loop can
    // ignore that.
    put32(out, size);
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, row_bytes * size);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            bool frame = x == 0 || y == 0 || x == size - 1 || y == size - 1;
            bool dot = x >= 6 && x < 10 && y >= 6 && y < 10;
            uint32_t pixel = frame ? 0x000000 : dot ? 0xFFFFFF : colour;
            // Bitmap pixels are stored blue, green, red.
            out.push_back(uint8_t(pixel));
            out.push_back(uint8_t(pixel >> 8));
            out.push_back(uint8_t(pixel >> 16));
        }
    return out;
}

bool write_button_pictures(const std::string& host_folder)
{
    bool ok = true;
    for (int button = 1; button <= 5; ++button) {
        std::string path = host_folder + "/" + button_picture_name(button);
        struct stat st;
        if (::stat(path.c_str(), &st) == 0)
            continue;
        std::vector<uint8_t> bytes = make_button_picture(button);
        // Writing under a temporary name keeps a partial file from being taken for a finished
        // picture by the stat check on a later run.
        std::string temp = path + ".new";
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            ok = false;
            continue;
        }
        bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
        // close comes first in the expression so that it runs even after a short write.
        written = ::close(fd) == 0 && written;
        if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
            ::unlink(temp.c_str());
            ok = false;
        }
    }
    return ok;
}

} // namespace platform
