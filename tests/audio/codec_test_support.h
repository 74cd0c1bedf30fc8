// Helpers of the codec tests: the codec fixtures made once per process, PCM comparison and frame pulls.
#pragma once

#include "audio_test_support.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace codec_test {

// The device folder "cfx" with the files of make_codec_fixtures.sh, made once per test process.
inline const std::string& fixtures()
{
    static std::string folder = [] {
        std::string dir = audio_test::host_path("cfx");
        std::string command = std::string("sh '") + WAVORIUM_TEST_FIXTURES + "/make_codec_fixtures.sh' '"
            + dir + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            std::abort();
        return dir;
    }();
    return folder;
}

inline std::string fixture(const std::string& name)
{
    fixtures();
    return "cfx/" + name;
}

inline std::vector<int16_t> samples_of(const std::string& bytes)
{
    std::vector<int16_t> s(bytes.size() / 2);
    if (!s.empty())
        std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

struct Difference {
    double rms = 0;
    int max = 0;
    size_t compared = 0;
};

// Sample differences over the common length, our samples shifted by `offset` samples.
inline Difference compare(const std::vector<int16_t>& ours, const std::vector<int16_t>& ref, long offset = 0)
{
    Difference d;
    double sum = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        long j = long(i) + offset;
        if (j < 0 || size_t(j) >= ours.size())
            continue;
        int e = std::abs(int(ours[size_t(j)]) - int(ref[i]));
        d.max = std::max(d.max, e);
        sum += double(e) * e;
        ++d.compared;
    }
    d.rms = d.compared ? std::sqrt(sum / double(d.compared)) : 1e9;
    return d;
}

// Everything a source gives until it runs dry.
template <class S> std::string drain(S& source, int32_t count = 4096)
{
    std::string all;
    for (;;) {
        auto b = source.get_data(count);
        if (b.size() == 0)
            return all;
        all += audio_test::bytes_of(b.bytes);
    }
}

} // namespace codec_test
