// The GDI handle table, stock objects, selection, deletion and the object queries.
#include "gdi/gdi_object.h"
#include "core/handle_slots.h"
#include "core/kernel_object.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// A handle is (slot + 1) << 16 | generation << 4 | 0xD: never null and never a small integer.
constexpr uintptr_t generation_mask = 0xFFF;

using Table = HandleSlots<GdiObject, std::recursive_mutex, generation_mask>;

// Keeps GDI objects in one locked table and gives out handles that encode a slot and its
// generation. Creation goes through gdi_insert, and calls that take a handle resolve it to a
// shared pointer, so an object in use survives the removal of its handle. A DC stores both the
// handle and the object of what is selected into it: the handle is what callers get back, the
// object is what drawing uses. Bitmaps also record the DC that holds them, and that link is
// changed under the table lock.
Table& table()
{
    static Table* t = new Table; // never destroyed: objects may be deleted during exit
    return *t;
}

// Checks only the handle's form and splits it; whether the slot still holds that generation is
// left to the table. 0x3002D has tag 0xD, slot 3 - 1 = 2 and generation 2.
bool decode(HGDIOBJ handle, size_t& index, uintptr_t& generation)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if ((value & 0xF) != 0xD || (value >> 16) == 0)
        return false;
    index = (value >> 16) - 1;
    generation = (value >> 4) & generation_mask;
    return true;
}

} // namespace

// The mutex is recursive, so the thread holding it may lock it again; DeleteObject relies on this
// when it calls dc_get in between. Each call needs a matching gdi_unlock.
void gdi_lock()
{
    table().mutex().lock();
}
void gdi_unlock()
{
    table().mutex().unlock();
}

HGDIOBJ gdi_insert(std::shared_ptr<GdiObject> object)
{
    size_t index;
    uintptr_t generation;
    table().insert(std::move(object), index, generation);
    // The slot is stored plus one so that the upper part is never zero, which decode uses to
    // refuse small values. Slot 0 with generation 1 becomes 0x1001D.
    return reinterpret_cast<HGDIOBJ>(((index + 1) << 16) | (generation << 4) | 0xD);
}

// The returned pointer shares ownership, so the object stays usable even if another thread removes
// the handle meanwhile.
std::shared_ptr<GdiObject> gdi_lookup(HGDIOBJ handle)
{
    if (auto object = table().find_handle(handle, decode))
        return object;
    set_error(ERROR_INVALID_HANDLE);
    return nullptr;
}

bool gdi_remove(HGDIOBJ handle)
{
    if (table().take_handle(handle, decode)) // the object goes outside the table's lock
        return true;
    set_error(ERROR_INVALID_HANDLE);
    return false;
}

namespace {

// Indexes that are not filled stay null, and GetStockObject refuses them like numbers out of
// range.
struct Stock {
    HGDIOBJ objects[SYSTEM_FONT + 1] = {};
    HGDIOBJ default_bitmap = nullptr;
};

HGDIOBJ make_stock_brush(COLORREF colour, bool hollow)
{
    auto brush = std::make_shared<BrushObject>();
    // The stock flag makes DeleteObject report success while leaving the object in place.
    brush->stock = true;
    brush->colour = colour;
    brush->hollow = hollow;
    return gdi_insert(brush);
}

HGDIOBJ make_stock_pen(COLORREF colour, int style)
{
    auto pen = std::make_shared<PenObject>();
    pen->stock = true;
    pen->colour = colour;
    pen->style = style;
    return gdi_insert(pen);
}

// Built on first use and then shared by all DCs, hence never freed.
Stock& stock()
{
    static Stock* s = [] {
        auto* made = new Stock;
        made->objects[WHITE_BRUSH] = make_stock_brush(RGB(255, 255, 255), false);
        made->objects[LTGRAY_BRUSH] = make_stock_brush(RGB(192, 192, 192), false);
        made->objects[GRAY_BRUSH] = make_stock_brush(RGB(128, 128, 128), false);
        made->objects[DKGRAY_BRUSH] = make_stock_brush(RGB(64, 64, 64), false);
        made->objects[BLACK_BRUSH] = make_stock_brush(RGB(0, 0, 0), false);
        made->objects[NULL_BRUSH] = make_stock_brush(0, true);
        made->objects[WHITE_PEN] = make_stock_pen(RGB(255, 255, 255), PS_SOLID);
        made->objects[BLACK_PEN] = make_stock_pen(RGB(0, 0, 0), PS_SOLID);
        made->objects[NULL_PEN] = make_stock_pen(0, PS_NULL);
        // Inserted without a face; dc_font_face makes one when text is first measured or drawn
        // with it.
        auto font = std::make_shared<FontObject>();
        font->stock = true;
        font->log.lfHeight = -16;
        font->log.lfWeight = FW_NORMAL;
        const char16_t face[] = u"Tahoma";
        // The size includes the terminating zero unit.
        std::memcpy(font->log.lfFaceName, face, sizeof face);
        made->objects[SYSTEM_FONT] = gdi_insert(font);
        auto bitmap = std::make_shared<BitmapObject>();
        bitmap->stock = true;
        // A one-pixel surface that gives new memory DCs something to draw on until a real bitmap
        // is selected.
        bitmap->surface = std::make_shared<Surface>(1, 1);
        made->default_bitmap = gdi_insert(bitmap);
        return made;
    }();
    return *s;
}

} // namespace

