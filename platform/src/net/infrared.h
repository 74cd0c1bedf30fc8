// The infrared peers the sockets reach: the device's `infrared_peer` settings, in file order.
#pragma once

#include "../core/device.h"

#include <vector>

namespace platform {

// The peers listed by device discovery (ids 1..n in this order).
std::vector<InfraredPeer> infrared_peers();

// Replaces the peers for this process (tests that start their own peers); the settings are not
// read afterwards.
void set_infrared_peers(std::vector<InfraredPeer> peers);

} // namespace platform
