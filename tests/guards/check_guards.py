#!/usr/bin/env python3
"""Every entry point of the platform layer runs its body through the exception guard.

The entry points are what a program or a host calls: the functions declared WINAPI in
platform/include/*.h (the D3DX8 functions, the Win32 stand-ins, Direct3DCreate8) and the methods
of the interfaces declared there, as our COM classes (those deriving from com::RefCounted<I>)
define them. Each definition's body must be written the one way boundary.h gives:

    return diagnostics::Guarded("<name>", <what a throw returns>, [&]() -> T {
        ...
    });

where <name> is the function's name, or "<Interface>::<Method>" for a COM method, I being the
class's own interface. Before the guard only diagnostics::ClearFailure() may stand; a guard whose
result is kept (`const T x = diagnostics::Guarded(...);`) may be followed only by calls that
record or report the failure (AFTER_GUARD). What cannot throw is listed in EXEMPT, with why.

Usage: check_guards.py ROOT   (prints each fault, exits 1 when there is one)
"""

import os
import re
import sys

# Entry points that need no guard, and why. A name listed here that is no entry point is itself
# a fault, so the table cannot outlive what it names.
EXEMPT = {
    "D3DXMatrixRotationY": "arithmetic on the caller's matrix",
    "D3DXMatrixLookAtLH": "arithmetic on the caller's vectors and matrix",
    "D3DXMatrixPerspectiveFovLH": "arithmetic on the caller's matrix",
    "D3DXGetLastErrorText": "returns the thread's reason buffer",
    "D3DXCreateBuffer": "calloc and nothrow new: a refusal is a status",
    "ID3DXBuffer::GetBufferPointer": "returns a member",
    "ID3DXBuffer::GetBufferSize": "returns a member",
    "ID3DXMesh::GetNumFaces": "returns a member",
    "ID3DXMesh::GetNumVertices": "returns a member",
    "ID3DXMesh::GetFVF": "returns a member",
    "ID3DXMesh::GetOptions": "returns a member",
    "ID3DXMesh::GetDevice": "AddRef on the device it holds",
    "IDirect3DTexture8::GetType": "returns a constant",
    "IDirect3DVertexBuffer8::GetType": "returns a constant",
    "IDirect3DIndexBuffer8::GetType": "returns a constant",
    "IDirect3DTexture8::GetLevelCount": "returns the size of a member",
    "IUnknown::QueryInterface": "stores null, returns E_NOINTERFACE",
    "IUnknown::AddRef": "a counter",
    "IUnknown::Release": "a counter, and a destructor, which cannot throw",
    "GetModuleHandleA": "returns an address",
    "timeGetTime": "clock_gettime",
    "GetDesktopWindow": "returns a constant",
    "IsWindow": "looks the handle up in the window table",
    "IsWindowVisible": "looks the handle up in the window table",
    "GetClientRect": "reads the window table",
    "GetWindowRect": "reads the window table",
    # The thread's queue is made on first use, but its rings come from calloc (a ring that got
    # none holds nothing): posting and translating are arithmetic on it.
    "PostMessageA": "the queue's rings are calloc'd, a full ring is a FALSE",
    "TranslateMessage": "arithmetic on the message and the queue, whose rings are calloc'd",
}

# Declared in the headers but the program's own, not ours.
NOT_OURS = {"WinMain"}

# What may follow a guard whose result is kept: recording and reporting what happened, and
# handing control to the window system outside the guard.
AFTER_GUARD = {
    "diagnostics::LastFailure", "diagnostics::SetFailure", "diagnostics::Trace",
    "diagnostics::NoteWindowCreation", "win32::IdleNativeEvents", "FAILED", "SUCCEEDED", "unsigned",
}

# Classes that implement an interface for every COM class, and the interface they implement.
SHARED_BASES = {"RefCounted": "IUnknown"}

GUARD = "diagnostics::Guarded"


def strip_code(text):
    """Comments blanked and the brackets and semicolons inside string and character literals
    too (lengths and newlines kept), so that only the code's own count; the literals' other
    text stays, as the guard's name is read from it."""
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
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            # Keep the quotes and the text (names are read from them), blank what could confuse
            # the brace matching.
            out.append(c + re.sub(r"[{}()\[\];]", " ", text[i + 1:j - 1]) + c)
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def matching(text, at, opening, closing):
    """Index just past the bracket that closes the one at text[at]."""
    depth = 0
    for i in range(at, len(text)):
        if text[i] == opening:
            depth += 1
        elif text[i] == closing:
            depth -= 1
            if depth == 0:
                return i + 1
    return -1


