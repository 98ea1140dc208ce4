// The two line builders. A patterned line renders its items into the fields
// of a pattern (a static array of field elements); a free line writes its
// items at their natural width after one leading blank. Both append whole
// lines to a sink.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "io/sink.h"

namespace tolmarin {

// Field elements of a pattern. A pattern is written element by element in
// the order of its layout, a repeat k x (...) written out k times, e.g.
//   {fieldkind::skip, 1}, {fieldkind::text}, {fieldkind::skip, 1}, {fieldkind::expo, 12, 6}
enum class fieldkind {
    text,     // a text at its full length
    textw,    // text(w): a text in w columns
    intw,     // int(w): an integer in w columns
    fixed,    // fixed(w,d): a real in fixed-point notation
    expo,     // expo(w,d): a real in exponent notation
    flag,     // a logical: " T" or " F"
    skip,     // skip(n), n in w: n blanks, written only if something follows
    newline,  // ends the line being built, also an empty one
};

struct field {
    fieldkind kind;
    int w = 0;
    int d = 0;
};

// Items of a line, made with the four functions below.
enum class val { text, integer, logical, real };

struct item {
    val kind;
    std::string_view s;  // text; it must outlive the builder's call
    int i = 0;           // integer, or logical (0 false, anything else true)
    float v = 0.0f;      // real
};

inline item txt(std::string_view s) { return {val::text, s, 0, 0.0f}; }
inline item num(int i) { return {val::integer, {}, i, 0.0f}; }
inline item logic(int i) { return {val::logical, {}, i, 0.0f}; }
inline item real_item(float v) { return {val::real, {}, 0, v}; }

// Appends the lines of pattern p filled with the items v: one line, plus one
// more for each newline element. Every element except skip and newline takes
// the next item, which must be of the kind it renders (text, textw: a text;
// intw: an integer; flag: a logical; fixed, expo: a real), and the items must
// match the elements one to one. Skipped columns become blanks only when a
// field after them on the same line writes at least one character.
void put_pattern(sink& s, std::span<const field> p, std::initializer_list<item> v);

// Appends one free line: a blank, then the items in order, texts at full
// length and numbers in their free rendering (reals as render_free, integers
// as their digits, logicals as "T" or "F"), with one blank between two items
// unless both are texts. Nothing follows the last item.
void put_free(sink& s, std::initializer_list<item> v);

} // namespace tolmarin
