// Fuzz target: loading a bookmark file, working on the list it gives, and saving it again.
#include "audio/bookmark.h"

#include "fuzz_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 50000)
        return 0;
    const fuzz_support::FuzzDevice& device = fuzz_support::device();
    if (!device.store("input.wav.bm", data, size))
        return 0;
    BookmarkList list;
    list.load(u"\\input.wav.bm");
    int32_t total = size >= 4 ? int32_t(data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24) : 0;
    for (int32_t i = 0; i < list.count(); ++i)
        list.length(i, total);
    for (int32_t p = list.next_played(-1); p < list.play_count(); p = list.next_played(p))
        list.play_length(p, total);
    list.add_bookmark(total, u"New");
    list.add_bookmark(total / 2, u"Half");
    BookmarkList copy = list;
    list.insert_list(total / 3, 1000, copy);
    list.save(u"\\output.wav.bm");
    BookmarkList back;
    back.load(u"\\output.wav.bm");
    if (back.count() != list.count() || back.play_count() != list.play_count())
        __builtin_trap(); // what was saved must load as the same list
    return 0;
}
