// The bar of the bookmarks form that shows the span of each selected bookmark over the length of
// the sound.
#pragma once

#include "skin/control.h"

class ControlListBookmarks;

class ControlRange : public Control {
public:
    // The list is not owned and outlives the bar; total is the length in the rows' units.
    ControlRange(ControlContainer* container, const std::u16string& name, int32_t kind,
        ControlListBookmarks* list, int32_t total);

    void paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size) override;
    void reload() override;

private:
    void load_range();

    Picture m_background;
    Picture m_range;
    ControlListBookmarks* m_list;
    int32_t m_total;
};
