// The XML playlist formats: ASX 3.0, the "multitracker" log and the plain "Log".
#include "document/playlist_xml.h"

#include <string>

#include "foundation/safe_save.h"
#include "document/typed_attributes.h"
#include "foundation/text.h"
#include "foundation/xml_node.h"

namespace {

// The tags a multitracker event stores under their own element names.
const char16_t* const plain_tags[] = { u"MediaID", u"MediaType", u"DetailRefID", u"MediaComment", u"Status",
    u"Override", u"RelaxEarly", u"RelaxLate" };

// Answers false for a missing child and then leaves text as it was. Callers reuse one string for
// several children, so they must test the result before they use the text.
bool child_text(const XmlNode& parent, const char16_t* name, std::u16string& text)
{
    XmlNode child = xml_find_child(parent, name);
    if (child.empty())
        return false;
    // Drops what an earlier child left in the caller's string.
    text.clear();
    return xml_text(child, text);
}

// The parsed number of a child element; false when the element is missing.
bool child_number(const XmlNode& parent, const char16_t* name, double& value)
{
    std::u16string text;
    if (!child_text(parent, name, text))
        return false;
    parse_double_text(text, value);
    return true;
}

// A child's number of milliseconds as seconds; the value is left alone when the child is missing,
// and a child that holds no number reads as 0.
void child_seconds(const XmlNode& parent, const char16_t* name, double& seconds)
{
    double milliseconds = 0.0;
    if (child_number(parent, name, milliseconds))
        seconds = milliseconds / 1000.0;
}

// Writes a whole number, cut toward zero and held within 32 bits: 1234.9 gives "1234". For values
// in milliseconds the upper limit is about 24.8 days.
std::u16string number_text(double value)
{
    std::u16string text;
    return append_int(text, saturated_int(value));
}

// The element is added even when text is empty, so a missing tag still leaves its empty element in
// the file.
void append_text_element(const XmlNode& parent, const char16_t* name, const std::u16string& text)
{
    XmlNode element = xml_append_element(parent, name);
    if (!text.empty())
        xml_set_text(element, text);
}

// Looks the key up without adding it, and answers an empty string when the item lacks it.
std::u16string tag(const PlaylistItem& item, const std::u16string& key)
{
    auto found = item.tags.find(key);
    return found == item.tags.end() ? std::u16string() : found->second;
}

} // namespace

// Takes the path and up to two tags from each ENTRY. ASX gives no length here, so items keep the
// default of -1, and paths are used as written, not joined to the playlist's folder as for M3U.
PlaylistFileASX::PlaylistFileASX(const std::u16string& path)
    : PlaylistFile(u"asx")
{
    XmlNode root = xml_find_child(xml_load_file(path), u"ASX");
    if (root.empty())
        return;
    int count = xml_child_count(root);
    for (int i = 0; i < count; ++i) {
        XmlNode entry = xml_child_at(root, i);
        if (xml_node_name(entry) != u"ENTRY")
            continue;
        PlaylistItem item;
        // An entry without a REF address is passed over, and the rest of the list is still read.
        if (!get_attribute_text(xml_find_child(entry, u"REF"), u"HREF", item.path))
            continue;
        std::u16string title;
        if (child_text(entry, u"TITLE", title))
            item.tags[u"title"] = title;
        // One PARAM is looked up per entry, and its name attribute becomes the tag's key. save
        // therefore uses its single PARAM for the artist.
        XmlNode param = xml_find_child(entry, u"PARAM");
        std::u16string name, value;
        if (get_attribute_text(param, u"value", value) && get_attribute_text(param, u"name", name))
            item.tags[name] = value;
        m_items.push_back(item);
    }
    // Set even when no entry was found: an ASX root alone makes a valid, empty playlist.
    m_valid = true;
}

