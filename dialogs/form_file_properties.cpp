/*
 * Shows the properties of one sound file as texts. The constructor fills the labels once through
 * fill(), which opens the file, reads its values and lets it go again, so later changes to the
 * file do not show.
 */
#include "dialogs/form_file_properties.h"

#include "audio/media_file.h"
#include "document/recording_names.h"
#include "foundation/file_info.h"
#include "foundation/path.h"
#include "foundation/text.h"

namespace {

std::u16string number_text(uint64_t value)
{
    std::u16string digits;
    // The do loop runs at least once, so 0 gives "0"; file_size_text() needs that for a size such
    // as "1,0M".
    do {
        digits.insert(digits.begin(), char16_t(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return digits;
}

std::u16string int_text(int32_t value)
{
    std::u16string text;
    return append_int(text, value);
}

} // namespace

std::u16string file_size_text(uint64_t bytes)
{
    if (bytes == 0)
        return std::u16string();
    if (bytes < 1024)
        return number_text(bytes) + u"B";
    if (bytes < 1048576)
        return number_text(bytes / 1024) + u"K";
    // Sizes are cut, not rounded: 1572864 bytes give 1 and 524288 * 10 / 1048576 = 5, so "1,5M",
    // while 2097151 bytes give "1,9M". The remainder is below 1048576, so multiplying it by 10
    // cannot overflow.
    const uint64_t whole = bytes / 1048576;
    const uint64_t tenths = (bytes % 1048576) * 10 / 1048576;
    return number_text(whole) + u"," + number_text(tenths) + u"M";
}

FormFileProperties::FormFileProperties(
    Form* parent, Skin& skin, const std::u16string& form_name, const std::u16string& path)
    : Form(parent, skin, form_name, nullptr)
    , m_file_name(this, u"frmFileName", KIND_FORM_TEMPLATE)
    , m_format(this, u"frmFormat", KIND_FORM_TEMPLATE)
    , m_duration(this, u"frmDuration", KIND_FORM_TEMPLATE)
    , m_channels(this, u"frmChannels", KIND_FORM_TEMPLATE)
    , m_sample_rate(this, u"frmSampleRate", KIND_FORM_TEMPLATE)
    , m_bit_rate(this, u"frmBitRate", KIND_FORM_TEMPLATE)
    , m_bits(this, u"frmBits", KIND_FORM_TEMPLATE)
    , m_size(this, u"frmSize", KIND_FORM_TEMPLATE)
    , m_ok(this, u"btnOk", KIND_FORM_TEMPLATE)
{
    fill(path);
}

void FormFileProperties::fill(const std::u16string& path)
{
    // Set before the file is opened, so the name stays visible when one of the returns below is
    // taken.
    m_file_name.set_text(path_file_name(path));
    std::unique_ptr<MediaFile> media = open_media_file(path, nullptr);
    if (!media)
        return;
    // A borrowed pointer, valid no longer than media, which is destroyed when this method returns.
    FileReader* reader = media->reader();
    if (!reader)
        return;
    // The whole size, also past 4 GiB.
    m_size.set_text(file_size_text(FileInfo(path).size()));
    m_format.set_text(media->format_id());
    m_duration.set_text(duration_text(reader->length_seconds()));
    m_channels.set_text(int_text(reader->channels()));
    m_sample_rate.set_text(int_text(reader->rate()));
    m_bit_rate.set_text(int_text(reader->bit_rate()));
    m_bits.set_text(int_text(reader->bits()));
}

void FormFileProperties::on_click(Control* sender, const ClickEvent&)
{
    if (sender && sender->name() == u"btnOk")
        close();
}
