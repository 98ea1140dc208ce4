// The patterned-line and free-line builders: each line is rendered straight
// into the sink's buffer and ended with end_line, which adds the
// destination's line end.
#include "output/lines.h"

#include <cassert>
#include <charconv>
#include <string>

#include "output/render.h"

namespace {

// The item kind that each element takes.
val takes(el k)
{
    switch (k) {
    case el::intw:
        return val::integer;
    case el::flag:
        return val::logical;
    case el::fixed:
    case el::expo:
        return val::real;
    default:
        return val::text;
    }
}

// Appends the rendering of item x in element f (not skip or newline).
void add_field(std::string& line, const field& f, const item& x)
{
    switch (f.kind) {
    case el::text:
        line += x.s;
        break;
    case el::textw:
        add_text(line, x.s, f.w);
        break;
    case el::intw:
        add_int(line, x.i, f.w);
        break;
    case el::fixed:
        add_fixed(line, x.v, f.w, f.d);
        break;
    case el::expo:
        add_expo(line, x.v, f.w, f.d);
        break;
    case el::flag:
        add_flag(line, x.i);
        break;
    case el::skip:
    case el::newline:
        break;
    }
}

} // namespace

void put_pattern(sink& s, std::span<const field> p, std::initializer_list<item> v)
{
    std::string& line = s.buf;
    const item* x = v.begin();
    int gap = 0;  // columns skipped and not yet written
    for (const field& f : p) {
        if (f.kind == el::skip) {
            gap += f.w;
            continue;
        }
        if (f.kind == el::newline) {
            end_line(s);
            gap = 0;
            continue;
        }
        assert(x != v.end() && x->kind == takes(f.kind));
        // The skipped columns go first and are taken back when the field
        // writes nothing.
        const std::size_t at = line.size();
        if (gap > 0)
            line.append(static_cast<std::size_t>(gap), ' ');
        const std::size_t from = line.size();
        add_field(line, f, *x++);
        if (line.size() == from)
            line.resize(at);
        else
            gap = 0;
    }
    assert(x == v.end());
    end_line(s);
}

void put_free(sink& s, std::initializer_list<item> v)
{
    std::string& line = s.buf;
    line += ' ';
    const item* prev = nullptr;
    for (const item& x : v) {
        if (prev && !(prev->kind == val::text && x.kind == val::text))
            line += ' ';
        switch (x.kind) {
        case val::text:
            line += x.s;
            break;
        case val::integer: {
            char buf[12];  // "-2147483648"
            line.append(buf, std::to_chars(buf, buf + sizeof buf, x.i).ptr);
            break;
        }
        case val::logical:
            line += x.i != 0 ? 'T' : 'F';
            break;
        case val::real:
            add_free(line, x.v);
            break;
        }
        prev = &x;
    }
    end_line(s);
}