// Writes the path, title and artist of each item. Timing, track and other tags have no place in
// this format's output.
bool PlaylistFileASX::save(const std::u16string& path)
{
    XmlNode document = xml_new_document();
    XmlNode root = xml_append_element(document, u"ASX");
    if (root.empty())
        return false;
    set_attribute_text(root, u"version", u"3.0");
    for (const PlaylistItem& item : m_items) {
        XmlNode entry = xml_append_element(root, u"ENTRY");
        if (entry.empty())
            return false;
        set_attribute_text(xml_append_element(entry, u"REF"), u"HREF", item.path);
        // Title and artist are left out altogether when the item has no such tag, unlike the log
        // formats, which write empty elements.
        auto title = item.tags.find(u"title");
        if (title != item.tags.end())
            append_text_element(entry, u"TITLE", title->second);
        auto artist = item.tags.find(u"artist");
        if (artist != item.tags.end()) {
            XmlNode param = xml_append_element(entry, u"PARAM");
            set_attribute_text(param, u"name", u"artist");
            set_attribute_text(param, u"value", artist->second);
        }
    }
    return save_xml_safely(document, path);
}

PlaylistFileMultitracker::PlaylistFileMultitracker(const std::u16string& path)
    : PlaylistFile(u"mtr")
{
    XmlNode root = xml_find_child(xml_load_file(path), u"Log");
    std::u16string version;
    // The version attribute tells this format from the plain Log, which has the same root name.
    if (root.empty() || !get_attribute_text(root, u"version", version) || version != u"multitracker")
        return;
    get_attribute_text(root, u"HeaderID", m_header.HeaderID);
    get_attribute_text(root, u"Name", m_header.Name);
    get_attribute_datetime(root, u"StartTime", m_header.StartTime);
    // End of the previous item in seconds from the start of the list; start offsets are measured
    // against it.
    double end = 0.0;
    int count = xml_child_count(root);
    for (int i = 0; i < count; ++i) {
        XmlNode event = xml_child_at(root, i);
        if (xml_node_name(event) != u"LogEvent")
            continue;
        PlaylistItem item;
        child_text(event, u"MediaLocation", item.path);
        child_seconds(event, u"MediaLength", item.length);
        child_seconds(event, u"ClipBeg", item.clip_begin);
        child_seconds(event, u"FadeIn", item.fade_in);
        child_seconds(event, u"FadeOut", item.fade_out);
        child_seconds(event, u"ClipEnd", item.clip_end);
        // -1 marks a missing StartTime, since 0 is a real start.
        double start = -1.0;
        child_number(event, u"StartTime", start);
        double next = 0.0;
        if (start >= 0.0) {
            // The absolute start is turned into an offset from the previous end. With end 180 and
            // StartTime 175000, the offset is -5, an overlap of 5 seconds; a length of 200 then
            // moves end to 375.
            item.start_offset = start / 1000.0 - end;
            end = start / 1000.0 + item.length;
        } else if (child_number(event, u"StartNext", next)) {
            // StartNext counts the overlap as positive milliseconds, so its sign is turned: 5000
            // gives -5. With end 180 and length 200, end becomes 180 - 5 + 200 = 375, the same as
            // by StartTime.
            item.start_offset = -next / 1000.0;
            end = end - next / 1000.0 + item.length;
        }
        std::u16string text;
        if (child_text(event, u"MediaTitle", text))
            item.tags[u"title"] = text;
        if (child_text(event, u"MediaArtist", text))
            item.tags[u"artist"] = text;
        // These tags are keyed by their element names, so save can write them back from the same
        // table.
        for (const char16_t* name : plain_tags) {
            if (child_text(event, name, text))
                item.tags[name] = text;
        }
        if (child_text(event, u"Track", text))
            from_text_int(text, item.track);
        m_items.push_back(item);
    }
    m_valid = true;
}

