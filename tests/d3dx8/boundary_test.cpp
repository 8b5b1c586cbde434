// What an exception becomes at an entry point (diagnostics/boundary.h): one row per kind the
// platform layer can meet, with the status the caller gets and the line D3DXGetLastErrorText
// then gives (the program's failed-start report prints it); what a failure reported as a value
// becomes through the same table; and D3DXCreateBuffer when memory runs out.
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
    return diagnostics::Guarded("TheCall", diagnostics::Call::Method, [&]() -> HRESULT {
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
        {"out of memory", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY, "out of memory in TheCall",
         false},
        {"a size too large to allocate",
         [] {
             std::vector<char> v;
             v.reserve(v.max_size() + 1);
         },
         E_OUTOFMEMORY, "out of memory in TheCall: a size too large to allocate (vector::reserve)",
         false},
        {"a thread that cannot start",
         [] { throw std::system_error(EAGAIN, std::generic_category(), "no thread"); },
         D3DERR_INVALIDCALL, "the system refused a resource in TheCall (no thread: ", true},
        {"any other standard exception", [] { throw std::runtime_error("broken"); },
         D3DERR_INVALIDCALL, "an internal error in TheCall (broken)", false},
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
    EXPECT_EQ(diagnostics::Guarded("TheCall", 2, [] { return 3; }), 3);
    EXPECT_EQ(std::string(D3DXGetLastErrorText()),
              "an internal error in TheCall (an exception of unknown type)");
    // A call whose failure is not an HRESULT fails with the value it names, whatever was thrown.
    EXPECT_EQ(diagnostics::Guarded("TheCall", 2, []() -> int { throw std::bad_alloc(); }), 2);
    EXPECT_EQ(diagnostics::Guarded("TheCall", nullptr, []() -> const char* { throw 7; }), nullptr);
    // A call that returns nothing cannot say so, but the reason is kept.
    diagnostics::Guarded("TheVoidCall", diagnostics::kNoResult, [] { throw std::bad_alloc(); });
    EXPECT_EQ(std::string(D3DXGetLastErrorText()), "out of memory in TheVoidCall");
}

TEST(Boundary, EachCauseBecomesItsStatusForEachKindOfCall) {
    using diagnostics::Call;
    using failure::Status;
    // Where the kinds of call differ, and what every cause of one kind shares.
    struct Row {
        Status status;
        HRESULT mesh, texture, method;
    } rows[] = {
        {Status::Ok, D3D_OK, D3D_OK, D3D_OK},
        {Status::IndexOutOfRange, D3DXERR_INVALIDDATA, D3DXERR_INVALIDDATA, D3DERR_INVALIDCALL},
        {Status::UnexpectedEnd, D3DXERR_INVALIDDATA, D3DXERR_INVALIDDATA, D3DERR_INVALIDCALL},
        {Status::TooLarge, D3DXERR_INVALIDDATA, D3DXERR_INVALIDDATA, D3DERR_INVALIDCALL},
        {Status::BadCall, D3DERR_INVALIDCALL, D3DERR_INVALIDCALL, D3DERR_INVALIDCALL},
        {Status::FileNotFound, D3DERR_NOTFOUND, D3DXERR_INVALIDDATA, D3DERR_INVALIDCALL},
        {Status::FileUnreadable, D3DERR_NOTFOUND, D3DXERR_INVALIDDATA, D3DERR_INVALIDCALL},
        {Status::FileChanged, D3DXERR_INVALIDDATA, D3DXERR_INVALIDDATA, D3DERR_INVALIDCALL},
        {Status::InconsistentMesh, D3DXERR_INVALIDMESH, D3DXERR_INVALIDDATA, D3DERR_INVALIDCALL},
        {Status::OutOfMemory, E_OUTOFMEMORY, E_OUTOFMEMORY, E_OUTOFMEMORY},
        {Status::DeviceMismatch, E_FAIL, E_FAIL, E_FAIL},
        {Status::Internal, D3DXERR_INVALIDDATA, D3DXERR_INVALIDDATA, D3DERR_INVALIDCALL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(failure::StatusName(row.status));
        EXPECT_EQ(diagnostics::StatusFor(Call::MeshLoader, row.status), row.mesh);
        EXPECT_EQ(diagnostics::StatusFor(Call::TextureLoader, row.status), row.texture);
        EXPECT_EQ(diagnostics::StatusFor(Call::Method, row.status), row.method);
    }
    // Every cause fails every kind of call, and has a name of its own.
    for (int i = int(Status::Ok) + 1; i <= int(Status::Internal); i++) {
        const Status status = Status(i);
        SCOPED_TRACE(failure::StatusName(status));
        EXPECT_STRNE(failure::StatusName(status), "unknown");
        EXPECT_STRNE(failure::StatusName(status), failure::StatusName(Status(i - 1)));
        for (Call call : {Call::MeshLoader, Call::TextureLoader, Call::Method})
            EXPECT_TRUE(FAILED(diagnostics::StatusFor(call, status)));
    }
}

TEST(Boundary, ARefusalRecordsTheFailuresMessageAfterItsSubject) {
    failure::Failure why;
    why.status = failure::Status::Corrupt;
    why.message = "corrupt: BMP: plane count is not 1 (byte 26)";
    EXPECT_EQ(diagnostics::Refuse(diagnostics::Call::TextureLoader, why, "\"rose.bmp\""),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(std::string(D3DXGetLastErrorText()),
              "\"rose.bmp\": corrupt: BMP: plane count is not 1 (byte 26)");
    EXPECT_EQ(diagnostics::Refuse(diagnostics::Call::Method, why), D3DERR_INVALIDCALL);
    EXPECT_EQ(std::string(D3DXGetLastErrorText()), why.message);
    EXPECT_EQ(diagnostics::Refuse(diagnostics::Call::MeshLoader, failure::Status::FileChanged,
                                  "\"%s\" changed", "a.x"),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(std::string(D3DXGetLastErrorText()), "\"a.x\" changed");
}

TEST(Boundary, WhatIsThrownBecomesTheTablesStatusForTheKindOfCall) {
    using diagnostics::Call;
    const char* const kOutOfMemory = "out of memory in TheCall";
    const char* const kInternal = "an internal error in TheCall (broken)";
    struct Row {
        Call call;
        void (*thrower)();
        HRESULT status;
        const char* line;
    } rows[] = {
        {Call::MeshLoader, [] { throw std::bad_alloc(); }, E_OUTOFMEMORY, kOutOfMemory},
        {Call::TextureLoader, [] { throw std::bad_alloc(); }, E_OUTOFMEMORY, kOutOfMemory},
        {Call::Method, [] { throw std::bad_alloc(); }, E_OUTOFMEMORY, kOutOfMemory},
        {Call::MeshLoader, [] { throw std::runtime_error("broken"); }, D3DXERR_INVALIDDATA,
         kInternal},
        {Call::TextureLoader, [] { throw std::runtime_error("broken"); }, D3DXERR_INVALIDDATA,
         kInternal},
        {Call::Method, [] { throw std::runtime_error("broken"); }, D3DERR_INVALIDCALL, kInternal},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(diagnostics::Guarded("TheCall", row.call,
                                       [&]() -> HRESULT {
                                           row.thrower();
                                           return D3D_OK;
                                       }),
                  row.status);
        EXPECT_EQ(std::string(D3DXGetLastErrorText()), row.line);
    }
    // Nothing thrown: the body's own result.
    EXPECT_EQ(diagnostics::Guarded("TheCall", Call::Method, [] { return S_FALSE; }), S_FALSE);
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
