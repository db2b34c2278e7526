// JSON written as it is made, straight into a string, so that a record of 16,000 points costs
// no tree of values: compact, or indented for people the way JSON tools indent. Numbers read
// back to the same double, always with a point or an exponent, so that every reader takes them
// as floating point; NaN and the infinities, which JSON has no number for, are the strings
// "NaN", "Infinity" and "-Infinity". Strings are escaped, and bytes that are not UTF-8 (file
// names need not be) become U+FFFD; file_member gives such a name's bytes beside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace resdump {

class json_writer {
  public:
    // `indent` spaces a level, or compact when negative; `depth` levels of indentation already
    // around what is written (an element of an array written elsewhere).
    explicit json_writer(std::string& out, int indent = -1, int depth = 0);

    json_writer& begin_object();
    json_writer& end_object();
    json_writer& begin_array();
    json_writer& end_array();
    // `name` is plain ASCII that needs no escape, as every member name here is.
    json_writer& key(std::string_view name);

    json_writer& value(std::string_view text);
    json_writer& value(const char* text) { return value(std::string_view(text)); }
    json_writer& value(double v);
    json_writer& value(long long v);
    json_writer& value(int v) { return value(static_cast<long long>(v)); }
    json_writer& value(bool v);
    // A finite number already written as the shortest text that reads back to its double (a
    // point or an exponent is added where it would read as an integer).
    json_writer& number(std::string_view shortest);

    bool compact() const { return indent_ < 0; }
    // How long the text written into is: where the next value will start, once a key is written.
    std::size_t size() const { return out_.size(); }
    // A value already written as compact JSON.
    json_writer& raw(std::string_view json);
    // Room for a compact value of at most `most` characters, written through the pointer
    // returned and ended with end_raw(the end of what was written): a value of many pieces,
    // an array of thousands of numbers, for one look at the room left.
    char* begin_raw(std::size_t most);
    json_writer& end_raw(const char* end);

    // key(name).value(v)
    template <typename T> json_writer& member(std::string_view name, const T& v)
    {
        return key(name).value(v);
    }

    // "file": the name; and, where it is not UTF-8 (a POSIX name of other bytes), "file_bytes":
    // its bytes in hex, since two such names can read the same once U+FFFD stands in for them.
    json_writer& file_member(std::string_view file_name);

  private:
    void before_value();
    json_writer& open(char bracket);
    json_writer& close(char bracket);
    void new_line(std::size_t depth);

    std::string& out_;
    int indent_;
    std::size_t base_depth_;
    std::vector<char> empty_; // per open container: nothing written in it yet
    bool after_key_ = false;
};

// `text` as a JSON string, quotes included.
void append_json_string(std::string& out, std::string_view text);

// The shortest text that reads back to `v`, with ".0" where it would read as an integer.
void append_json_number(std::string& out, double v);
// The same into `out`, which has room for `json_number_room` characters; returns its end.
constexpr std::size_t json_number_room = 32;
char* put_json_number(char* out, double v);

} // namespace resdump