def line_of(text, at):
    return text.count("\n", 0, at) + 1


def read_headers(root):
    """The WINAPI functions and the interfaces (name -> (base, [methods])) the headers declare."""
    functions, interfaces = set(), {}
    folder = os.path.join(root, "platform", "include")
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".h"):
            continue
        text = strip_code(read(os.path.join(folder, name)))
        for m in re.finditer(r"^(?!\s*typedef)[^\n;(){}#]*\bWINAPI\s+(\w+)\s*\(", text, re.M):
            functions.add(m.group(1))
        for m in re.finditer(r"\bstruct\s+(\w+)\s*(?::\s*public\s+(\w+)\s*)?\{", text):
            end = matching(text, m.end() - 1, "{", "}")
            body = text[m.end():end]
            methods = re.findall(r"\bvirtual\b[^;]*?\bSTDMETHODCALLTYPE\s+(\w+)\s*\(", body)
            if methods:
                interfaces[m.group(1)] = (m.group(2), methods)
    return functions - NOT_OURS, interfaces


def chain(interfaces, name):
    """The methods of an interface and of those it derives from, IUnknown's left to RefCounted."""
    methods = []
    while name in interfaces and name != "IUnknown":
        base, own = interfaces[name]
        methods += own
        name = base
    return methods


def source_files(root):
    for folder, _, names in os.walk(os.path.join(root, "platform")):
        if os.path.relpath(folder, root).startswith(os.path.join("platform", "include")):
            continue
        for name in sorted(names):
            if name.endswith((".cpp", ".h")):
                yield os.path.join(folder, name)


def definitions(text, name, qualifier=None, within=None):
    """(start of body, end of body) of each definition of function `name` in text: `name(...)`
    followed by its body, not by `;` (a declaration or a call). qualifier: `Class::` must stand
    before the name; within: (start, end) of a class body the definition must lie in."""
    pattern = (r"\b%s\s*::\s*%s\s*\(" % (qualifier, name)) if qualifier else (r"(?<![\w:.>])%s\s*\(" % name)
    lo, hi = within if within else (0, len(text))
    for m in re.finditer(pattern, text[lo:hi]):
        open_at = lo + m.end() - 1
        close = matching(text, open_at, "(", ")")
        if close < 0:
            continue
        rest = re.match(r"[\w\s]*\{", text[close:hi])  # const, override, noexcept, final
        if rest is None:
            continue
        words = rest.group(0)[:-1].split()
        if any(w not in ("const", "override", "final", "noexcept") for w in words):
            continue
        # A call inside an expression is preceded by an operator, a definition by a type.
        before = text[max(lo, m.start() + lo - 40):m.start() + lo].rstrip()
        if not qualifier and (not before or before[-1] in "=(,!&|?:+-<{;}" or before.endswith("return")):
            continue
        body = close + len(rest.group(0)) - 1
        yield body, matching(text, body, "{", "}")


def template_base(texts, base, arguments):
    """(file, text, body range, aliases) of the class template `base`, where aliases maps each
    Param::kName of the template's parameters to the string the given argument's struct holds
    for it; None when no such template is found."""
    for path, text in texts.items():
        m = re.search(r"\btemplate\s*<([^>]*)>\s*class\s+%s\b[^{;]*\{" % re.escape(base), text)
        if m is None:
            continue
        parameters = [p.split()[-1] for p in m.group(1).split(",")]
        aliases = {}
        for parameter, argument in zip(parameters, arguments):
            for other in texts.values():
                struct = re.search(r"\bstruct\s+%s\s*\{" % re.escape(argument), other)
                if struct is None:
                    continue
                body = other[struct.end():matching(other, struct.end() - 1, "{", "}")]
                for constant, value in re.findall(r'\b(\w+)\s*=\s*"([^"]*)"', body):
                    aliases["%s::%s" % (parameter, constant)] = value
        return path, text, (m.end(), matching(text, m.end() - 1, "{", "}")), aliases
    return None


