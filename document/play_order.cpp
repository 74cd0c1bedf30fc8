// PlayOrder: the order of play of the play list for each play mode.
#include "document/play_order.h"

#include <algorithm>
#include <random>

#include "win/kernel.h"

// Keeps a table of item indices in playing order and a place in it, which advance moves and turns
// into an item. reset builds the table, and set_mode rebuilds it around the item at the current
// place. With an empty table, advance answers 0 and has_next is false.
void PlayOrder::reset(int count, int current, int mode)
{
    shuffle = mode == play_playlist_shuffle;
    repeat = mode == play_playlist_repeat || mode == play_playlist_shuffle;
    item_count = count;
    order_size = count <= 0 ? 0 : (shuffle ? 5 * count : count);
    if (order_size <= 0) {
        *this = PlayOrder();
        return;
    }
    order.assign(static_cast<std::size_t>(order_size), 0);
    for (int i = 0; i < order_size; ++i)
        order[static_cast<std::size_t>(i)] = i % count;
    if (shuffle) {
        std::mt19937 generator(GetTickCount());
        // Each block is shuffled by itself, so an item comes once in each block before the next
        // block begins.
        for (int block = 0; block < 5; ++block) {
            auto first = order.begin() + block * count;
            std::shuffle(first, first + count, generator);
        }
        if (current >= 0) {
            // Shifting the whole table brings current to the front and keeps each block a
            // permutation. With count 5, current 1 and order[0] 3, d goes from -2 to 3, and (3 +
            // 3) % 5 = 1.
            int d = current - order[0];
            if (d < 0)
                d = count - ((-d) % count);
            for (int& entry : order)
                entry = (entry + d) % count;
        }
        place = 0;
    } else {
        place = current > 0 ? current : 0;
    }
}

void PlayOrder::set_mode(int mode)
{
    if (order_size < 1)
        return;
    int current = place >= 0 ? order[static_cast<std::size_t>(place % order_size)] : -1;
    reset(item_count, current, mode);
}

int PlayOrder::advance(int step)
{
    if (order_size < 1)
        return 0;
    long long next = static_cast<long long>(place) + step;
    if (repeat) {
        if (next < 0)
            next = 0;
        // Keeps the place within int while it wraps through the modulo.
        if (next > 1000000000LL)
            next = next % order_size;
    } else {
        // Without repeat, a step past either end stays on the first or last item.
        next = std::clamp<long long>(next, 0, order_size - 1);
    }
    place = static_cast<int>(next);
    return order[static_cast<std::size_t>(place % order_size)];
}

bool PlayOrder::has_next() const
{
    return order_size > 0 && (repeat || place < order_size - 1);
}
