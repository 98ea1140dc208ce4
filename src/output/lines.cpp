// The patterned-line and free-line builders: each line is rendered in one
// piece of memory, handed to the sink's buffer whole and ended with
// end_line, which adds the destination's line end.
#include "output/lines.h"

#include <cassert>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>

#include "output/render.h"

namespace tolmarin {

namespace {

// The item kind that each element takes.
val takes(fieldkind k)
{
    switch (k) {
    case fieldkind::intw:
        return val::integer;
    case fieldkind::flag:
        return val::logical;
    case fieldkind::fixed:
    case fieldkind::expo:
        return val::real;
    default:
        return val::text;
    }
}

std::size_t cols(int w)
{
    return static_cast<std::size_t>(w > 0 ? w : 0);
}

// Room for one line of a builder of at most n characters: the stack's
// small when the line fits there, else big, made for it.
char* room(std::size_t n, char (&small)[256], std::unique_ptr<char[]>& big)
{
    if (n <= sizeof small)
        return small;
    big = std::make_unique_for_overwrite<char[]>(n);
    return big.get();
}

// The text s at p; the end of it.
char* text_to(char* p, std::string_view s)
{
    if (!s.empty())
        std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

// Writes the rendering of item x in element f (not skip or newline) at p;
// the end of it.
char* field_at(char* p, const field& f, const item& x)
{
    switch (f.kind) {
    case fieldkind::text:
        return text_to(p, x.s);
    case fieldkind::textw:
        return text_at(p, x.s, f.w);
    case fieldkind::intw:
        return int_at(p, x.i, f.w);
    case fieldkind::fixed:
        return fixed_at(p, x.v, f.w, f.d);
    case fieldkind::expo:
        return expo_at(p, x.v, f.w, f.d);
    case fieldkind::flag:
        return flag_at(p, x.i);
    case fieldkind::skip:
    case fieldkind::newline:
        break;
    }
    return p;
}

// Hands the line line[0 .. end) to the sink and ends it.
void put_built(sink& s, char* line, const char* end)
{
    s.buf.append(line, static_cast<std::size_t>(end - line));
    end_line(s);
}

} // namespace

void put_pattern(sink& s, std::span<const field> p, std::initializer_list<item> v)
{
    // No line is longer than every element's columns together.
    std::size_t longest = 0;
    {
        const item* x = v.begin();
        for (const field& f : p) {
            if (f.kind == fieldkind::newline)
                continue;
            if (f.kind == fieldkind::skip) {
                longest += cols(f.w);
                continue;
            }
            assert(x != v.end() && x->kind == takes(f.kind));
            longest += f.kind == fieldkind::text   ? x->s.size()
                       : f.kind == fieldkind::flag ? 2
                                                   : cols(f.w);
            ++x;
        }
        assert(x == v.end());
    }
    char small[256];
    std::unique_ptr<char[]> big;
    char* const line = room(longest, small, big);
    char* q = line;
    const item* x = v.begin();
    int gap = 0;  // columns skipped and not yet written
    for (const field& f : p) {
        if (f.kind == fieldkind::skip) {
            gap += f.w;
            continue;
        }
        if (f.kind == fieldkind::newline) {
            put_built(s, line, q);
            q = line;
            gap = 0;
            continue;
        }
        // The skipped columns go first and are taken back when the field
        // writes nothing.
        char* const at = q;
        if (gap > 0) {
            std::memset(q, ' ', static_cast<std::size_t>(gap));
            q += gap;
        }
        char* const from = q;
        q = field_at(q, f, *x++);
        if (q == from)
            q = at;
        else
            gap = 0;
    }
    put_built(s, line, q);
}

void put_free(sink& s, std::initializer_list<item> v)
{
    // A blank before every item, and each at its longest.
    std::size_t longest = 0;
    for (const item& x : v)
        longest += 1 + (x.kind == val::text ? x.s.size() : x.kind == val::real ? freemax : 11);
    char small[256];
    std::unique_ptr<char[]> big;
    char* const line = room(longest, small, big);
    char* q = line;
    *q++ = ' ';
    const item* prev = nullptr;
    for (const item& x : v) {
        if (prev && !(prev->kind == val::text && x.kind == val::text))
            *q++ = ' ';
        switch (x.kind) {
        case val::text:
            q = text_to(q, x.s);
            break;
        case val::integer:
            q = std::to_chars(q, q + 11, x.i).ptr;  // "-2147483648"
            break;
        case val::logical:
            *q++ = x.i != 0 ? 'T' : 'F';
            break;
        case val::real:
            q = free_at(q, x.v);
            break;
        }
        prev = &x;
    }
    put_built(s, line, q);
}

} // namespace tolmarin
