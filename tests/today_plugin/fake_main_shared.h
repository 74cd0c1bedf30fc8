// What the tests and the stand-in main program share in the mapping "today-fake-main": the
// status it reports and what reached it.
#pragma once
#include <cstdint>

struct FakeMainShared {
    // The status record's state, position and path.
    int32_t state;
    int32_t position_ms;
    char16_t path[260];
    // 0: every command answers false (status: the bool false, no record).
    int32_t succeed;
    // Commands received, by id.
    int32_t counts[9];
    // The last request's text (status: "show" or "hide").
    char16_t last_request[256];
    // Status requests that asked the program to show itself.
    int32_t shows;
};

inline constexpr char16_t fake_main_mapping[] = u"today-fake-main";
inline constexpr char16_t fake_main_ready[] = u"today-fake-main-ready";
