#!/usr/bin/env python3
"""The guard check itself, on small trees: one header declaring two functions and an interface,
one source defining them, each case breaking one thing the check must catch."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_guards  # noqa: E402

HEADER = """
#define WINAPI
struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) = 0;
};
struct IThing : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Draw(DWORD id) = 0;
    virtual DWORD STDMETHODCALLTYPE GetCount() = 0;
};
// The program's own: not checked.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR line, int show);
BOOL WINAPI PostThing(HWND window);
HRESULT WINAPI LoadThing(LPCSTR name, IThing** thing);
"""

REF_COUNTED = """
template <typename Interface>
class RefCounted : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override { return E_NOINTERFACE; }
};
"""

THING = """
class Thing final : public com::RefCounted<IThing> {
public:
    HRESULT STDMETHODCALLTYPE Draw(DWORD id) override {
        // Draws.
        return diagnostics::Guarded("IThing::Draw", diagnostics::Call::Method, [&]() -> HRESULT {
            return Render(id) ? D3D_OK : D3DERR_INVALIDCALL;
        });
    }
    DWORD STDMETHODCALLTYPE GetCount() override;
};

DWORD Thing::GetCount() { return count_; }
"""

FUNCTIONS = """
BOOL WINAPI PostThing(HWND window) {
    return diagnostics::Guarded("PostThing", FALSE, [&]() -> BOOL {
        if (!IsThing(window)) return FALSE;
        return Post(window) ? TRUE : FALSE;
    });
}

HRESULT WINAPI LoadThing(LPCSTR name, IThing** thing) {
    diagnostics::ClearFailure();
    const HRESULT status = diagnostics::Guarded("LoadThing", diagnostics::Call::MeshLoader, [&] {
        return Load(name, thing);
    });
    if (FAILED(status)) diagnostics::Trace("%s: %s", name, diagnostics::LastFailure());
    return status;
}
"""

EXEMPT = {"IThing::GetCount": "returns a member", "IUnknown::QueryInterface": "returns a constant"}


def run(functions=FUNCTIONS, thing=THING, exempt=EXEMPT):
    with tempfile.TemporaryDirectory() as root:
        files = {
            "platform/include/thing.h": HEADER,
            "platform/com/ref_counted.h": REF_COUNTED,
            "platform/thing/thing.cpp": thing,
            "platform/thing/functions.cpp": functions,
        }
        for name, text in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return check_guards.check(root, exempt)[0]


class CheckGuards(unittest.TestCase):
    def test_a_tree_written_the_one_way_passes(self):
        self.assertEqual(run(), [])

    def test_each_fault_is_found_and_named(self):
        cases = [
            ("a function without a guard",
             dict(functions=FUNCTIONS.replace(
                 'return diagnostics::Guarded("PostThing", FALSE, [&]() -> BOOL {\n'
                 '        if (!IsThing(window)) return FALSE;\n'
                 '        return Post(window) ? TRUE : FALSE;\n'
                 '    });',
                 'if (!IsThing(window)) return FALSE;\n    return Post(window) ? TRUE : FALSE;')),
             "PostThing: its first statement is not the guard"),
            ("a statement before the guard",
             dict(functions=FUNCTIONS.replace('    return diagnostics::Guarded("PostThing"',
                                              '    Note(window);\n    return diagnostics::Guarded("PostThing"')),
             "PostThing: its first statement is not the guard"),
            ("a guard naming another call",
             dict(functions=FUNCTIONS.replace('Guarded("PostThing"', 'Guarded("LoadThing"')),
             "PostThing: the guard names the call 'LoadThing', not 'PostThing'"),
            ("code after a kept guard that may throw",
             dict(functions=FUNCTIONS.replace('if (FAILED(status)) diagnostics::Trace',
                                              'if (FAILED(status)) Retry(name);\n    diagnostics::Trace')),
             "LoadThing: after the guard it calls Retry"),
            ("a COM method defined in its class without a guard",
             dict(thing=THING.replace(
                 'return diagnostics::Guarded("IThing::Draw", diagnostics::Call::Method, [&]() -> HRESULT {\n'
                 '            return Render(id) ? D3D_OK : D3DERR_INVALIDCALL;\n'
                 '        });',
                 'return Render(id) ? D3D_OK : D3DERR_INVALIDCALL;')),
             "IThing::Draw: its first statement is not the guard"),
            ("a COM method defined outside its class without a guard",
             dict(exempt={"IUnknown::QueryInterface": "returns a constant"}),
             "IThing::GetCount: its first statement is not the guard"),
            ("a method of the shared base without a guard",
             dict(exempt={"IThing::GetCount": "returns a member"}),
             "IUnknown::QueryInterface: its first statement is not the guard"),
            ("an exemption for what is no entry point",
             dict(exempt=dict(EXEMPT, RemovedThing="gone")),
             "EXEMPT lists RemovedThing, which is no entry point"),
            ("a declared function nothing defines",
             dict(functions=FUNCTIONS[:FUNCTIONS.index("HRESULT WINAPI LoadThing")]),
             "LoadThing is declared but defined nowhere"),
        ]
        for what, change, fault in cases:
            with self.subTest(what):
                faults = run(**change)
                self.assertEqual(len(faults), 1, faults)
                self.assertIn(fault, faults[0])

    def test_methods_a_template_base_defines_are_checked_as_each_class_names_them(self):
        # Thing's methods written once in a base shared by classes of several interfaces, the
        # guard naming each call through the base's parameter.
        based = """
