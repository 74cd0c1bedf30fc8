#include "dialogs/control_combo_genre.h"

#include <algorithm>

// A name's position is its genre number, starting as in ID3v1: 0 is Blues, 17 is Rock. Reordering
// or inserting entries changes the numbers that selected_value returns. Keep genre_count equal to
// the number of entries, since a shorter list would leave null pointers for the constructor to
// read.
const char16_t* const ControlComboGenre::genre_names[genre_count] = {
    u"Blues",
    u"Classic Rock",
    u"Country",
    u"Dance",
    u"Disco",
    u"Funk",
    u"Grunge",
    u"Hip-Hop",
    u"Jazz",
    u"Metal",
    u"New Age",
    u"Oldies",
    u"Other",
    u"Pop",
    u"R&B",
    u"Rap",
    u"Reggae",
    u"Rock",
    u"Techno",
    u"Industrial",
    u"Alternative",
    u"Ska",
    u"Death Metal",
    u"Pranks",
    u"Soundtrack",
    u"Euro-Techno",
    u"Ambient",
    u"Trip-Hop",
    u"Vocal",
    u"Jazz+Funk",
    u"Fusion",
    u"Trance",
    u"Classical",
    u"Instrumental",
    u"Acid",
    u"House",
    u"Game",
    u"Sound Clip",
    u"Gospel",
    u"Noise",
    u"Alt. Rock",
    u"Bass",
    u"Soul",
    u"Punk",
    u"Space",
    u"Meditative",
    u"Instrumental Pop",
    u"Instrumental Rock",
    u"Ethnic",
    u"Gothic",
    u"Darkwave",
    u"Techno-Industrial",
    u"Electronic",
    u"Pop-Folk",
    u"Eurodance",
    u"Dream",
    u"Southern Rock",
    u"Comedy",
    u"Cult",
    u"Gangsta Rap",
    u"Top 40",
    u"Christian Rap",
    u"Pop/Funk",
    u"Jungle",
    u"Native American",
    u"Cabaret",
    u"New Wave",
    u"Psychedelic",
    u"Rave",
    u"Showtunes",
    u"Trailer",
    u"Lo-Fi",
    u"Tribal",
    u"Acid Punk",
    u"Acid Jazz",
    u"Polka",
    u"Retro",
    u"Musical",
    u"Rock & Roll",
    u"Hard Rock",
    u"Folk",
    u"Folk/Rock",
    u"National Folk",
    u"Swing",
    u"Fast-Fusion",
    u"Bebob",
    u"Latin",
    u"Revival",
    u"Celtic",
    u"Bluegrass",
    u"Avantgarde",
    u"Gothic Rock",
    u"Progressive Rock",
    u"Psychedelic Rock",
    u"Symphonic Rock",
    u"Slow Rock",
    u"Big Band",
    u"Chorus",
    u"Easy Listening",
    u"Acoustic",
    u"Humour",
    u"Speech",
    u"Chanson",
    u"Opera",
    u"Chamber Music",
    u"Sonata",
    u"Symphony",
    u"Booty Bass",
    u"Primus",
    u"Porn Groove",
    u"Satire",
    u"Slow Jam",
    u"Club",
    u"Tango",
    u"Samba",
    u"Folklore",
    u"Ballad",
    u"Power Ballad",
    u"Rhythmic Soul",
    u"Freestyle",
    u"Duet",
    u"Punk Rock",
    u"Drum Solo",
    u"A Cappella",
    u"Euro-House",
    u"Dance Hall",
    u"Goa",
    u"Drum & Bass",
    u"Club-House",
    u"Hardcore",
    u"Terror",
    u"Indie",
    u"BritPop",
    u"Afro-Punk",
    u"Polsk Punk",
    u"Beat",
    u"Christian Gangsta Rap",
    u"Heavy Metal",
    u"Black Metal",
    u"Crossover",
    u"Contemporary Christian",
    u"Christian Rock",
    u"Merengue",
    u"Salsa",
    u"Thrash Metal",
    u"Anime",
    u"JPop",
    u"Synthpop",
};

ControlComboGenre::ControlComboGenre(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlComboEdit(container, name, kind)
{
    items.reserve(genre_count + 1);
    for (int32_t value = 0; value < genre_count; ++value)
        items.push_back(ComboItem { genre_names[value], value });
    // Sorts to row 0, because "<" comes before the capital letters that start the genre names. Row
    // 2 is then "Acid" with value 34, and "JPop" comes before "Jazz".
    items.push_back(ComboItem { u"<none>", no_genre });
    // By UTF-16 code units, case-sensitive.
    std::stable_sort(
        items.begin(), items.end(), [](const ComboItem& a, const ComboItem& b) { return a.text < b.text; });
    select(0);
}

void ControlComboGenre::draw_item(
    int32_t, int32_t row, Canvas& canvas, SkinPair at, SkinPair extent, bool selected, bool highlighted)
{
    // The style comes from the list, so nothing can be drawn without one.
    if (!m_list)
        return;
    const Style& look = m_list->cell_style(selected, highlighted);
    look.picture.draw(canvas, at, extent);
    if (row >= 0 && row < int32_t(items.size()))
        look.font.draw_text(canvas, look.colour, items[size_t(row)].text, at, extent, 1, 1);
}

void ControlComboGenre::on_selection_changed(Control*)
{
    // Without this check an empty combo would keep calling select(0) and coming back, as row 0
    // would not be valid either.
    if (items.empty())
        return;
    const int32_t index = selected_index();
    if (index < 0 || index >= int32_t(items.size())) {
        select(0); // comes back here with a valid selection
        return;
    }
    text_part().set_text(items[size_t(index)].text);
}

int32_t ControlComboGenre::selected_value()
{
    const int32_t index = selected_index();
    if (index >= 0 && index < int32_t(items.size()))
        return items[size_t(index)].value;
    // Matches the fallback in on_selection_changed: the first row's value, which is no_genre in
    // the list as built, or no_genre when there are no rows.
    return items.empty() ? no_genre : items[0].value;
}
