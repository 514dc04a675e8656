#!/usr/bin/env python3
"""Fails when one class or struct name is defined twice in namespace kestrine.

Two definitions of one name break the one-definition rule: the linker keeps one of them and a
call through the other's vtable lands in the wrong function. Classes inside unnamed namespaces,
inside other classes or inside functions are local and are not compared. Usage:
check_duplicate_classes.py [--stamp FILE] DIR...
"""

import argparse
import pathlib
import re
import sys

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp"}

# Comments, string and character literals, preprocessor lines: replaced by blanks (newlines kept).
NOISE = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"|"(?:\\.|[^"\\\n])*"|'
    r"'(?:\\.|[^'\\\n])*'|^[ \t]*#(?:[^\n]*\\\n)*[^\n]*",
    re.S | re.M,
)
TOKEN = re.compile(r"[A-Za-z_]\w*(?:::[A-Za-z_]\w*)*|::|[{};()<>=,:]")


def blank(match):
    return re.sub(r"[^\n]", " ", match.group(0))


def definitions(text):
    """(qualified name, line) of every class defined at namespace scope outside unnamed namespaces."""
    text = NOISE.sub(blank, text)
    tokens = [(m.group(0), text.count("\n", 0, m.start()) + 1) for m in TOKEN.finditer(text)]
    # One entry per open brace: a namespace path (list of names, None for an unnamed one) or
    # "other" for class bodies, functions, initialisers and the like.
    scopes = []
    pending = None  # what the next "{" opens
    i = 0
    while i < len(tokens):
        word, line = tokens[i]
        if word == "namespace":
            names = []
            j = i + 1
            while j < len(tokens) and tokens[j][0] not in ("{", ";", "="):
                if tokens[j][0] not in ("::", "inline"):
                    names.extend(tokens[j][0].split("::"))
                j += 1
            if j < len(tokens) and tokens[j][0] == "{":
                pending = ("namespace", names or [None])
                i = j
                continue
            i = j + 1
            continue
        if word == "{":
            scopes.append(pending if pending else ("other", None))
            pending = None
        elif word == "}":
            if scopes:
                scopes.pop()
            pending = None
        elif word == ";":
            pending = None
        elif word in ("class", "struct") and all(kind == "namespace" for kind, _ in scopes):
            previous = tokens[i - 1][0] if i else ""
            if previous != "enum" and i + 1 < len(tokens):
                name, name_line = tokens[i + 1]
                j = i + 2
                # A definition: the name, then final, a base list or the body; never "<" (a
                # specialisation), ";" (a declaration) or a declarator.
                if j < len(tokens) and tokens[j][0] == "final":
                    j += 1
                if j < len(tokens) and tokens[j][0] in ("{", ":") and name not in ("final",):
                    path = [part for _, names in scopes for part in names]
                    if path and path[0] == "kestrine" and None not in path:
                        yield "::".join(path + name.split("::")), name_line
                    # The body is an "other" scope; skip to its brace.
                    k = j
                    depth = 0
                    while k < len(tokens) and not (tokens[k][0] == "{" and depth == 0):
                        if tokens[k][0] == "<":
                            depth += 1
                        elif tokens[k][0] == ">":
                            depth = max(0, depth - 1)
                        elif tokens[k][0] == ";" and depth == 0:
                            break
                        k += 1
                    i = k
                    continue
        i += 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--stamp")
    parser.add_argument("dirs", nargs="+")
    args = parser.parse_args()

    seen = {}
    for directory in args.dirs:
        for path in sorted(pathlib.Path(directory).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for name, line in definitions(text):
                seen.setdefault(name, []).append(f"{path}:{line}")

    duplicates = {name: places for name, places in seen.items() if len(places) > 1}
    for name, places in sorted(duplicates.items()):
        print(f"error: class {name} is defined {len(places)} times:", file=sys.stderr)
        for place in places:
            print(f"  {place}", file=sys.stderr)
    if duplicates:
        print("Each class in namespace kestrine needs one definition: keep it in the area that owns "
              "it and include that header.", file=sys.stderr)
        return 1
    if args.stamp:
        pathlib.Path(args.stamp).write_text(f"{len(seen)} classes checked\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