template <class Interface, class Calls>
class Drawable : public com::RefCounted<Interface> {
public:
    HRESULT STDMETHODCALLTYPE Draw(DWORD id) override {
        return diagnostics::Guarded(Calls::kDraw, diagnostics::Call::Method, [&]() -> HRESULT {
            return Render(id) ? D3D_OK : D3DERR_INVALIDCALL;
        });
    }
};
struct ThingCalls {
    static constexpr const char* kDraw = "IThing::Draw";
};
class Thing final : public Drawable<IThing, ThingCalls> {
public:
    DWORD STDMETHODCALLTYPE GetCount() override;
};

DWORD Thing::GetCount() { return count_; }
"""
        self.assertEqual(run(thing=based), [])
        cases = [
            ("an unguarded method of the base",
             based.replace('return diagnostics::Guarded(Calls::kDraw, diagnostics::Call::Method, [&]() -> HRESULT {\n'
                           '            return Render(id) ? D3D_OK : D3DERR_INVALIDCALL;\n        });',
                           'return Render(id) ? D3D_OK : D3DERR_INVALIDCALL;'),
             "IThing::Draw: its first statement is not the guard"),
            ("the class's name for the call is another call's",
             based.replace('kDraw = "IThing::Draw"', 'kDraw = "IThing::GetCount"'),
             "the guard names the call 'IThing::GetCount', not 'IThing::Draw'"),
            ("the base names the call by what the class does not give",
             based.replace('Guarded(Calls::kDraw', 'Guarded(Calls::kPaint'),
             "IThing::Draw: the guard does not name the call"),
        ]
        for what, thing, fault in cases:
            with self.subTest(what):
                faults = run(thing=thing)
                self.assertEqual(len(faults), 1, faults)
                self.assertIn(fault, faults[0])

    def test_braces_and_calls_in_comments_and_strings_do_not_count(self):
        functions = FUNCTIONS.replace(
            'BOOL WINAPI PostThing(HWND window) {',
            'BOOL WINAPI PostThing(HWND window) {\n    // PostThing(window) { not a definition }\n'
            '    /* Unguarded(); */')
        functions = functions.replace('return Post(window)', 'Note("}{ PostThing(x) {");\n        return Post(window)')
        self.assertEqual(run(functions=functions), [])


if __name__ == "__main__":
    unittest.main()