def check_body(text, start, end, expected, aliases={}):
    """Empty when the body is its guard, else what is wrong. aliases: names a guard may give
    its call by, and the string each stands for."""
    body = text[start + 1:end - 1]
    flat = re.sub(r"\s+", " ", body).strip()
    flat = re.sub(r"^diagnostics::ClearFailure\(\);\s*", "", flat)
    m = re.match(r"(return|const [\w:\*\s]+? \w+ =) %s\s*\(" % re.escape(GUARD), flat)
    if m is None:
        first = flat.split(";")[0][:60]
        return "its first statement is not the guard (%s): %r" % (GUARD, first)
    call_end = matching(flat, m.end() - 1, "(", ")")
    arguments = flat[m.end():call_end]
    name = re.match(r'\s*"([^"]*)"\s*,', arguments)
    alias = re.match(r"\s*(\w+::\w+)\s*,", arguments)
    if name is not None:
        given = name.group(1)
    elif alias is not None and alias.group(1) in aliases:
        given = aliases[alias.group(1)]
    else:
        return "the guard does not name the call"
    if given != expected:
        return "the guard names the call %r, not %r" % (given, expected)
    after = flat[call_end:].strip()
    if not after.startswith(";"):
        return "the guard is not a statement of its own"
    after = after[1:].strip()
    if m.group(1) == "return":
        if after:
            return "statements after the returned guard"
        return ""
    for callee in re.findall(r"([A-Za-z_][\w:]*)\s*\(", after):
        if callee not in AFTER_GUARD and callee not in ("if", "return"):
            return "after the guard it calls %s, which is not one of AFTER_GUARD" % callee
    return ""


def check(root, exempt=EXEMPT):
    """Every fault found, one line each."""
    functions, interfaces = read_headers(root)
    faults = []
    entries = {}  # name -> [(file, text, start, end)]
    classes = []  # (file, text, class name, interface, body range)
    texts = {}
    for path in source_files(root):
        text = strip_code(read(path))
        texts[path] = text
        for m in re.finditer(r"\bclass\s+(\w+)\s*(?:final\s*)?:\s*public\s+(?:com::RefCounted<(\w+)>|Interface)\s*\{",
                             text):
            interface = m.group(2) or SHARED_BASES.get(m.group(1))
            if interface is None:
                continue
            end = matching(text, m.end() - 1, "{", "}")
            classes.append((path, text, m.group(1), interface, (m.end(), end), None))
    # Classes implementing an interface through a template base of ours (class C : public
    # Base<IThing, ...>): the base's methods count as C's, named as C's interface, and a guard
    # in the base may name its call through one of the base's parameters (Calls::kDraw), which
    # the argument C gives resolves to a string.
    for path, text in texts.items():
        for m in re.finditer(r"\bclass\s+(\w+)\s*(?:final\s*)?:\s*public\s+(\w+)\s*<([^{>]*)>\s*\{", text):
            arguments = [a.strip() for a in m.group(3).split(",")]
            if arguments[0] not in interfaces:
                continue
            end = matching(text, m.end() - 1, "{", "}")
            base = template_base(texts, m.group(2), arguments)
            classes.append((path, text, m.group(1), arguments[0], (m.end(), end), base))
    for path, text in texts.items():
        for name in functions:
            for start, end in definitions(text, name):
                entries.setdefault(name, []).append((path, text, start, end))
    names = {}  # (file, body start) -> what a base's guard may name the call by
    for path, text, cls, interface, inside, base in classes:
        methods = interfaces.get(interface, (None, []))[1] if interface == "IUnknown" else chain(interfaces, interface)
        for method in methods:
            name = "%s::%s" % (interface, method)
            found = [(path, text, s, e) for s, e in definitions(text, method, within=inside)]
            if base is not None:
                base_path, base_text, base_inside, aliases = base
                for s, e in definitions(base_text, method, within=base_inside):
                    found.append((base_path, base_text, s, e))
                    names[(base_path, s, name)] = aliases
            for other, other_text in texts.items():
                found += [(other, other_text, s, e) for s, e in definitions(other_text, method, qualifier=cls)]
            if not found:
                faults.append("%s: %s (class %s) has no definition this check can find" % (path, name, cls))
            entries.setdefault(name, []).extend(found)
    for name in sorted(functions):
        if name not in entries:
            faults.append("platform/include: %s is declared but defined nowhere in platform/" % name)
    for name in sorted(exempt):
        if name not in entries and name not in functions:
            faults.append("EXEMPT lists %s, which is no entry point" % name)
    for name, found in sorted(entries.items()):
        if name in exempt:
            continue
        for path, text, start, end in found:
            fault = check_body(text, start, end, name, names.get((path, start, name), {}))
            if fault:
                faults.append("%s:%d: %s: %s" % (os.path.relpath(path, root), line_of(text, start), name, fault))
    return faults, sorted(entries)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    faults, entries = check(root)
    for fault in faults:
        print(fault)
    print("%d entry points, %d exempt, %d faults" % (len(entries), len(EXEMPT), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
