#!/usr/bin/env python3
"""Lists the functions that src/ headers declare and only tests call.

A header in src/ (the stub platform aside) declares what the game, its tools
and the real backend call. A function that only tests/, bench/ or fuzz/ call
is a seam: it belongs in the test, or the test should reach the behaviour the
way the game does. So is one that nothing calls at all.

The check reads the sources, not the binaries: a call the compiler inlined,
a function passed by address and a call from the function's own file are all
uses, and none of them need leave a trace in a symbol table.

How it reads C++: comments, string and character literals and preprocessor
lines are dropped, the rest is cut into tokens. A name followed by "(" is
declared (or defined) there when everything between the previous ";", "{",
"}" or ":" and the name is the shape of a return type: names, "::", "*", "&",
template brackets and specifiers, and no keyword such as return or else that
starts an expression. Every other appearance of the name is a use, but for
one after "." or "->" (a member of the same name). So a variable or field
that shares a function's name hides it: the check errs on the side of
silence, never of a false alarm.

Usage: check_test_only_functions.py SOURCE_DIR. Prints each offending
function as header:line: name (and who uses it) and fails when there is one.
check_test_only_functions.py --self-test runs the check on a small tree of
its own, made of the shapes a reading of C++ could get wrong.
"""
import os
import re
import subprocess
import sys
import tempfile

# Folders whose code is the product: a use here counts.
PRODUCT_DIRS = ["src", "tools"]
# The stub platform is test code that lives in src/ beside the contract.
TEST_ONLY_DIRS = ["src/platform/stub"]
TEST_DIRS = ["tests", "bench", "fuzz"]
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")

TOKEN = re.compile(
    r"""
    (?P<space>\s+)
  | (?P<name>[A-Za-z_][A-Za-z_0-9]*)
  | (?P<number>\.?[0-9](?:[eEpP][+-]|[A-Za-z0-9_.'])*)
  | (?P<punct>::|->|&&|\|\||<<=|>>=|[-+*/%&|^!=<>]=|\+\+|--|\.\.\.|.)
    """,
    re.VERBOSE | re.DOTALL,
)

# Names that, before a "(", never make what follows a declaration.
EXPRESSION_KEYWORDS = {
    "return", "else", "do", "case", "throw", "sizeof", "alignof", "co_return", "co_yield",
    "co_await", "new", "delete", "not", "and", "or", "typeid", "goto", "if", "while",
    "for", "switch", "default", "using", "typedef", "static_assert", "decltype",
    "noexcept", "alignas", "requires", "operator", "template", "public", "private",
    "protected",
}
# Names that are never functions of ours.
NOT_FUNCTIONS = EXPRESSION_KEYWORDS | {
    "defined", "__attribute__", "__declspec", "asm", "__asm__", "static_cast",
    "reinterpret_cast", "const_cast", "dynamic_cast",
}
# Tokens a return type and its specifiers are made of.
TYPE_PUNCT = {"::", "*", "&", "<", ">", ",", "[", "]"}


