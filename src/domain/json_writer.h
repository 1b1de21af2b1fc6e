#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Writes JSON text as it goes, in the same layout as JsonMap's dump(indent): for a
// result of thousands of entries, building the whole tree first costs more than
// scanning for it. Keys and values are written in the order they are given; the caller
// keeps the nesting right (a key before each value of an object, none in an array).
class JsonWriter final {
public:
    explicit JsonWriter(int indent = 2);

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);

    // Text must be UTF-8.
    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void value(std::int64_t number);
    void value(int number) { value(static_cast<std::int64_t>(number)); }
    void value(double number);
    void value(bool flag);

    // The text written so far; the writer starts over empty.
    std::string take();

private:
    void open(char bracket);
    void close(char bracket);
    // The line break and indentation (or nothing, after a key) that goes before a value.
    void before_value();
    void write_string(std::string_view text);

    struct Level {
        int members = 0;
    };
    const int _indent;
    std::string _text;
    std::vector<Level> _levels;
    bool _after_key = false;
};

} // namespace korvane
