/*
 * Appends JSON to the caller's string, keeping just enough state to place commas, line breaks and
 * indentation. Values, keys and opening brackets all go through before_value, which looks at the
 * stack of open containers and at the flag a key leaves behind. The string is held by reference,
 * so it must outlive the writer. Calls have to nest: one value after each key, one close for each
 * open. The free functions for strings and numbers hold no state and work without a writer.
 */
#include "json_writer.hpp"

#include "text_buffers.hpp"
#include "trcx/file_name.hpp"
#include "trcx/text.hpp"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace resdump {

namespace {

// "100", which a JSON reader would take for an integer, not "100.5" or "1e+100".
bool reads_as_integer(std::string_view number)
{
    for (const char c : number)
        if (c == '.' || c == 'e') return false;
    return true;
}

} // namespace

json_writer::json_writer(std::string& out, int indent, int depth)
    : out_(out), indent_(indent), base_depth_(static_cast<std::size_t>(depth))
{
}

void json_writer::new_line(std::size_t depth)
{
    // An indent of 0 is not compact: lines still break, with no spaces before them.
    if (indent_ < 0) return;
    out_.push_back('\n');
    // With indent 2 and a base depth of 1, an element one container deep gets (1 + 1) * 2 = 4
    // spaces.
    out_.append((base_depth_ + depth) * static_cast<std::size_t>(indent_), ' ');
}

void json_writer::before_value()
{
    // The key has already placed the comma and line break for the whole member, so its value goes
    // straight after the colon.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (empty_.empty()) return;
    // In [1,2] the 1 finds the mark set, writes no comma and clears it; the 2 finds it cleared and
    // puts a comma first.
    if (!empty_.back()) out_.push_back(',');
    empty_.back() = 0;
    new_line(empty_.size());
}

json_writer& json_writer::open(char bracket)
{
    before_value();
    out_.push_back(bracket);
    // Pushed only after before_value, which must see the mark of the enclosing container, not that
    // of the new one.
    empty_.push_back(1);
    return *this;
}

json_writer& json_writer::close(char bracket)
{
    assert(!empty_.empty() && !after_key_);
    const bool empty = empty_.back() != 0;
    empty_.pop_back();
    // The depth is taken after the pop, so the bracket lines up with the line that opened the
    // container; an empty one stays "[]" or "{}".
    if (!empty) new_line(empty_.size());
    out_.push_back(bracket);
    return *this;
}

json_writer& json_writer::begin_object()
{
    return open('{');
}
json_writer& json_writer::end_object()
{
    return close('}');
}
json_writer& json_writer::begin_array()
{
    return open('[');
}
json_writer& json_writer::end_array()
{
    return close(']');
}

json_writer& json_writer::key(std::string_view name)
{
    before_value();
    out_.push_back('"');
    out_.append(name); // a member's name is ours: plain ASCII, nothing to escape
    out_ += indent_ < 0 ? "\":" : "\": ";
    after_key_ = true;
    return *this;
}

json_writer& json_writer::value(std::string_view text)
{
    before_value();
    append_json_string(out_, text);
    return *this;
}

json_writer& json_writer::value(double v)
{
    before_value();
    append_json_number(out_, v);
    return *this;
}

json_writer& json_writer::value(long long v)
{
    before_value();
    // A 64-bit integer takes at most 20 characters, sign included, so to_chars cannot run out of
    // room.
    char text[24];
    out_.append(text, std::to_chars(text, text + sizeof text, v).ptr);
    return *this;
}

json_writer& json_writer::number(std::string_view shortest)
{
    before_value();
    out_.append(shortest);
    if (reads_as_integer(shortest)) out_ += ".0";
    return *this;
}

json_writer& json_writer::raw(std::string_view json)
{
    before_value();
    out_.append(json);
    return *this;
}

char* json_writer::begin_raw(std::size_t most)
{
    // The comma and line break go in before the pointer is taken; nothing else may be written
    // until end_raw.
    before_value();
    return room(out_, most);
}

json_writer& json_writer::end_raw(const char* end)
{
    end_room(out_, end);
    return *this;
}

json_writer& json_writer::value(bool v)
{
    before_value();
    out_ += v ? "true" : "false";
    return *this;
}

void append_json_string(std::string& out, std::string_view text)
{
    out.push_back('"');
    // Names and most values need no escape: they go as they are.
    std::size_t plain = 0;
    while (plain < text.size()) {
        const auto c = static_cast<unsigned char>(text[plain]);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
        ++plain;
    }
    out.append(text.substr(0, plain));
    text.remove_prefix(plain);
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text[0]);
        std::size_t length = 1;
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20) {
            static constexpr const char* named[] = {"b", "t", "n", nullptr, "f", "r"};
            if (c >= 8 && c <= 13 && named[c - 8] != nullptr) {
                out.push_back('\\');
                out += named[c - 8];
            } else {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            }
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (char32_t code = 0; (length = trcx::utf8_length(text, code)) != 0) {
            out.append(text.substr(0, length));
        } else {
            out += "\xEF\xBF\xBD"; // U+FFFD for a byte that is not UTF-8
            // Only one byte is skipped, so valid text right after a bad byte is still kept.
            length = 1;
        }
        text.remove_prefix(length);
    }
    out.push_back('"');
}

void append_json_number(std::string& out, double v)
{
    char text[json_number_room];
    out.append(text, put_json_number(text, v));
}

char* put_json_number(char* out, double v)
{
    const auto put = [&](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    };
    if (std::isnan(v)) return put("\"NaN\"");
    if (std::isinf(v)) return put(v > 0 ? "\"Infinity\"" : "\"-Infinity\"");
    // 24 characters at most ("-2.2250738585072014e-308"), and ".0" after them.
    char* end = std::to_chars(out, out + json_number_room - 2, v).ptr;
    // 5 comes out as "5" and becomes "5.0"; 1e100 comes out as "1e+100" and stays.
    if (reads_as_integer(std::string_view(out, static_cast<std::size_t>(end - out)))) {
        *end++ = '.';
        *end++ = '0';
    }
    return end;
}

json_writer& json_writer::file_member(std::string_view file_name)
{
    member("file", file_name);
    if (trcx::is_utf8(file_name)) return *this;
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : file_name) {
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return member("file_bytes", hex);
}

} // namespace resdump