// The kind must be set before the call, since it decides whether the default bitmap, its surface
// and 1 x 1 bounds are filled in. For other kinds the surface and bounds stay as the caller set
// them.
HDC dc_create(std::shared_ptr<DcObject> dc)
{
    Stock& s = stock();
    dc->brush = s.objects[WHITE_BRUSH];
    dc->brush_object = gdi_get<BrushObject>(dc->brush, GdiType::brush);
    dc->pen = s.objects[BLACK_PEN];
    dc->pen_object = gdi_get<PenObject>(dc->pen, GdiType::pen);
    dc->font = s.objects[SYSTEM_FONT];
    dc->font_object = gdi_get<FontObject>(dc->font, GdiType::font);
    if (dc->kind == DcKind::memory) {
        dc->bitmap = s.default_bitmap;
        dc->bitmap_object = gdi_get<BitmapObject>(dc->bitmap, GdiType::bitmap);
        dc->surface = dc->bitmap_object->surface;
        dc->bounds = RECT { 0, 0, 1, 1 };
    }
    return reinterpret_cast<HDC>(gdi_insert(std::move(dc)));
}

bool dc_destroy(HDC handle)
{
    auto dc = dc_get(handle);
    if (!dc)
        return false;
    gdi_lock();
    // Releases the bitmap so that it can be selected into another DC. The handle is compared first
    // because the link may not name this DC, as with the stock bitmap, which is never linked.
    if (dc->bitmap_object && dc->bitmap_object->selected_in == handle)
        dc->bitmap_object->selected_in = nullptr;
    gdi_unlock();
    return gdi_remove(reinterpret_cast<HGDIOBJ>(handle));
}

} // namespace platform

using namespace platform;

