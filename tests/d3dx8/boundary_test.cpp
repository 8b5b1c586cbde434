// What an exception becomes at an entry point (diagnostics/boundary.h): one row per kind the
// platform layer can meet, with the status the caller gets and the line D3DXGetLastErrorText
// then gives (the program's failed-start report prints it); and D3DXCreateBuffer when memory
// runs out.
#include <d3d8.h>
#include <d3dx8.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "allocation_failure.h"
#include "boundary.h"

namespace {

HRESULT Call(void (*thrower)()) {
    return diagnostics::Guard("TheCall", E_OUTOFMEMORY, D3DERR_INVALIDCALL, [&]() -> HRESULT {
        thrower();
        return D3D_OK;
    });
}

TEST(Boundary, EachKindOfExceptionBecomesItsStatusAndReason) {
    struct Row {
        const char* what;
        void (*thrower)();
        HRESULT status;
        const char* line;  // as D3DXGetLastErrorText gives it; a prefix where the system words it
        bool prefixOnly;
    } rows[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY, "out of memory in TheCall", false},
        {"a size too large to allocate",
         [] {
             std::vector<char> v;
             v.reserve(v.max_size() + 1);
         },
         E_OUTOFMEMORY, "out of memory in TheCall: a size too large to allocate (vector::reserve)", false},
        {"a thread that cannot start",
         [] { throw std::system_error(EAGAIN, std::generic_category(), "no thread"); }, D3DERR_INVALIDCALL,
         "the system refused a resource in TheCall (no thread: ", true},
        {"any other standard exception", [] { throw std::runtime_error("broken"); }, D3DERR_INVALIDCALL,
         "an internal error in TheCall (broken)", false},
        {"something not an exception", [] { throw 7; }, D3DERR_INVALIDCALL,
         "an internal error in TheCall (an exception of unknown type)", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Call(row.thrower), row.status);
        const std::string line = D3DXGetLastErrorText();
        if (row.prefixOnly)
            EXPECT_EQ(line.rfind(row.line, 0), 0u) << line;
        else
            EXPECT_EQ(line, row.line);
    }
    // Nothing thrown: the body's own result, and the reason left as the body left it.
    EXPECT_EQ(diagnostics::Guard("TheCall", 1, 2, [] { return 3; }), 3);
    EXPECT_EQ(std::string(D3DXGetLastErrorText()), "an internal error in TheCall (an exception of unknown type)");
    // A call that returns nothing cannot say so, but the reason is kept.
    diagnostics::GuardVoid("TheVoidCall", [] { throw std::bad_alloc(); });
    EXPECT_EQ(std::string(D3DXGetLastErrorText()), "out of memory in TheVoidCall");
}

TEST(Boundary, ABufferThatCannotBeMadeSaysSo) {
    // The object after its bytes: both allocations can fail.
    ID3DXBuffer* buffer = reinterpret_cast<ID3DXBuffer*>(&buffer);
    testsupport::FailAllocationAfter(0);
    const HRESULT status = D3DXCreateBuffer(16, &buffer);
    testsupport::FailAllocationAfter(-1);
    ASSERT_TRUE(testsupport::AllocationRefused());
    EXPECT_EQ(status, E_OUTOFMEMORY);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(std::string(D3DXGetLastErrorText()), "out of memory for a buffer of 16 bytes");
}

}  // namespace