bool PlaylistFileMultitracker::save(const std::u16string& path)
{
    XmlNode document = xml_new_document();
    XmlNode root = xml_append_element(document, u"Log");
    if (root.empty())
        return false;
    set_attribute_text(root, u"version", u"multitracker");
    set_attribute_text(root, u"HeaderID", m_header.HeaderID);
    set_attribute_text(root, u"Name", m_header.Name);
    // StartTime is written only when the date gives a text.
    std::u16string start_text = datetime_attribute_text(m_header.StartTime);
    if (!start_text.empty())
        set_attribute_text(root, u"StartTime", start_text);
    // Plays the part that end has in the constructor: the end of the previous item on the list's
    // time line, in seconds.
    double running = 0.0;
    for (const PlaylistItem& item : m_items) {
        XmlNode event = xml_append_element(root, u"LogEvent");
        if (event.empty())
            return false;
        append_text_element(event, u"MediaLocation", item.path);
        append_text_element(event, u"MediaLength", number_text(item.length * 1000.0));
        append_text_element(event, u"ClipBeg", number_text(item.clip_begin * 1000.0));
        append_text_element(event, u"FadeIn", number_text(item.fade_in * 1000.0));
        append_text_element(event, u"FadeOut", number_text(item.fade_out * 1000.0));
        append_text_element(event, u"ClipEnd", number_text(item.clip_end * 1000.0));
        // An offset of -5 is written as 5000. StartTime is written as well, and the constructor
        // prefers it when both are present.
        append_text_element(event, u"StartNext", number_text(item.start_offset * -1000.0));
        // With running 180 and offset -5 the item starts at 175, written as 175000; a length of
        // 200 moves running to 375.
        double start = running + item.start_offset;
        append_text_element(event, u"StartTime", number_text(start * 1000.0));
        running = start + item.length;
        append_text_element(event, u"MediaTitle", tag(item, u"title"));
        append_text_element(event, u"MediaArtist", tag(item, u"artist"));
        for (const char16_t* name : plain_tags)
            append_text_element(event, name, tag(item, name));
        append_text_element(event, u"Track", number_text(item.track));
    }
    return save_xml_safely(document, path);
}

// Accepts a "Log" root of whatever version, so it has to be tried after the multitracker reader.
// Start offsets are worked out from the CrossFade values, not from the StartTime that save writes.
PlaylistFileLog::PlaylistFileLog(const std::u16string& path)
    : PlaylistFile(u"log")
{
    XmlNode root = xml_find_child(xml_load_file(path), u"Log");
    if (root.empty())
        return;
    // An event's CrossFade describes the join to the item after it, so the offset worked out from
    // it is held here for the next event. The first item gets 0.
    double carried = 0.0;
    int count = xml_child_count(root);
    for (int i = 0; i < count; ++i) {
        XmlNode event = xml_child_at(root, i);
        if (xml_node_name(event) != u"LogEvent")
            continue;
        PlaylistItem item;
        child_text(event, u"FileName", item.path);
        child_seconds(event, u"AudioLength", item.length);
        double value = 0.0;
        // Negative positions and fade lengths are taken as 0.
        if (child_number(event, u"StartFadeUp", value))
            item.clip_begin = value < 0.0 ? 0.0 : value / 1000.0;
        value = 0.0;
        if (child_number(event, u"StartFadeUpLength", value))
            item.fade_in = value < 0.0 ? 0.0 : value / 1000.0;
        value = 0.0;
        if (child_number(event, u"EndFadeDownLength", value))
            item.fade_out = value < 0.0 ? 0.0 : value / 1000.0;
        value = 0.0;
        if (child_number(event, u"EndFadeDown", value)) {
            // EndFadeDown is the point where the fade-out begins, counted from the start of the
            // audio. With length 200, fade_out 3 and EndFadeDown 192000, clip_end is 200 - 192 - 3
            // = 5. Length and fade_out must therefore be read first. -1 stands for no clip, and a
            // negative result is held at 0.
            double clip = value == -1.0 ? 0.0 : item.length - value / 1000.0 - item.fade_out;
            item.clip_end = clip < 0.0 ? 0.0 : clip;
        }
        value = 0.0;
        if (child_number(event, u"CrossFade", value)) {
            // The order matters: this item takes the offset left by the previous one before
            // carried is replaced. With clip_end 5 and CrossFade 9000, the next item gets -4, so
            // it starts 4 seconds before this one ends.
            item.start_offset = carried;
            carried = item.clip_end - value / 1000.0;
        }
        std::u16string text;
        if (child_text(event, u"EntryType", text))
            item.tags[u"EntryType"] = text;
        XmlNode info = xml_find_child(event, u"AudioInfo");
        if (child_text(info, u"Title", text))
            item.tags[u"title"] = text;
        if (child_text(info, u"Artist", text))
            item.tags[u"artist"] = text;
        // Number and Comment are stored under the multitracker's tag names, so both log formats
        // find them under the same keys.
        if (child_text(info, u"Number", text))
            item.tags[u"MediaID"] = text;
        if (child_text(info, u"Comment", text))
            item.tags[u"MediaComment"] = text;
        m_items.push_back(item);
    }
    m_valid = true;
}

