// PlayOrder: the order in which the items of the play list are played for the play mode.
#pragma once

#include <vector>

#include "document/settings.h"

struct PlayOrder {
    std::vector<int> order; // item index of each place
    int place { 0 }; // may grow past order_size with repeat; the item is order[place % order_size]
    int item_count { 0 };
    int order_size { 0 }; // 5 × item_count with shuffle, else item_count
    bool shuffle { false }; // mode 4
    bool repeat { false }; // modes 3 and 4

    // Rebuilds the order for count items and the mode; current is the item to stand at the first
    // place (shuffle) or the place to start from (in order), -1 for none.
    void reset(int count, int current, int mode);
    // Rebuilds for a new mode, keeping the current item.
    void set_mode(int mode);
    // Moves by step places and answers the item there (0 for an empty order).
    int advance(int step);
    bool has_next() const;
};
