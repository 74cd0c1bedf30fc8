// The GDI handle table and the objects behind it: device contexts, bitmaps, brushes, pens,
// regions, fonts and icons. Handles carry generation counts, so a deleted handle never matches.
#pragma once

#include "gdi/surface.h"
#include "win/gdi.h"

#include <memory>
#include <vector>

namespace platform {

enum class GdiType { dc, bitmap, brush, pen, font, region, icon };

class GdiObject {
public:
    virtual ~GdiObject() = default;
    virtual GdiType type() const = 0;
    bool stock = false; // stock objects are never deleted
};

class BitmapObject final : public GdiObject {
public:
    GdiType type() const override { return GdiType::bitmap; }
    std::shared_ptr<Surface> surface;
    bool dib = false;
    HDC selected_in = nullptr; // the memory DC it is selected into, if any
};

class BrushObject final : public GdiObject {
public:
    GdiType type() const override { return GdiType::brush; }
    COLORREF colour = 0;
    bool hollow = false;
};

class PenObject final : public GdiObject {
public:
    GdiType type() const override { return GdiType::pen; }
    int style = PS_SOLID;
    int width = 0;
    COLORREF colour = 0;
};

class RegionObject final : public GdiObject {
public:
    GdiType type() const override { return GdiType::region; }
    RECT rect {};
};

class FontFace;

class FontObject final : public GdiObject {
public:
    GdiType type() const override { return GdiType::font; }
    LOGFONTW log {};
    std::shared_ptr<FontFace> face;
};

class IconObject final : public GdiObject {
public:
    GdiType type() const override { return GdiType::icon; }
    std::shared_ptr<Surface> colour;
    std::shared_ptr<Surface> mask; // may be null: the colour bitmap is drawn as it is
};

enum class DcKind { screen, memory, window };

class DcObject final : public GdiObject {
public:
    GdiType type() const override { return GdiType::dc; }
    DcKind kind = DcKind::memory;
    HWND hwnd = nullptr;
    HWND top_level = nullptr; // window DCs: the window whose surface it draws into
    std::shared_ptr<Surface> surface; // what the DC draws into
    POINT origin {}; // surface position of the DC's (0, 0)
    RECT bounds {}; // the part of the surface the DC may reach, in DC coordinates
    bool has_clip = false;
    RECT clip {}; // in DC coordinates
    bool painting = false; // made by BeginPaint
    // Window DCs: the pixels of the window's visible children as they were when the DC was made,
    // put back when it is released, so that a parent's drawing never covers its children.
    struct KeptPixels {
        RECT rect {}; // in DC coordinates, within bounds
        std::vector<uint32_t> pixels;
    };
    std::vector<KeptPixels> kept_children;

    HGDIOBJ bitmap = nullptr;
    std::shared_ptr<BitmapObject> bitmap_object;
    HGDIOBJ brush = nullptr;
    std::shared_ptr<BrushObject> brush_object;
    HGDIOBJ pen = nullptr;
    std::shared_ptr<PenObject> pen_object;
    HGDIOBJ font = nullptr;
    std::shared_ptr<FontObject> font_object;

    COLORREF text_colour = 0;
    COLORREF bk_colour = 0xFFFFFF;
    int bk_mode = OPAQUE;
    POINT position {};

    // The rectangle drawing may touch, in DC coordinates: the bounds within the clip.
    RECT visible() const { return has_clip ? intersect(bounds, clip) : bounds; }
};

HGDIOBJ gdi_insert(std::shared_ptr<GdiObject> object);
std::shared_ptr<GdiObject> gdi_lookup(HGDIOBJ handle);
bool gdi_remove(HGDIOBJ handle);

template <class T> std::shared_ptr<T> gdi_get(HGDIOBJ handle, GdiType expected)
{
    auto object = gdi_lookup(handle);
    if (!object || object->type() != expected)
        return nullptr;
    return std::static_pointer_cast<T>(object);
}

inline std::shared_ptr<DcObject> dc_get(HDC dc)
{
    return gdi_get<DcObject>(reinterpret_cast<HGDIOBJ>(dc), GdiType::dc);
}

// A new DC (screen, memory or window) with the stock objects selected.
HDC dc_create(std::shared_ptr<DcObject> dc);
// Deselects what the DC holds and removes it.
bool dc_destroy(HDC dc);

// Serialises changes of which DC a bitmap is selected into.
void gdi_lock();
void gdi_unlock();

} // namespace platform
