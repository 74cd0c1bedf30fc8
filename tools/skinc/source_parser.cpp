// Reader of the skin source text format: lines of words and quoted texts, blocks closed by "end".
#include "source_parser.h"

#include <charconv>
#include <limits>
#include <map>
#include <optional>

namespace skinc {

// Reads skin source text into a SkinSource, one line at a time. Each line is split into tokens and
// handed to the handler for the innermost open block, which is the top of a stack. The form,
// variant, control or section being filled is the last element of its list, so handlers reach it
// through back(). Errors are recorded with the current line and reading goes on, so a model comes
// back even from a faulty source. Bitmaps and fonts are looked up while reading and must therefore
// be declared before use. The UTF-8 and UTF-16 conversions here carry names and texts into the
// model.
const char* kind_name(PropertyKind kind)
{
    switch (kind) {
    case PropertyKind::Integer:
        return "int";
    case PropertyKind::Point:
        return "point";
    case PropertyKind::String:
        return "string";
    case PropertyKind::Picture:
        return "picture";
    case PropertyKind::Color:
        return "color";
    case PropertyKind::Font:
        return "font";
    }
    return "?";
}

// Decodes by lead byte, which tells how many continuation bytes follow. Bytes that do not fit are
// dropped and clear the flag, but the rest is still returned: the bytes 61 FF 62 give "ab" and ok
// = false.
std::u16string to_utf16(const std::string& utf8, bool* ok)
{
    std::u16string out;
    bool good = true;
    // The loop has no step of its own: each path below moves i by what it has consumed.
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        uint32_t code = 0;
        int extra = 0;
        if (c < 0x80) {
            code = c;
        } else if ((c & 0xE0) == 0xC0) {
            code = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            code = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            code = c & 0x07;
            extra = 3;
        } else {
            good = false;
            ++i;
            continue;
        }
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            // Continuation bytes have the top bits 10. The size test comes first so that a
            // sequence cut off by the end of the text is not read past it.
            if (i + k >= utf8.size() || (static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        if (!valid) {
            good = false;
            // Skips only the lead byte, so the byte that broke the sequence is decoded in its own
            // right: C3 41 loses C3 and keeps "A".
            ++i;
            continue;
        }
        i += extra + 1;
        // Codes beyond 16 bits become a surrogate pair. For 0x1F600 the remainder is 0xF600, whose
        // upper bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    // The flag is optional; callers that do not care pass nothing.
    if (ok)
        *ok = good;
    return out;
}

std::string to_utf8(const std::u16string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        uint32_t code = text[i];
        // Joins a high surrogate with the low one after it and skips the second unit: D83D DE00
        // becomes 0x1F600. A surrogate without its partner falls through and is written as three
        // bytes, which to_utf16 turns back into the same unit.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            // Six bits go into each continuation byte and the rest into the lead byte: 0xE9
            // becomes C3 A9.
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

namespace {

// The quoted flag lets an empty text "" count as a token and keeps quoted words from acting as
// keywords or flags.
struct Token {
    std::string text;
    bool quoted = false;
};

// Splits one line into words and quoted texts; "#" outside quotes starts a comment.
bool tokenize(const std::string& line, std::vector<Token>& tokens, std::string& problem)
{
    tokens.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        // Treating the carriage return as a blank lets files with CRLF line ends read the same as
        // those with LF.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#')
            break;
        Token token;
        if (c == '"') {
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d != '\\') {
                    token.text.push_back(d);
                    continue;
                }
                // A backslash at the very end of the line leaves closed false, so it is reported
                // as an unterminated text.
                if (i >= line.size())
                    break;
                char e = line[i++];
                switch (e) {
                case 'n':
                    token.text.push_back('\n');
                    break;
                case 'r':
                    token.text.push_back('\r');
                    break;
                case 't':
                    token.text.push_back('\t');
                    break;
                case '"':
                case '\\':
                    token.text.push_back(e);
                    break;
                case 'u': {
                    if (i + 4 > line.size()) {
                        problem = "\\u needs four hex digits";
                        return false;
                    }
                    unsigned value = 0;
                    auto [ptr, ec] = std::from_chars(line.data() + i, line.data() + i + 4, value, 16);
                    if (ec != std::errc() || ptr != line.data() + i + 4 || value == 0) {
                        problem = "\\u needs four hex digits (not 0000)";
                        return false;
                    }
                    i += 4;
                    token.text += to_utf8(std::u16string(1, static_cast<char16_t>(value)));
                    break;
                }
                default:
                    problem = std::string("unknown escape \\") + e;
                    return false;
                }
            }
            if (!closed) {
                problem = "unterminated quoted text";
                return false;
            }
        } else {
            // A quote or "#" ends a word without a blank before it: ab"c d" gives two tokens, and
            // ab#c gives just ab.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '"'
                && line[i] != '#')
                token.text.push_back(line[i++]);
        }
        tokens.push_back(std::move(token));
    }
    return true;
}

// Accepts decimal or 0x digits with an optional minus and returns nothing unless the whole text is
// a number within low..high, both included. "-0x10" gives -16; "12a", an empty text and values
// beyond 64 bits give nothing.
std::optional<int64_t> parse_number(const std::string& text, int64_t low, int64_t high)
{
    int64_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    int base = 10;
    bool negative = false;
    if (begin != end && *begin == '-') {
        negative = true;
        ++begin;
    }
    // Requires a digit after the prefix. A bare "0x" is read as decimal instead, stops at the x
    // and is refused by the test on ptr.
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        base = 16;
        begin += 2;
    }
    auto [ptr, ec] = std::from_chars(begin, end, value, base);
    if (ec != std::errc() || ptr != end || begin == end)
        return std::nullopt;
    if (negative)
        value = -value;
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

// The kinds of open block. Top stays at the bottom of the parser's stack; a Control may sit on a
// Variant or directly on a Form.
enum class Block { Top, Form, Variant, Control, Section };

// Holds the state of one reading. run moves the finished model out, so a Parser serves for one
// text only.
class Parser {
public:
    Parser(const std::string& path, Diagnostics& diagnostics)
        : m_diagnostics(diagnostics)
    {
        m_skin.path = path;
    }

