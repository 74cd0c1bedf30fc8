// Attribute readers and writers for doubles and date-times on XML elements.
#pragma once

#include <string>

#include "foundation/date_time.h"
#include "foundation/xml_node.h"

// "%f" of the value (six decimals, the same in every locale).
void set_attribute_double(const XmlNode& node, const std::u16string& name, double value);
// The value is replaced only when the attribute is there and holds a number.
bool get_attribute_double(const XmlNode& node, const std::u16string& name, double& value);
// The date-time text form ("2008 03 05 14 07 09.500000").
void set_attribute_datetime(const XmlNode& node, const std::u16string& name, const DateTime& value);
bool get_attribute_datetime(const XmlNode& node, const std::u16string& name, DateTime& value);

// The text forms behind them.
std::u16string double_text(double value);
std::u16string datetime_attribute_text(const DateTime& value);
// read_double over the whole text; false (value unchanged) when it holds no number.
bool parse_double_text(const std::u16string& text, double& value);
