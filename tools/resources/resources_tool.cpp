// Draws the program's resources (the menu bar's two image strips of 17 pictures, the program
// icon) and writes them, with the menu-bar resources, as C++ that registers them at start.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t transparent = 0xFF00FF;

// A square canvas drawn in units of a 16-pixel design, k pixels per unit.
struct Canvas {
    int size;
    int k;
    std::vector<uint32_t> pixels;
    Canvas(int design, int scale)
        : size(design * scale)
        , k(scale)
        , pixels(size_t(size) * size_t(size), transparent)
    {
    }

    void dot(int x, int y, uint32_t c)
    {
        if (x >= 0 && y >= 0 && x < size && y < size)
            pixels[size_t(y) * size_t(size) + size_t(x)] = c;
    }
    // A filled rectangle of design units [x0, x1) x [y0, y1).
    void fill(int x0, int y0, int x1, int y1, uint32_t c)
    {
        for (int y = y0 * k; y < y1 * k; ++y)
            for (int x = x0 * k; x < x1 * k; ++x)
                dot(x, y, c);
    }
    void frame(int x0, int y0, int x1, int y1, uint32_t c)
    {
        fill(x0, y0, x1, y0 + 1, c);
        fill(x0, y1 - 1, x1, y1, c);
        fill(x0, y0, x0 + 1, y1, c);
        fill(x1 - 1, y0, x1, y1, c);
    }
    // A line between the centres of two design cells, one unit thick.
    void line(int x0, int y0, int x1, int y1, uint32_t c)
    {
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) * k * 2 + 1;
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            const double x = (x0 + (x1 - x0) * t + 0.5) * k, y = (y0 + (y1 - y0) * t + 0.5) * k;
            for (int dy = 0; dy < k; ++dy)
                for (int dx = 0; dx < k; ++dx)
                    dot(int(x - k / 2.0) + dx, int(y - k / 2.0) + dy, c);
        }
    }
    // A filled triangle pointing right, its tip at (x1, middle).
    void play(int x0, int y0, int x1, int y1, uint32_t c)
    {
        for (int y = y0 * k; y < y1 * k; ++y) {
            const double middle = (y0 + y1) * k / 2.0;
            const double half = (y1 - y0) * k / 2.0;
            const double reach = x0 * k + (x1 - x0) * k * (1.0 - std::abs(y + 0.5 - middle) / half);
            for (int x = x0 * k; x < int(reach); ++x)
                dot(x, y, c);
        }
    }
    void ring(double cx, double cy, double r, uint32_t c, double from = 0, double to = 360)
    {
        for (int a = int(from * 4); a <= int(to * 4); ++a) {
            const double angle = a / 4.0 * 3.14159265 / 180;
            const double x = (cx + r * std::cos(angle)) * k, y = (cy - r * std::sin(angle)) * k;
            for (int dy = 0; dy < k; ++dy)
                for (int dx = 0; dx < k; ++dx)
                    dot(int(x) + dx, int(y) + dy, c);
        }
    }
};

constexpr uint32_t ink = 0x202020, blue = 0x1F5FBF, green = 0x2F8F2F, red = 0xC02020, paper = 0xF0F0E0,
                   folder = 0xE0B040;