    SkinSource run(const std::string& text)
    {
        std::size_t start = 0;
        int line_number = 0;
        // A text that ends in a newline yields one more, empty line: "a\n" counts as two lines. An
        // empty text passes through once and adds nothing.
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            ++line_number;
            m_line = line_number;
            std::string line = text.substr(start, end - start);
            std::vector<Token> tokens;
            std::string problem;
            if (!tokenize(line, tokens, problem))
                error(problem);
            else if (!tokens.empty())
                statement(tokens);
            if (end == text.size())
                break;
            start = end + 1;
        }
        // Reported once however many blocks are open, at the last line, where m_line still stands.
        if (m_stack.size() > 1)
            m_diagnostics.error(m_line, "missing \"end\" at the end of the file");
        return std::move(m_skin);
    }

private:
    void error(const std::string& text) { m_diagnostics.error(m_line, text); }

    // The stack is never empty, because end_block refuses to pop Top.
    Block block() const { return m_stack.back(); }

    // Checks the token count, keyword included, so "workarea 240 320" counts as 3. Handlers index
    // t only after this or a similar size check.
    bool need(const std::vector<Token>& t, std::size_t low, std::size_t high, const char* usage)
    {
        if (t.size() < low || t.size() > high) {
            error(std::string("expected: ") + usage);
            return false;
        }
        return true;
    }

    // Reports bad UTF-8 but still returns what could be decoded, so the statement goes on and its
    // entry is kept.
    std::u16string wide(const std::string& text)
    {
        bool ok = true;
        std::u16string out = to_utf16(text, &ok);
        if (!ok)
            error("text is not valid UTF-8");
        return out;
    }

