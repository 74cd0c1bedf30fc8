// Fuzz target: the ID3v1 tag search and field reading, and writing a tag into a copy of the input.
#include "audio/id3v1_tag.h"

#include "fuzz_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 20000)
        return 0;
    if (size >= 125)
        Id3v1Tag::from_bytes(data);
    Id3v1Tag::find_tag(data, int32_t(size));
    const fuzz_support::FuzzDevice& device = fuzz_support::device();
    if (!device.store("input.mp3", data, size))
        return 0;
    Id3v1Tag tag = Id3v1Tag::read(u"\\input.mp3");
    tag.title += u"\u20ac\u4e2d";
    tag.track = 300;
    bool written = tag.write(u"\\input.mp3");
    Id3v1Tag back = Id3v1Tag::read(u"\\input.mp3");
    if (written && !back.present)
        __builtin_trap(); // a tag just written must read back
    return 0;
}