HGDIOBJ GetStockObject(int index)
{
    if (index < 0 || index > SYSTEM_FONT || !stock().objects[index]) {
        set_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return stock().objects[index];
}

// Returns the handle that was selected before, so the caller can put it back; a region instead
// yields its region type cast to a handle. Both handles must resolve, or nothing changes.
HGDIOBJ SelectObject(HDC handle, HGDIOBJ object_handle)
{
    auto dc = dc_get(handle);
    auto object = gdi_lookup(object_handle);
    if (!dc || !object)
        return nullptr;
    HGDIOBJ previous = nullptr;
    switch (object->type()) {
    case GdiType::bitmap: {
        if (dc->kind != DcKind::memory) {
            set_error(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto bitmap = std::static_pointer_cast<BitmapObject>(object);
        gdi_lock();
        // The test and the claim below happen under one lock, so two threads cannot both take the
        // bitmap. Selecting it again into the same DC is allowed, and the stock bitmap may be in
        // many DCs at once.
        if (bitmap->selected_in && bitmap->selected_in != handle && !bitmap->stock) {
            gdi_unlock();
            set_error(ERROR_INVALID_PARAMETER);
            return nullptr; // a bitmap is selected into one DC at a time
        }
        // The old bitmap is released before the new one is claimed. In the other order, selecting
        // the same bitmap again would erase its own claim.
        if (dc->bitmap_object && dc->bitmap_object->selected_in == handle)
            dc->bitmap_object->selected_in = nullptr;
        if (!bitmap->stock)
            bitmap->selected_in = handle;
        gdi_unlock();
        previous = dc->bitmap;
        dc->bitmap = object_handle;
        dc->bitmap_object = bitmap;
        dc->surface = bitmap->surface;
        // Bounds follow the new bitmap's size, and the clip set for the previous one is dropped.
        dc->bounds = RECT { 0, 0, bitmap->surface->width, bitmap->surface->height };
        dc->has_clip = false;
        return previous;
    }
    case GdiType::brush:
        previous = dc->brush;
        dc->brush = object_handle;
        dc->brush_object = std::static_pointer_cast<BrushObject>(object);
        return previous;
    case GdiType::pen:
        previous = dc->pen;
        dc->pen = object_handle;
        dc->pen_object = std::static_pointer_cast<PenObject>(object);
        return previous;
    case GdiType::font:
        previous = dc->font;
        dc->font = object_handle;
        dc->font_object = std::static_pointer_cast<FontObject>(object);
        return previous;
    case GdiType::region: {
        // Selecting a region sets the clip; the answer is the region type.
        int result = SelectClipRgn(handle, reinterpret_cast<HRGN>(object_handle));
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(result));
    }
    default:
        set_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

// DCs are refused here and go through DeleteDC or ReleaseDC. Brushes, pens and fonts may be
// deleted while selected: the handle dies, but the DC's shared pointer keeps the object until
// another is selected.
BOOL DeleteObject(HGDIOBJ handle)
{
    auto object = gdi_lookup(handle);
    if (!object || object->type() == GdiType::dc)
        return FALSE;
    if (object->stock)
        return TRUE;
    if (object->type() == GdiType::bitmap) {
        auto bitmap = std::static_pointer_cast<BitmapObject>(object);
        gdi_lock();
        // The link counts only while its DC still exists, so one left by a vanished DC does not
        // block deletion.
        bool selected = bitmap->selected_in && dc_get(bitmap->selected_in);
        gdi_unlock();
        if (selected) {
            set_error(ERROR_BUSY);
            return FALSE; // still selected into a DC
        }
    }
    return gdi_remove(handle) ? TRUE : FALSE;
}

// A null buffer asks for the size needed. A bitmap record is copied whole or not at all, while a
// font description is cut to the size given.
int GetObjectW(HGDIOBJ handle, int size, LPVOID buffer)
{
    auto object = gdi_lookup(handle);
    if (!object)
        return 0;
    switch (object->type()) {
    case GdiType::bitmap: {
        auto bitmap = std::static_pointer_cast<BitmapObject>(object);
        if (!buffer)
            return sizeof(BITMAP);
        if (size < int(sizeof(BITMAP))) {
            set_error(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        BITMAP record {};
        record.bmType = 0;
        record.bmWidth = bitmap->surface->width;
        record.bmHeight = bitmap->surface->height;
        record.bmWidthBytes = bitmap->surface->width * 4;
        record.bmPlanes = 1;
        record.bmBitsPixel = 32;
        // Only DIB sections expose their pixel address; for other bitmaps the field is null.
        record.bmBits = bitmap->dib ? bitmap->surface->pixels : nullptr;
        std::memcpy(buffer, &record, sizeof record);
        return sizeof(BITMAP);
    }
    case GdiType::font: {
        auto font = std::static_pointer_cast<FontObject>(object);
        if (!buffer)
            return sizeof(LOGFONTW);
        int n = size < int(sizeof(LOGFONTW)) ? size : int(sizeof(LOGFONTW));
        std::memcpy(buffer, &font->log, size_t(n > 0 ? n : 0));
        return n;
    }
    default:
        set_error(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

DWORD GetObjectType(HGDIOBJ handle)
{
    auto object = gdi_lookup(handle);
    if (!object)
        return 0;
    switch (object->type()) {
    case GdiType::dc:
        return std::static_pointer_cast<DcObject>(object)->kind == DcKind::memory ? OBJ_MEMDC : OBJ_DC;
    case GdiType::bitmap:
        return OBJ_BITMAP;
    case GdiType::brush:
        return OBJ_BRUSH;
    case GdiType::pen:
        return OBJ_PEN;
    case GdiType::font:
        return OBJ_FONT;
    case GdiType::region:
        return OBJ_REGION;
    default:
        return 0;
    }
}

HGDIOBJ GetCurrentObject(HDC handle, UINT type)
{
    auto dc = dc_get(handle);
    if (!dc)
        return nullptr;
    switch (type) {
    case OBJ_BITMAP:
        return dc->bitmap;
    case OBJ_BRUSH:
        return dc->brush;
    case OBJ_PEN:
        return dc->pen;
    case OBJ_FONT:
        return dc->font;
    default:
        return nullptr;
    }
}

HBRUSH CreateSolidBrush(COLORREF colour)
{
    auto brush = std::make_shared<BrushObject>();
    // Keeps the three colour bytes and drops the top one.
    brush->colour = colour & 0xFFFFFF;
    return gdi_insert(brush);
}

HPEN CreatePen(int style, int width, COLORREF colour)
{
    if (style != PS_SOLID && style != PS_DASH && style != PS_NULL) {
        set_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto pen = std::make_shared<PenObject>();
    pen->style = style;
    // A negative width is stored as 0, while an unknown style is refused before any object is
    // made.
    pen->width = width < 0 ? 0 : width;
    pen->colour = colour & 0xFFFFFF;
    return gdi_insert(pen);
}

// Corners may come in either order: (10, 0, 2, 5) is stored as (2, 0, 10, 5).
HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    auto region = std::make_shared<RegionObject>();
    // The region is normalised, as the device does.
    region->rect = RECT { left < right ? left : right, top < bottom ? top : bottom,
        left < right ? right : left, top < bottom ? bottom : top };
    return reinterpret_cast<HRGN>(gdi_insert(region));
}

HRGN CreateRectRgnIndirect(const RECT* rect)
{
    if (!rect) {
        set_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

static int region_type(const RECT& r)
{
    return rect_empty(r) ? NULLREGION : SIMPLEREGION;
}

// A null region removes the clip. Otherwise the new clip replaces the old one, and the answer
// describes what remains visible after it, not the region itself.
int SelectClipRgn(HDC handle, HRGN region_handle)
{
    auto dc = dc_get(handle);
    if (!dc)
        return RGN_ERROR;
    if (!region_handle) {
        dc->has_clip = false;
        return region_type(dc->bounds);
    }
    auto region = gdi_get<RegionObject>(reinterpret_cast<HGDIOBJ>(region_handle), GdiType::region);
    if (!region)
        return RGN_ERROR;
    dc->has_clip = true;
    // Being a copy, it is unaffected if the region is later deleted.
    dc->clip = region->rect; // the DC keeps its own copy
    return region_type(dc->visible());
}

// The clip can only shrink: a clip from 0 to 50 combined with 40 to 100 leaves 40 to 50. Without a
// clip the DC's bounds are the starting area.
int IntersectClipRect(HDC handle, int left, int top, int right, int bottom)
{
    auto dc = dc_get(handle);
    if (!dc)
        return RGN_ERROR;
    RECT r { left, top, right, bottom };
    // An empty or inverted rectangle is reduced to zeros, which leaves nothing visible.
    if (rect_empty(r))
        r = RECT { 0, 0, 0, 0 };
    dc->clip = dc->has_clip ? intersect(dc->clip, r) : intersect(dc->bounds, r);
    dc->has_clip = true;
    return region_type(dc->visible());
}

int GetClipBox(HDC handle, LPRECT rect)
{
    auto dc = dc_get(handle);
    if (!dc || !rect)
        return RGN_ERROR;
    *rect = dc->visible();
    return region_type(*rect);
}

namespace {

// Sets one of a DC's colours; answers the one it replaces, or CLR_INVALID for no DC.
COLORREF set_dc_colour(HDC handle, COLORREF DcObject::*member, COLORREF colour)
{
    auto dc = dc_get(handle);
    if (!dc)
        return CLR_INVALID;
    // The member pointer selects the text or the background colour, so both setters share this
    // code.
    COLORREF previous = (*dc).*member;
    (*dc).*member = colour & 0xFFFFFF;
    return previous;
}

COLORREF dc_colour(HDC handle, COLORREF DcObject::*member)
{
    auto dc = dc_get(handle);
    return dc ? (*dc).*member : CLR_INVALID;
}

} // namespace

COLORREF SetTextColor(HDC handle, COLORREF colour)
{
    return set_dc_colour(handle, &DcObject::text_colour, colour);
}

COLORREF GetTextColor(HDC handle)
{
    return dc_colour(handle, &DcObject::text_colour);
}

COLORREF SetBkColor(HDC handle, COLORREF colour)
{
    return set_dc_colour(handle, &DcObject::bk_colour, colour);
}

COLORREF GetBkColor(HDC handle)
{
    return dc_colour(handle, &DcObject::bk_colour);
}

// Returns the previous mode. Neither accepted mode is 0, so 0 clearly signals failure.
int SetBkMode(HDC handle, int mode)
{
    auto dc = dc_get(handle);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) {
        set_error(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int previous = dc->bk_mode;
    dc->bk_mode = mode;
    return previous;
}

int GetBkMode(HDC handle)
{
    auto dc = dc_get(handle);
    return dc ? dc->bk_mode : 0;
}