    void statement(const std::vector<Token>& t)
    {
        // A quoted first token becomes an empty word that matches no keyword; "end" in quotes does
        // not close a block.
        const std::string& word = t[0].quoted ? std::string() : t[0].text;
        if (word == "end") {
            if (!need(t, 1, 1, "end"))
                return;
            end_block();
            return;
        }
        switch (block()) {
        case Block::Top:
            top_statement(word, t);
            break;
        case Block::Form:
            if (word == "variant") {
                // The first accepted statement in a form decides its shape. Either variant blocks
                // follow one another, or everything belongs to a single implied variant.
                if (m_implicit) {
                    error("a form holds either variants or properties and controls directly, not both");
                    return;
                }
                if (!need(t, 2, 2, "variant NAME"))
                    return;
                m_explicit = true;
                Variant variant;
                variant.name = wide(t[1].text);
                variant.line = m_line;
                current_form().variants.push_back(std::move(variant));
                m_stack.push_back(Block::Variant);
                return;
            }
            if (m_explicit) {
                error("inside a form with variants only \"variant\" blocks are allowed");
                return;
            }
            // Runs once per form: the first direct statement creates a variant with the form's
            // name and line, and later ones add to it. No Variant block is pushed, so a single
            // "end" closes the form.
            if (!m_implicit) {
                m_implicit = true;
                Variant variant;
                variant.name = current_form().name;
                variant.line = current_form().line;
                current_form().variants.push_back(std::move(variant));
            }
            variant_statement(word, t);
            break;
        case Block::Variant:
            variant_statement(word, t);
            break;
        case Block::Control:
            property(word, t, current_variant().controls.back());
            break;
        case Block::Section:
            property(word, t, m_skin.sections.back());
            break;
        }
    }

    void end_block()
    {
        if (m_stack.size() == 1) {
            error("\"end\" without an open block");
            return;
        }
        // Must be read before the pop, which uncovers the enclosing block.
        Block closing = block();
        m_stack.pop_back();
        if (closing == Block::Form) {
            FormGroup& form = current_form();
            if (form.variants.empty()) {
                // An empty form is one variant of its own name with nothing in it.
                Variant variant;
                variant.name = form.name;
                variant.line = form.line;
                form.variants.push_back(std::move(variant));
            }
            // Cleared only when a form closes. The "end" of a variant or control inside it must
            // leave the flags alone, or the two shapes could be mixed.
            m_implicit = m_explicit = false;
        }
    }

