/*
 * Edits an ID3v1 record in a modal form. edit() copies the record into the controls, waits for the
 * form to close and copies the controls back; on_click() notes in m_ok whether OK was the way out.
 * The record changes even without OK, so a caller must check the result before it stores the tag.
 */
#include "dialogs/form_id3_tags.h"

#include "foundation/text.h"

FormId3Tags::FormId3Tags(Form* parent, Skin& skin)
    : Form(parent, skin, u"Id3Tags", nullptr)
    , m_ok(false)
    , m_title(this, u"txtTitle", KIND_FORM_TEMPLATE)
    , m_artist(this, u"txtArtist", KIND_FORM_TEMPLATE)
    , m_album(this, u"txtAlbum", KIND_FORM_TEMPLATE)
    , m_genre(this, u"cbGenre", KIND_FORM_TEMPLATE)
    , m_year(this, u"txtYear", KIND_FORM_TEMPLATE)
    , m_track(this, u"txtTrack", KIND_FORM_TEMPLATE)
    , m_comment(this, u"txtComment", KIND_FORM_TEMPLATE)
    , m_menu(*this, u"MenuMain", KIND_FORM_TEMPLATE)
{
}

void FormId3Tags::on_click(Control* sender, const ClickEvent&)
{
    if (sender && sender->name() == u"btnOk") {
        // Set before closing, because edit() reads the flag as soon as the modal run ends.
        m_ok = true;
        close();
    }
}

bool FormId3Tags::edit(Id3v1Tag& tag)
{
    m_title.set_text(tag.title);
    m_artist.set_text(tag.artist);
    m_album.set_text(tag.album);
    m_year.set_text(tag.year);
    std::u16string track;
    m_track.set_text(append_int(track, tag.track));
    m_comment.set_text(tag.comment);
    // Entry 0 stays selected when no item has the tag's genre; if several have it, the last one
    // wins.
    m_genre.select(0);
    for (size_t i = 0; i < m_genre.items.size(); ++i)
        if (m_genre.items[i].value == tag.genre)
            m_genre.select(int32_t(i));

    run_modal();

    tag.title = m_title.text();
    tag.artist = m_artist.text();
    tag.album = m_album.text();
    tag.year = m_year.text();
    // A blank text keeps the number; a text without a digit after the sign gives 0.
    const std::u16string& text = m_track.text();
    const char16_t* first = text.data();
    const char16_t* last = first + text.size();
    if (skip_spaces(first, last) != last) {
        int32_t number = 0;
        if (!read_int(number, first, last))
            number = 0;
        tag.track = number;
    }
    tag.comment = m_comment.text();
    tag.genre = m_genre.selected_value();
    return m_ok;
}
