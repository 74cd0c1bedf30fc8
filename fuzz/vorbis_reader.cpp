// Fuzz target: the Ogg Vorbis reader's stream callbacks, reads and seeks over any bytes.
#include "audio/file_reader_vorbis.h"

#include "fuzz_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 200000)
        return 0;
    const fuzz_support::FuzzDevice& device = fuzz_support::device();
    if (!device.store("input.ogg", data, size))
        return 0;
    FileReaderVorbis reader(u"\\input.ogg");
    if (!reader.is_open())
        return 0;
    for (int i = 0; i < 100; ++i)
        if (reader.get_data(10000).empty())
            break;
    reader.seek(reader.size() / 2);
    reader.get_data(100);
    reader.seek(-10);
    reader.pump(5000);
    reader.is_eof();
    return 0;
}
