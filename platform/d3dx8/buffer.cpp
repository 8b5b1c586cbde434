// ID3DXBuffer: a reference-counted block of bytes, and D3DXCreateBuffer.
// Nothing here throws: the bytes come from calloc and the object from nothrow new, so these need
// no guard (boundary.h); a refusal for memory records its reason like every other.
// The bytes start zeroed and are aligned for any type, so a buffer can hold an array of
// records (the mesh loader's D3DXMATERIAL entries) followed by the strings they point at.
#include <d3dx8.h>

#include <cstdlib>
#include <new>

#include "com/ref_counted.h"
#include "diagnostics.h"

namespace {

class Buffer final : public com::RefCounted<ID3DXBuffer> {
public:
    Buffer(void* bytes, DWORD size) : bytes_(bytes), size_(size) {}

    LPVOID STDMETHODCALLTYPE GetBufferPointer() override { return bytes_; }
    DWORD STDMETHODCALLTYPE GetBufferSize() override { return size_; }

private:
    ~Buffer() override { std::free(bytes_); }

    void* bytes_;
    DWORD size_;
};

}  // namespace

HRESULT WINAPI D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** buffer) {
    if (buffer == nullptr) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // calloc of 0 may give null; one byte keeps GetBufferPointer non-null for an empty buffer.
    void* bytes = std::calloc(numBytes == 0 ? 1 : numBytes, 1);
    if (bytes == nullptr) {
        diagnostics::SetFailure("out of memory for a buffer of %lu bytes",
                                static_cast<unsigned long>(numBytes));
        return E_OUTOFMEMORY;
    }
    Buffer* made = new (std::nothrow) Buffer(bytes, numBytes);
    if (made == nullptr) {
        std::free(bytes);
        diagnostics::SetFailure("out of memory for a buffer of %lu bytes",
                                static_cast<unsigned long>(numBytes));
        return E_OUTOFMEMORY;
    }
    *buffer = made;
    return D3D_OK;
}