def strip(text):
    """The text with comments, literals and preprocessor lines blanked out,
    keeping every newline so that line numbers stay."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            # A directive, with its continuation lines.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append("\n")
                    i += 2
                    continue
                i += 1
            continue
        if c == "/" and text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if c == "/" and text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end) + " ")
            i = end
            continue
        raw = re.match(r'R"([^(\s]*)\(', text[i:i + 20])
        if raw:
            end = text.find(")" + raw.group(1) + '"', i)
            end = n if end < 0 else end + len(raw.group(1)) + 2
            out.append("\n" * text.count("\n", i, end) + ' "" ')
            i = end
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(' "" ' if c == '"' else " 0 ")
            i = j + 1
            continue
        if c == "\n":
            line_start = True
        elif not c.isspace():
            line_start = False
        out.append(c)
        i += 1
    return "".join(out)


def tokens(text):
    """(kind, text, line) for every token of the stripped text."""
    line = 1
    result = []
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        if kind == "space":
            line += m.group().count("\n")
            continue
        result.append((kind, m.group(), line))
    return result


def is_declaration(toks, index):
    """Whether the name at toks[index], followed by "(", is declared there."""
    j = index - 1
    seen = 0
    depth = 0  # template brackets
    while j >= 0:
        kind, text, _ = toks[j]
        if depth == 0 and text in (";", "{", "}", ":", ")"):
            break
        if text == ">":
            depth += 1
        elif text == "<":
            depth -= 1
        elif kind == "name":
            if text in EXPRESSION_KEYWORDS:
                return False
        elif kind == "number":
            if depth == 0:
                return False
        elif text == "(" or text == ")":
            if depth == 0:
                return False
        elif text not in TYPE_PUNCT:
            return False
        seen += 1
        j -= 1
    if depth != 0 or seen == 0:
        return False
    # "ns::Name(" is a definition only after a type; a bare "ns::Name(" starts a call.
    k = index - 1
    while k - 1 > j and toks[k][1] == "::" and toks[k - 1][0] == "name":
        k -= 2
    if k > j and toks[k][1] == "::":
        k -= 1  # "::Name(", the global one
    return k > j


def files_under(root, dirs, exclude=()):
    for d in dirs:
        base = os.path.join(root, d)
        for folder, _, names in os.walk(base):
            rel = os.path.relpath(folder, root)
            if any(rel == e or rel.startswith(e + os.sep) for e in exclude):
                continue
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root)


def declared_functions(root, header):
    """{name: line} of the functions a header declares at namespace scope."""
    with open(os.path.join(root, header), encoding="utf-8", errors="replace") as f:
        toks = tokens(strip(f.read()))
    found = {}
    # Braces that are not a namespace's or an extern "C" block's hide what is in them.
    stack = []
    for i, (kind, text, line) in enumerate(toks):
        if text == "{":
            prev = toks[i - 1][1] if i else ""
            prev2 = toks[i - 2][1] if i > 1 else ""
            transparent = prev == "namespace" or prev2 == "namespace" or prev == '""' and prev2 == "extern"
            stack.append(transparent)
        elif text == "}":
            if stack:
                stack.pop()
        elif (kind == "name" and text not in NOT_FUNCTIONS and all(stack)
              and i + 1 < len(toks) and toks[i + 1][1] == "("
              and is_declaration(toks, i)):
            found.setdefault(text, line)
    return found


def uses(root, paths, names):
    """{name: set of files} where a name appears other than where it is declared."""
    where = {name: set() for name in names}
    for path in paths:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            toks = tokens(strip(f.read()))
        for i, (kind, text, _) in enumerate(toks):
            if kind != "name" or text not in where:
                continue
            if i > 0 and toks[i - 1][1] in (".", "->"):
                continue  # a field or member of the same name
            calls = i + 1 < len(toks) and toks[i + 1][1] == "("
            if calls and is_declaration(toks, i):
                continue
            where[text].add(path)
    return where


# A tree in which exactly the functions named FLAGGED are never called by the
# product.
SELF_TEST_TREE = {
    "src/a/a.h": """
        #pragma once
        #define NOT_A_FUNCTION(x) Nowhere(x)
        int UsedByCall(int x);
        void UsedAfterReturn();
        void UsedAsPointer(int);
        void UsedInOwnFile();
        [[nodiscard]] const char* OnlyTests();
        void Nowhere();
        const char* OnlyInText();
        inline int InlineOnlyTests(int v) { return UsedByCall(v) + 1; }
        namespace ns {
        void Qualified();
        }
        struct Record {
            void Member();  // not a free function: not listed
        };
    """,
    "src/a/a.cpp": """
        #include "a/a.h"
        int UsedByCall(int x) { return x; }
        void UsedAfterReturn() {}
        void UsedAsPointer(int) {}
        static void Helper() { UsedInOwnFile(); }
        void UsedInOwnFile() { Helper(); }
        const char* OnlyTests() { return "x"; }
        void Nowhere() {}
        // OnlyInText() is named here, and in the string below, and nowhere else.
        const char* OnlyInText() { return "OnlyInText()"; }
        void ns::Qualified() {}
        void Record::Member() {}
    """,
    "src/platform/stub/stub.cpp": """
        void Stubbed() { Nowhere(); }
    """,
    "tools/tool.cpp": """
        #include "a/a.h"
        int Run(Holder h) {
            if (UsedByCall(2) > 1) return 0;
            void (*p)(int) = UsedAsPointer;
            p(1);
            ns::Qualified();
            h.OnlyTests();  // a member of the same name
            return 1;
        }
        void Other(Holder* h) {
            if (h) h->OnlyTests(); else return UsedAfterReturn();
        }
    """,
    "tests/test.cpp": """
        void Case() { OnlyTests(); InlineOnlyTests(1); Nowhere(); }
    """,
}
FLAGGED = {"OnlyTests", "Nowhere", "OnlyInText", "InlineOnlyTests"}


def self_test():
    with tempfile.TemporaryDirectory() as root:
        for path, text in SELF_TEST_TREE.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write("\n".join(line[8:] for line in text.splitlines()))
        run = subprocess.run([sys.executable, os.path.abspath(__file__), root],
                             capture_output=True, text=True)
    flagged = set(re.findall(r"^src/a/a\.h:\d+: (\w+) ", run.stderr, re.MULTILINE))
    if run.returncode != 1 or flagged != FLAGGED:
        print(f"self-test: expected {sorted(FLAGGED)} flagged and status 1, got "
              f"{sorted(flagged)} and {run.returncode}:\n{run.stdout}{run.stderr}", file=sys.stderr)
        return 1
    print(f"check_test_only_functions: self-test flags {', '.join(sorted(flagged))} and no other")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    headers = [p for p in files_under(root, ["src"], TEST_ONLY_DIRS) if p.endswith((".h", ".hpp"))]
    if not headers:
        print(f"check_test_only_functions: no headers under {root}/src", file=sys.stderr)
        return 2
    declared = {}  # name -> (header, line)
    for header in headers:
        for name, line in declared_functions(root, header).items():
            declared.setdefault(name, (header, line))
    product = list(files_under(root, PRODUCT_DIRS, TEST_ONLY_DIRS))
    tests = list(files_under(root, TEST_DIRS)) + list(files_under(root, TEST_ONLY_DIRS))
    in_product = uses(root, product, declared)
    in_tests = uses(root, tests, declared)
    bad = []
    for name, (header, line) in sorted(declared.items(), key=lambda kv: kv[1]):
        if in_product[name]:
            continue
        users = sorted(in_tests[name])
        who = "only " + ", ".join(users) if users else "nothing"
        bad.append(f"{header}:{line}: {name} (called by {who})")
    if bad:
        print("Functions declared in src/ that the game, its tools and its backend never call:",
              file=sys.stderr)
        for entry in bad:
            print(entry, file=sys.stderr)
        return 1
    print(f"check_test_only_functions: {len(declared)} functions in {len(headers)} headers, "
          "each called by the product")
    return 0


if __name__ == "__main__":
    sys.exit(main())