void draw(Canvas& c, int index)
{
    switch (index) {
    case 0: // play in order
        c.play(4, 3, 13, 13, green);
        break;
    case 1: // repeat one
        c.ring(8, 8, 5, blue, 30, 330);
        c.fill(7, 5, 9, 11, ink);
        break;
    case 2: // repeat all
        c.ring(8, 8, 5, blue, 30, 330);
        c.play(11, 1, 14, 6, blue);
        break;
    case 3: // shuffle
        c.line(2, 4, 13, 12, blue);
        c.line(2, 12, 13, 4, blue);
        c.play(12, 2, 15, 6, blue);
        c.play(12, 10, 15, 14, blue);
        break;
    case 4: // play once and stop
        c.play(2, 3, 10, 13, green);
        c.fill(11, 3, 14, 13, ink);
        break;
    case 5: // up one folder
        c.fill(1, 5, 15, 14, folder);
        c.fill(1, 3, 7, 5, folder);
        c.line(8, 12, 8, 7, ink);
        c.line(5, 9, 8, 6, ink);
        c.line(11, 9, 8, 6, ink);
        break;
    case 6: // new folder
        c.fill(1, 5, 15, 14, folder);
        c.fill(1, 3, 7, 5, folder);
        c.fill(7, 7, 9, 13, ink);
        c.fill(5, 9, 11, 11, ink);
        break;
    case 7: // copy
        c.fill(2, 2, 10, 11, paper);
        c.frame(2, 2, 10, 11, ink);
        c.fill(6, 5, 14, 14, paper);
        c.frame(6, 5, 14, 14, ink);
        break;
    case 8: // cut
        c.line(4, 2, 10, 10, ink);
        c.line(11, 2, 5, 10, ink);
        c.ring(4, 12, 2, ink);
        c.ring(11, 12, 2, ink);
        break;
    case 9: // paste
        c.fill(3, 3, 13, 15, folder);
        c.fill(5, 6, 11, 13, paper);
        c.fill(6, 1, 10, 4, ink);
        break;
    case 10: // delete
        c.line(3, 3, 12, 12, red);
        c.line(12, 3, 3, 12, red);
        break;
    case 11: // rename
        c.frame(1, 5, 15, 11, ink);
        c.fill(3, 7, 9, 9, blue);
        c.fill(10, 4, 11, 12, ink);
        break;
    case 12: // properties
        c.ring(8, 8, 6, blue);
        c.fill(7, 4, 9, 6, blue);
        c.fill(7, 7, 9, 12, blue);
        break;
    case 13: // mail
        c.fill(1, 4, 15, 12, paper);
        c.frame(1, 4, 15, 12, ink);
        c.line(1, 4, 8, 9, ink);
        c.line(14, 4, 8, 9, ink);
        break;
    case 14: // beam
        c.fill(2, 7, 5, 10, red);
        c.ring(4, 8, 4, ink, -40, 40);
        c.ring(4, 8, 7, ink, -40, 40);
        c.ring(4, 8, 10, ink, -30, 30);
        break;
    case 15: // select all
        for (int i = 2; i < 14; i += 2) {
            c.fill(i, 2, i + 1, 3, ink);
            c.fill(i, 13, i + 1, 14, ink);
            c.fill(2, i, 3, i + 1, ink);
            c.fill(13, i, 14, i + 1, ink);
        }
        c.fill(5, 5, 11, 11, blue);
        break;
    default: // 16: refresh
        c.ring(8, 8, 5, green, 60, 360);
        c.play(9, 1, 13, 6, green);
        break;
    }
}

// The strip of 17 pictures side by side at k pixels per design unit.
std::vector<uint32_t> strip(int k, int& width, int& height)
{
    const int size = 16 * k;
    width = size * 17;
    height = size;
    std::vector<uint32_t> out(size_t(width) * size_t(height));
    for (int i = 0; i < 17; ++i) {
        Canvas c(16, k);
        draw(c, i);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                out[size_t(y) * size_t(width) + size_t(i * size + x)]
                    = c.pixels[size_t(y) * size_t(size) + size_t(x)];
    }
    return out;
}

// The program's icon: a microphone over a sound wave.
std::vector<uint32_t> icon(int& size)
{
    Canvas c(16, 2);
    size = c.size;
    c.fill(0, 0, 16, 16, 0x1F3F7F);
    c.fill(6, 2, 10, 9, 0xE0E0E0);
    c.ring(8, 7, 4, 0xE0E0E0, 180, 360);
    c.fill(7, 11, 9, 13, 0xE0E0E0);
    c.fill(5, 13, 11, 14, 0xE0E0E0);
    return c.pixels;
}

void write_array(std::ofstream& out, const char* name, const std::vector<uint32_t>& pixels)
{
    out << "const DWORD " << name << "[] = {";
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i % 12 == 0)
            out << "\n   ";
        char text[16];
        std::snprintf(text, sizeof text, " 0x%06X,", pixels[i] & 0xFFFFFF);
        out << text;
    }
    out << "\n};\n\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: resources_tool OUTPUT.cpp\n");
        return 2;
    }
    std::ofstream out(argv[1]);
    if (!out) {
        std::fprintf(stderr, "resources_tool: cannot write %s\n", argv[1]);
        return 1;
    }
    int small_width, small_height, large_width, large_height, icon_size;
    const std::vector<uint32_t> small = strip(1, small_width, small_height);
    const std::vector<uint32_t> large = strip(2, large_width, large_height);
    const std::vector<uint32_t> program_icon = icon(icon_size);
    out << "// The program's resources, drawn by tools/resources/resources_tool; do not edit.\n";
    out << "#include \"tools/resources/program_resources.h\"\n#include \"win/menu.h\"\n\nnamespace {\n\n";
    write_array(out, "strip_16", small);
    write_array(out, "strip_32", large);
    write_array(out, "program_icon", program_icon);
    out << "} // namespace\n\n";
    out << "void register_program_resources()\n{\n";
    out << "    RegisterResourceBitmap(115, " << small_width << ", " << small_height << ", strip_16);\n";
    out << "    RegisterResourceBitmap(125, " << large_width << ", " << large_height << ", strip_32);\n";
    out << "    RegisterResourceIcon(116, " << icon_size << ", " << icon_size << ", program_icon);\n";
    out << "    // Each menu-bar resource holds one button, which the program deletes when it fills the "
           "bar.\n";
    out << "    const UINT command = 40011;\n    const LPCWSTR text = u\"Empty\";\n";
    out << "    for (UINT id = 117; id <= 121; ++id)\n        RegisterResourceMenuBar(id, 1, &command, "
           "&text);\n";
    out << "}\n";
    return out ? 0 : 1;
}
