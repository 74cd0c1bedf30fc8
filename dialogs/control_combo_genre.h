// ControlComboGenre: the combo of the ID3v1 genres and "<none>" (255), sorted by name.
#pragma once

#include "controls/control_dropdown.h"

#include <cstdint>
#include <string>

class ControlComboGenre : public ControlComboEdit {
public:
    // The value of "<none>": no genre.
    static constexpr int32_t no_genre = 255;
    // The genres 0 to 147 in order of their values.
    static constexpr int32_t genre_count = 148;
    static const char16_t* const genre_names[genre_count];

    ControlComboGenre(ControlContainer* container, const std::u16string& name, int32_t kind);

    // Items drawn centred in the whole cell.
    void draw_item(int32_t column, int32_t row, Canvas& canvas, SkinPair position, SkinPair size,
        bool selected, bool highlighted) override;
    // Selects the first item when none is selected and shows the selected item's text; passes
    // nothing on.
    void on_selection_changed(Control* sender) override;

    // The value of the selected item, or that of the first when none is selected.
    int32_t selected_value();
};