    // Repeating skin, devices or role replaces the earlier value, while the other statements
    // append to their lists in source order.
    void top_statement(const std::string& word, const std::vector<Token>& t)
    {
        if (word == "skin") {
            if (need(t, 2, 2, "skin \"COMPATIBILITY NAME\""))
                m_skin.compatibility = wide(t[1].text);
        } else if (word == "devices") {
            if (need(t, 2, 2, "devices \"LETTERS\""))
                m_skin.devices = wide(t[1].text);
        } else if (word == "role") {
            if (need(t, 2, 2, "role NAME"))
                m_skin.role = t[1].text;
        } else if (word == "workarea") {
            if (!need(t, 3, 3, "workarea WIDTH HEIGHT"))
                return;
            auto w = parse_number(t[1].text, 0, std::numeric_limits<int32_t>::max());
            auto h = parse_number(t[2].text, 0, std::numeric_limits<int32_t>::max());
            if (!w || !h) {
                error("work-area sizes are numbers from 0 up");
                return;
            }
            m_skin.work_areas.push_back({ static_cast<int32_t>(*w), static_cast<int32_t>(*h), m_line });
        } else if (word == "bitmap") {
            if (!need(t, 2, 3, "bitmap NAME [x2]"))
                return;
            // Only the name, line and x2 flag are filled here; the size stays 0 and measured stays
            // false.
            BitmapEntry entry;
            entry.name = wide(t[1].text);
            entry.line = m_line;
            if (t.size() == 3) {
                if (t[2].text != "x2" || t[2].quoted) {
                    error("bitmap flag must be x2");
                    return;
                }
                entry.scaled_shipped = true;
            }
            if (entry.name.empty()) {
                error("bitmap name is empty");
                return;
            }
            m_skin.bitmaps.push_back(std::move(entry));
        } else if (word == "font") {
            if (!need(t, 3, 3, "font LABEL \"DESCRIPTION\""))
                return;
            m_skin.fonts.push_back({ wide(t[1].text), wide(t[2].text), m_line });
        } else if (word == "form") {
            if (!need(t, 2, 2, "form NAME"))
                return;
            FormGroup form;
            form.name = wide(t[1].text);
            form.line = m_line;
            // Reported, yet the form is still added and opened, so that its contents and its "end"
            // find the block they belong to. Sections and controls do the same.
            if (form.name.empty())
                error("form name is empty");
            m_skin.forms.push_back(std::move(form));
            m_stack.push_back(Block::Form);
        } else if (word == "section") {
            if (!need(t, 2, 2, "section NAME"))
                return;
            Node section;
            section.name = wide(t[1].text);
            section.line = m_line;
            if (section.name.empty())
                error("section name is empty");
            m_skin.sections.push_back(std::move(section));
            m_stack.push_back(Block::Section);
        } else {
            error("unknown statement \"" + t[0].text + "\"");
        }
    }

    // Shared by explicit variants and by forms with an implied one. Any word other than "control"
    // is taken as a property kind, and property() reports it if unknown.
    void variant_statement(const std::string& word, const std::vector<Token>& t)
    {
        if (word == "control") {
            if (!need(t, 3, 3, "control NAME TYPE"))
                return;
            Control control;
            control.name = wide(t[1].text);
            control.type = wide(t[2].text);
            control.line = m_line;
            if (control.name.empty())
                error("control name is empty");
            current_variant().controls.push_back(std::move(control));
            m_stack.push_back(Block::Control);
            return;
        }
        property(word, t, current_variant());
    }

