// Peer of the screen tests: prints what the device reports through the screen queries, as
// "model orientation width height dpi dpi_class", for a device the test has set up.
#include <cstdio>

#include "foundation/screen_info.h"

int main()
{
    ScreenInfo info;
    std::printf("%d %d %d %d %d %d\n", get_device_model(), get_display_orientation(), info.width, info.height,
        info.dpi, info.dpi_class);
    return 0;
}
