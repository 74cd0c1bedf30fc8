// Attribute readers and writers for doubles and date-times on XML elements.
#include "document/typed_attributes.h"

#include "foundation/text.h"

// Turns doubles and date-times into attribute text and back. The writers format the value and hand
// it to set_attribute_text; the readers fetch the text first and return false when the attribute
// is missing or does not parse, leaving the caller's value as it was. A double that format_double
// cannot format becomes an empty text.
std::u16string double_text(double value)
{
    DoubleText text;
    std::u16string result;
    if (format_double(value, text))
        append_narrow_text(result, text.c_str());
    return result;
}

std::u16string datetime_attribute_text(const DateTime& value)
{
    std::u16string result;
    append_narrow_text(result, value.format().c_str());
    return result;
}

bool parse_double_text(const std::u16string& text, double& value)
{
    double parsed = value;
    // Only a null result counts as failure; where the reading stopped is not checked.
    if (read_double(parsed, text.data(), text.data() + text.size()) == nullptr)
        return false;
    value = parsed;
    return true;
}

void set_attribute_double(const XmlNode& node, const std::u16string& name, double value)
{
    set_attribute_text(node, name, double_text(value));
}

bool get_attribute_double(const XmlNode& node, const std::u16string& name, double& value)
{
    std::u16string text;
    if (!get_attribute_text(node, name, text))
        return false;
    return parse_double_text(text, value);
}

void set_attribute_datetime(const XmlNode& node, const std::u16string& name, const DateTime& value)
{
    set_attribute_text(node, name, datetime_attribute_text(value));
}

bool get_attribute_datetime(const XmlNode& node, const std::u16string& name, DateTime& value)
{
    std::u16string text;
    if (!get_attribute_text(node, name, text))
        return false;
    // Parsing works on a copy, so a text that fails halfway cannot leave the caller a partly
    // changed date-time.
    DateTime parsed = value;
    if (parsed.parse(text.data(), text.data() + text.size()) == nullptr)
        return false;
    value = parsed;
    return true;
}
