/*
 * Builds JSON text by appending to one string, with a stack of open brackets that counts the
 * members at each level. Keys, values and opening brackets first go through before_value(), which
 * writes the comma, line break and indentation. A key sets a flag that makes the next
 * before_value() write nothing, so the value stays on the key's line.
 */
#include "domain/json_writer.h"

#include "domain/json_map.h"

#include <cstddef>

namespace korvane {

JsonWriter::JsonWriter(int indent) : _indent(indent) {}

void JsonWriter::begin_object() { open('{'); }

void JsonWriter::end_object() { close('}'); }

void JsonWriter::begin_array() { open('['); }

void JsonWriter::end_array() { close(']'); }

void JsonWriter::key(std::string_view name)
{
    before_value();
    write_string(name);
    _text += ": ";
    _after_key = true;
}

void JsonWriter::value(std::string_view text)
{
    before_value();
    write_string(text);
}

void JsonWriter::value(std::int64_t number)
{
    before_value();
    _text += std::to_string(number);
}

void JsonWriter::value(double number)
{
    before_value();
    // The shortest text that reads back as the same number, exactly as the tree writes it.
    _text += JsonMap(number).dump();
}

void JsonWriter::value(bool flag)
{
    before_value();
    _text += flag ? "true" : "false";
}

std::string JsonWriter::take()
{
    std::string text = std::move(_text);
    // A moved-from string has unspecified content, so it is cleared before reuse.
    _text.clear();
    _levels.clear();
    _after_key = false;
    return text;
}

void JsonWriter::open(char bracket)
{
    // Runs before the push, because the bracket is itself a member of the enclosing level.
    before_value();
    _text += bracket;
    _levels.push_back({});
}

void JsonWriter::close(char bracket)
{
    // Needs an open level: back() on an empty stack is undefined.
    const Level level = _levels.back();
    _levels.pop_back();
    // An empty one closes on the same line: "[]", "{}".
    if (level.members > 0) {
        _text += '\n';
        _text.append(_levels.size() * static_cast<std::size_t>(_indent), ' ');
    }
    _text += bracket;
}

void JsonWriter::before_value()
{
    if (_after_key) {
        _after_key = false;
        return;
    }
    if (_levels.empty())
        return;
    Level& level = _levels.back();
    // The first member sees 0 and gets no comma; close() reads the same count to spot an empty
    // bracket.
    if (level.members++ > 0)
        _text += ',';
    _text += '\n';
    _text.append(_levels.size() * static_cast<std::size_t>(_indent), ' ');
}

void JsonWriter::write_string(std::string_view text)
{
    static constexpr char HEX[] = "0123456789abcdef";
    _text += '"';
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 sequences whole. Without the
        // unsigned cast they could be negative and look like control characters.
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        _text.append(text.substr(plain, i - plain));
        plain = i + 1;
        switch (byte) {
        case '"':
            _text += "\\\"";
            break;
        case '\\':
            _text += "\\\\";
            break;
        case '\b':
            _text += "\\b";
            break;
        case '\f':
            _text += "\\f";
            break;
        case '\n':
            _text += "\\n";
            break;
        case '\r':
            _text += "\\r";
            break;
        case '\t':
            _text += "\\t";
            break;
        default:
            _text += "\\u00";
            // Only control bytes below 0x20 get here, so two hex digits after the zeros are
            // enough: 0x1F gives "1" and "f".
            _text += HEX[byte >> 4];
            _text += HEX[byte & 0xF];
        }
    }
    _text.append(text.substr(plain));
    _text += '"';
}

} // namespace korvane