    // Builds the property aside and appends it to the node at the very end, so a faulty line
    // reports an error and leaves the node as it was.
    void property(const std::string& word, const std::vector<Token>& t, Node& node)
    {
        Property p;
        p.line = m_line;
        // Runs before the count is checked, hence the size test of its own.
        if (t.size() >= 2)
            p.name = wide(t[1].text);
        if (word == "int") {
            if (!need(t, 3, 3, "int NAME VALUE"))
                return;
            p.kind = PropertyKind::Integer;
            auto v = parse_number(
                t[2].text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
            if (!v) {
                error("integer value out of the 32-bit range or not a number");
                return;
            }
            p.integer = static_cast<int32_t>(*v);
        } else if (word == "point") {
            if (!need(t, 4, 4, "point NAME X Y"))
                return;
            p.kind = PropertyKind::Point;
            auto x = parse_number(t[2].text, -32768, 32767);
            auto y = parse_number(t[3].text, -32768, 32767);
            if (!x || !y) {
                error("point coordinates are numbers from -32768 to 32767");
                return;
            }
            p.x = static_cast<int16_t>(*x);
            p.y = static_cast<int16_t>(*y);
        } else if (word == "string") {
            if (!need(t, 3, 3, "string NAME \"TEXT\""))
                return;
            p.kind = PropertyKind::String;
            p.text = wide(t[2].text);
        } else if (word == "picture") {
            if (!picture(t, p))
                return;
        } else if (word == "color") {
            if (!need(t, 5, 6, "color NAME RED GREEN BLUE [FOURTH]"))
                return;
            p.kind = PropertyKind::Color;
            // Default for a missing fourth value: "color back 10 20 30" stores 10, 20, 30, 255.
            // The limit of six tokens keeps the index i - 2 within the four bytes.
            p.color[3] = 255;
            for (std::size_t i = 2; i < t.size(); ++i) {
                auto v = parse_number(t[i].text, 0, 255);
                if (!v) {
                    error("colour bytes are numbers from 0 to 255");
                    return;
                }
                p.color[i - 2] = static_cast<uint8_t>(*v);
            }
        } else if (word == "font") {
            if (!need(t, 3, 3, "font NAME FONTLABEL"))
                return;
            p.kind = PropertyKind::Font;
            std::u16string label = wide(t[2].text);
            bool found = false;
            // The search does not stop at a hit, so of several fonts with one label the last
            // declared is used. An index is stored because it stays right while the list grows.
            for (std::size_t i = 0; i < m_skin.fonts.size(); ++i) {
                if (m_skin.fonts[i].label == label) {
                    p.font = i;
                    found = true;
                }
            }
            if (!found) {
                error("font \"" + t[2].text
                    + "\" is not in the font list (declare it with \"font\" before use)");
                return;
            }
        } else {
            error("unknown property kind \"" + t[0].text + "\" (int, point, string, picture, color, font)");
            return;
        }
        if (p.name.empty()) {
            error("property name is empty");
            return;
        }
        node.properties.push_back(std::move(p));
    }

    // Fills everything but the name and line, which property() has already set. On false the error
    // has been reported and the caller only has to drop the property.
    bool picture(const std::vector<Token>& t, Property& p)
    {
        const char* usage = "picture NAME BITMAP [AX AY BX BY CX CY DX DY] [stretch]";
        std::size_t count = t.size();
        // A trailing bare "stretch" is always the flag. A bitmap of that name must be quoted,
        // since "picture back stretch" leaves a count of 2 and is refused.
        if (count >= 3 && !t.back().quoted && t.back().text == "stretch") {
            p.stretch = true;
            --count;
        }
        // Three tokens are keyword, name and bitmap; eleven add the eight coordinates, which keeps
        // t[3 + i] below in range.
        if (count != 3 && count != 11) {
            error(std::string("expected: ") + usage);
            return false;
        }
        p.kind = PropertyKind::Picture;
        std::u16string bitmap = wide(t[2].text);
        bool found = false;
        for (std::size_t i = 0; i < m_skin.bitmaps.size(); ++i) {
            if (m_skin.bitmaps[i].name == bitmap) {
                p.bitmap = i;
                found = true;
            }
        }
        if (!found) {
            error("bitmap \"" + t[2].text
                + "\" is not in the bitmap list (declare it with \"bitmap\" before use)");
            return false;
        }
        // Without coordinates the points stay zero here, and the flag marks them as still to come
        // from the bitmap's size.
        if (count == 3) {
            p.whole_image = true;
            return true;
        }
        for (std::size_t i = 0; i < 8; ++i) {
            auto v = parse_number(t[3 + i].text, 0, 65535);
            if (!v) {
                error("picture points are numbers from 0 to 65535");
                return false;
            }
            p.points[i] = static_cast<uint16_t>(*v);
        }
        return true;
    }

    // Valid only while a form is open. Fetch it anew for each statement rather than keeping the
    // reference, since adding to the vector may move its elements.
    FormGroup& current_form() { return m_skin.forms.back(); }
    Variant& current_variant() { return current_form().variants.back(); }

    Diagnostics& m_diagnostics;
    SkinSource m_skin;
    std::vector<Block> m_stack { Block::Top };
    // Never true together with m_explicit; both are false until the open form gets its first
    // accepted statement.
    bool m_implicit = false;
    bool m_explicit = false;
    // Line charged with errors and stored in each new entry; run sets it before a line is handled.
    int m_line = 0;
};

} // namespace

// Returns whatever could be read, even after errors, so callers must consult diagnostics to learn
// whether lines were dropped.
SkinSource parse_source(const std::string& text, const std::string& path, Diagnostics& diagnostics)
{
    return Parser(path, diagnostics).run(text);
}

} // namespace skinc
