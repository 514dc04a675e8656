#!/usr/bin/env python3
"""Sorts the sources of one library or test executable into unity groups.

Two files share a group only when no name one declares at namespace scope (helpers in anonymous
namespaces, fixtures, constants, aliases) appears in the other outside a member access: one
translation unit would see both definitions, or a call meant for a function of a header would find
the other file's helper too. Members defined out of their class declare no such name. A file that
defines macros or a Q_OBJECT class is compiled alone.

    unity_groups.py <prefix> <batch size> <file>...

prints one "<group>|<file>" line per file; the group is empty for a file compiled alone.
"""

import re
import sys

TOKEN = re.compile(r"[A-Za-z_]\w*|::|\S")
NOT_NAMES = {"alignas", "decltype", "noexcept", "operator", "sizeof", "static_assert", "requires"}
RECORD_KEYWORDS = {"struct", "class", "union", "enum"}


def strip_comments_and_literals(text):
    text = re.sub(r'R"([^(\s]*)\(.*?\)\1"', '""', text, flags=re.S)
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
    text = pattern.sub(lambda m: " " if m.group(0).startswith("/") else '""', text)
    return re.sub(r"^\s*#[^\n]*(?:\\\n[^\n]*)*", " ", text, flags=re.M)


def is_macro(name):
    return name.isupper() or re.fullmatch(r"[A-Z][A-Z0-9_]*", name) is not None


def statement_name(tokens):
    """The name a namespace-scope declaration introduces, or None."""
    if not tokens or tokens[0] in ("namespace", "using") and len(tokens) > 1 and tokens[1] == "namespace":
        return None
    if tokens[0] == "template":
        depth = 0
        for i, t in enumerate(tokens):
            depth += (t == "<") - (t == ">")
            if depth == 0 and t == ">":
                tokens = tokens[i + 1:]
                break
    if not tokens:
        return None
    if tokens[0] == "using":
        return tokens[1] if len(tokens) > 2 and tokens[2] == "=" else None
    for i, t in enumerate(tokens):
        if t in RECORD_KEYWORDS and "(" not in tokens[:i]:
            rest = [x for x in tokens[i + 1:] if x not in ("class", "struct", "final")]
            names = [x for x in rest[:1] if re.fullmatch(r"[A-Za-z_]\w*", x)]
            return names[0] if names else None
    depth = 0
    cut = len(tokens)
    for i, t in enumerate(tokens):
        depth += (t in "(<[") - (t in ")>]")
        if depth == 0 and t == "=":
            cut = i
            break
    head = tokens[:cut]
    # A constructor's initializer list names bases and members, not the declaration.
    depth = 0
    for i, t in enumerate(head):
        depth += (t in "(<[") - (t in ")>]")
        if depth == 0 and t == ":" and "(" in head[:i]:
            head = head[:i]
            break
    # A function: the identifier before the last top-level parameter list that is no keyword
    # and no macro call.
    depth = 0
    for i in range(len(head) - 1, 0, -1):
        t = head[i]
        depth += (t == ")") - (t == "(")
        if t == "(" and depth == 0:
            name = head[i - 1]
            if re.fullmatch(r"[A-Za-z_]\w*", name) and name not in NOT_NAMES and not is_macro(name):
                # An operator, or a member defined out of its class, adds no name to the namespace.
                if i >= 2 and head[i - 2] in ("operator", "::"):
                    return None
                return name
    if any(t == "(" for t in head) and is_macro(head[0]):
        return None
    names = [t for t in head if re.fullmatch(r"[A-Za-z_]\w*", t)]
    if len(head) >= 2 and head[-2] == "::":
        return None
    if len(names) >= 2 and not is_macro(names[0]):
        return names[-1]
    return None


def declared_names(text):
    names = set()
    scopes = []  # True for a namespace, False for any other brace
    statement = []
    parens = 0
    for match in TOKEN.finditer(strip_comments_and_literals(text)):
        t = match.group(0)
        at_namespace_scope = all(scopes)
        if not at_namespace_scope:
            if t == "{":
                scopes.append(False)
            elif t == "}":
                scopes.pop()
                if all(scopes):
                    statement, parens = [], 0
            continue
        if t == "(":
            parens += 1
        elif t == ")":
            parens -= 1
        if parens > 0:
            # Default arguments and macro arguments may hold braces.
            statement.append(t)
            continue
        if t == "{":
            if statement[:1] == ["namespace"] or statement[:2] == ["inline", "namespace"]:
                scopes.append(True)
            else:
                name = statement_name(statement)
                if name:
                    names.add(name)
                scopes.append(False)
            statement, parens = [], 0
        elif t == "}":
            if scopes:
                scopes.pop()
            statement, parens = [], 0
        elif t == ";" and parens == 0:
            name = statement_name(statement)
            if name:
                names.add(name)
            statement = []
        else:
            statement.append(t)
    return names


def identifiers(text):
    """The names a file may look up: a member access (a.name, a->name) never finds a name declared
    at namespace scope, so it is left out."""
    names = set()
    before = ("", "")
    for match in TOKEN.finditer(strip_comments_and_literals(text)):
        t = match.group(0)
        member = before[1] == "." or before == ("-", ">")
        if not member and re.fullmatch(r"[A-Za-z_]\w*", t):
            names.add(t)
        before = (before[1], t)
    return names


def compiled_alone(text):
    return (re.search(r"^\s*#\s*(define|undef)\b", text, re.M) is not None or "Q_OBJECT" in text
            or re.search(r'^\s*#\s*include\s*"[^"]*moc[^"]*"', text, re.M) is not None)


def main():
    prefix, batch, files = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    groups = []  # [declared names, identifiers, count]
    for path in sorted(files):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        group = ""
        if batch > 1 and not compiled_alone(text):
            names = declared_names(text)
            used = identifiers(text)
            for index, (declared, seen, members) in enumerate(groups):
                if members < batch and not names & seen and not declared & used:
                    declared |= names
                    seen |= used
                    groups[index][2] += 1
                    break
            else:
                groups.append([set(names), set(used), 1])
                index = len(groups) - 1
            group = f"{prefix}_{index}"
        print(f"{group}|{path}")


if __name__ == "__main__":
    main()
