#!/usr/bin/env python3
"""The house's size limits on the sources: no file over 450 lines and no
function over 80 (a lambda counts as a function of its own, and its lines
count in the function around it too).

Usage: size_limits.py SOURCE_DIR [--all]
       size_limits.py --self-test

Folders in EXEMPT are skipped (unless --all is given) while they are split.
--self-test checks that the finder sees what it must on made-up sources.
A function is found from its body's opening brace: the text before the brace
ends with a parameter list, possibly followed by qualifiers, a trailing
return type or a constructor's member initialisers, and the word before that
list is not a statement's keyword. Its length runs from the line of its name
(or of a lambda's capture list) to the line of its closing brace."""
import os
import re
import sys

MAX_FILE = 450
MAX_FUNCTION = 80
ROOTS = ("src", "python/src")
# Folders being split elsewhere, skipped until then: none now.
EXEMPT = ()
KEYWORDS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "alignof",
            "decltype", "noexcept", "static_assert", "defined", "alignas", "requires"}
SOURCE = re.compile(r"\.(cpp|cc|h|hpp)$")


def blank_out(text):
    """The text with comments, strings and character literals replaced by
    spaces (newlines kept), so that braces and parentheses in them do not count."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            k = text.find("(", i + 2)
            delim = ")" + text[i + 2:k] + '"'
            j = text.find(delim, k)
            j = n if j < 0 else j + len(delim)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            if c == "'" and 0 < i < n - 1 and text[i - 1].isdigit() and text[i + 1].isalnum():
                out.append(" ")  # a digit separator
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def matching_open(text, close):
    """The index of the '(' or '[' that the bracket at `close` closes."""
    pair = {")": "(", "]": "["}[text[close]]
    depth = 0
    for k in range(close, -1, -1):
        if text[k] == text[close]:
            depth += 1
        elif text[k] == pair:
            depth -= 1
            if depth == 0:
                return k
    return -1


TAIL = re.compile(r"(?:\s*(?:const|noexcept|override|final|mutable|volatile|&&|&|"
                  r"->\s*[\w:<>,\s\*&\[\]]+?|noexcept\s*\([^()]*\)))*\s*$")


def function_start(text, brace):
    """The index where the function whose body opens at `brace` begins, or -1
    when the brace opens something else."""
    head = text[:brace]
    m = TAIL.search(head)
    end = m.start() if m else len(head)
    end = len(head[:end].rstrip())
    if end == 0:
        return -1
    # A constructor's member initialisers: name(args) or name{args}, ...
    while head[end - 1] in ")}":
        k = matching_open(head, end - 1) if head[end - 1] == ")" else head.rfind("{", 0, end)
        if k < 0:
            return -1
        before = head[:k].rstrip()
        word = re.search(r"([\w:~<>]+|\])\s*$", before)
        if word is None:
            return -1
        w = word.group(1)
        if w == "]":  # a lambda: [captures](params) {
            return matching_open(before, len(before) - 1)
        name = w.split("::")[-1]
        if name in KEYWORDS or head[end - 1] == "}":
            if head[end - 1] == "}":
                # name{args} of an initialiser list: step back over it
                prev = before[: word.start()].rstrip()
                if prev.endswith(",") or prev.endswith(":"):
                    end = len(prev[:-1].rstrip())
                    continue
            return -1
        prev = before[: word.start()].rstrip()
        if prev.endswith(",") or (prev.endswith(":") and not prev.endswith("::")):
            # one of a constructor's initialisers: go on to the one before it
            end = len(prev[:-1].rstrip())
            if head[end - 1] not in ")}":
                return -1
            continue
        if prev.endswith("=") or prev.endswith("(") or prev.endswith("return"):
            return -1
        return word.start()
    if head[end - 1] == "]":  # a lambda without parameters: [captures] {
        k = matching_open(head, end - 1)
        return k
    return -1


def functions(text):
    """(name, first line, last line) of every function and lambda in `text`."""
    clean = blank_out(text)
    found = []
    stack = []
    for i, c in enumerate(clean):
        if c == "{":
            stack.append((i, function_start(clean, i)))
        elif c == "}" and stack:
            brace, start = stack.pop()
            if start >= 0:
                name = re.match(r"[\w:~<>\[]*", clean[start:]).group(0) or "lambda"
                if name.startswith("["):
                    name = "lambda"
                first = clean.count("\n", 0, start) + 1
                last = clean.count("\n", 0, i) + 1
                found.append((name, first, last))
    return found


def self_test():
    """The finder on made-up sources: each case's names and lengths."""
    body = "".join("    x += %d;\n" % i for i in range(85))
    cases = [
        # a plain function, a qualified member, a constructor with initialisers
        ("int f(int a)\n{\n" + body + "}\n", [("f", 88)]),
        ("void rec::go() const noexcept\n{\n" + body + "}\n", [("rec::go", 88)]),
        ("rec::rec(int a) : x(a), y{a}\n{\n" + body + "}\n", [("rec::rec", 88)]),
        # a lambda counts alone and in the function around it
        ("void g()\n{\n    auto h = [&](int i) {\n" + body + "    };\n}\n",
         [("lambda", 87), ("g", 90)]),
        # statements, records and braces in strings or comments are no functions
        ("void k()\n{\n    if (a) {\n    }\n    for (;;) {\n    }\n"
         "    s = \"{ ( } \";\n    // { (\n    c = '{';\n    n = 1'000;\n}\n"
         "struct r {\n    int v;\n};\n", [("k", 11)]),
        ('std::string t()\n{\n    return R"(a { b ) }\n)";\n}\n', [("t", 5)]),
    ]
    bad = 0
    for text, want in cases:
        got = [(n, b - a + 1) for n, a, b in functions(text)]
        if sorted(got) != sorted(want):
            print(f"finder: {want} expected, {got} found in:\n{text}")
            bad += 1
    return 1 if bad else 0


def main(argv):
    if "--self-test" in argv:
        return self_test()
    root = argv[1]
    every = "--all" in argv
    faults = []
    for top in ROOTS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for f in sorted(files):
                if not SOURCE.search(f):
                    continue
                path = os.path.join(folder, f)
                relpath = os.path.relpath(path, root)
                if not every and any(relpath == e or relpath.startswith(e + "/") for e in EXEMPT):
                    continue
                with open(path, encoding="utf-8") as fh:
                    text = fh.read()
                lines = text.count("\n")
                if lines > MAX_FILE:
                    faults.append(f"{relpath}: {lines} lines (at most {MAX_FILE})")
                for name, first, last in functions(text):
                    if last - first + 1 > MAX_FUNCTION:
                        faults.append(f"{relpath}:{first}: {name} is {last - first + 1} lines"
                                      f" (at most {MAX_FUNCTION})")
    for line in faults:
        print(line)
    if faults:
        print(f"{len(faults)} over the limits", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