bool PlaylistFileLog::save(const std::u16string& path)
{
    XmlNode document = xml_new_document();
    XmlNode root = xml_append_element(document, u"Log");
    if (root.empty())
        return false;
    // End of the previous item in seconds, moved by each offset and length to give the StartTime
    // values.
    double running = 0.0;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const PlaylistItem& item = m_items[i];
        XmlNode event = xml_append_element(root, u"LogEvent");
        if (event.empty())
            return false;
        append_text_element(event, u"FileName", item.path);
        append_text_element(event, u"AudioLength", number_text(item.length * 1000.0));
        append_text_element(event, u"StartFadeUp", number_text(item.clip_begin * 1000.0));
        append_text_element(event, u"StartFadeUpLength", number_text(item.fade_in * 1000.0));
        append_text_element(event, u"EndFadeDownLength", number_text(item.fade_out * 1000.0));
        // The reverse of the constructor's sum: 200 - 3 - 5 = 192, written as 192000.
        append_text_element(
            event, u"EndFadeDown", number_text((item.length - item.fade_out - item.clip_end) * 1000.0));
        // The offset belongs to the next item but is written on this one. With clip_end 5 and a
        // next offset of -4, CrossFade is 9000. The last item has no successor and gets 0.
        if (i + 1 < m_items.size())
            append_text_element(
                event, u"CrossFade", number_text((item.clip_end - m_items[i + 1].start_offset) * 1000.0));
        else
            append_text_element(event, u"CrossFade", u"0");
        // Nothing has been added yet for the first item, so its start is written as 0.
        if (running == 0.0) {
            append_text_element(event, u"StartTime", u"0");
        } else {
            // With running 200 and offset -4 the item starts at 196, written as 1960000000. From
            // about 215 seconds on, such a number no longer fits in 32 bits.
            running += item.start_offset;
            // 100-nanosecond units; the whole 64-bit value, as a long list passes 32 bits soon.
            double units = running * 10000000.0;
            std::u16string text;
            // Converting a double outside the range of long long, or NaN, is undefined. The limits
            // lie just inside 2^63, and number_text takes such values by holding them within 32
            // bits.
            if (units >= 9.2e18 || units <= -9.2e18 || units != units)
                text = number_text(units);
            else
                append_narrow_text(text, std::to_string(static_cast<long long>(units)).c_str());
            append_text_element(event, u"StartTime", text);
        }
        running += item.length;
        // EntryType is written only when the item has it; the AudioInfo texts below are written
        // even when empty.
        auto entry_type = item.tags.find(u"EntryType");
        if (entry_type != item.tags.end())
            append_text_element(event, u"EntryType", entry_type->second);
        XmlNode info = xml_append_element(event, u"AudioInfo");
        append_text_element(info, u"Title", tag(item, u"title"));
        append_text_element(info, u"Artist", tag(item, u"artist"));
        append_text_element(info, u"Number", tag(item, u"MediaID"));
        append_text_element(info, u"Comment", tag(item, u"MediaComment"));
        append_text_element(event, u"Track", number_text(item.track));
    }
    return save_xml_safely(document, path);
}
