// Fuzz target: the Musepack reader's callbacks, frame decoding and seeks over any bytes.
#include "audio/file_reader_mpc.h"

#include "fuzz_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 200000)
        return 0;
    const fuzz_support::FuzzDevice& device = fuzz_support::device();
    if (!device.store("input.mpc", data, size))
        return 0;
    FileReaderMPC reader(u"\\input.mpc");
    if (!reader.is_open())
        return 0;
    for (int i = 0; i < 100; ++i)
        if (reader.get_data(1000).empty())
            break;
    reader.seek(reader.size() / 2);
    reader.get_data(100);
    reader.seek(-10);
    reader.pump(3000);
    return 0;
}
