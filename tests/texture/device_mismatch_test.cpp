// D3DXCreateTextureFromFileA on a device that says it made the texture asked for and made
// something else: refused with the cause and the device's own texture released, whatever it got
// wrong. The device is a stand-in written against our <d3d8.h> (so this file is built for Linux
// only); no display is needed.
#include <d3dx8.h>

#include "decode_cases.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace texture_test;

// How the stand-in device gets the texture wrong.
enum class Lie { NoTexture, FewerLevels, SmallerLevel };

// Reference counting is only recorded here: Release never deletes, so the count can still be read
// after the loader has let go, and FakeDevice frees the object. The texel buffer is sized for
// level 0 alone at 4 bytes a texel, and all levels share it.
struct FakeTexture final : IDirect3DTexture8 {
    UINT width, height, levels;
    Lie lie;
    // Starts at 1 for the reference CreateTexture hands to its caller. ULONG is unsigned, so one
    // Release too many wraps to a huge value instead of 0 and fails the test's final check as
    // well.
    ULONG references = 1;
    std::vector<uint8_t> texels;
    FakeTexture(UINT w, UINT h, UINT l, Lie how)
        : width(w), height(h), levels(l), lie(how), texels(size_t(w) * h * 4) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        return --references;
    }  // kept for the test to look at
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice8**) override { return D3DERR_INVALIDCALL; }
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return D3DRTYPE_TEXTURE; }
    // Under FewerLevels only this count is wrong: with 3 levels it answers 2, while GetLevelDesc
    // still describes all 3. The mismatch shows only to a caller that compares the count.
    DWORD STDMETHODCALLTYPE GetLevelCount() override {
        return lie == Lie::FewerLevels ? levels - 1 : levels;
    }
    HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
        // Checked before the shifts below, so a level outside the chain never reaches them.
        if (level >= levels) return D3DERR_INVALIDCALL;
        *desc = D3DSURFACE_DESC();
        desc->Format = D3DFMT_X8R8G8B8;
        // A side that shifts down to 0 is held at 1, as in any Direct3D mip chain: for 8x2, level
        // 2 is 2x1 and level 3 is 1x1.
        desc->Width = std::max(1u, width >> level);
        desc->Height = std::max(1u, height >> level);
        // Level 0 stays correct, so checking the top level alone would miss this. A texture 8 wide
        // reports 3 for level 1 instead of 4. The lie needs a chain of at least two levels to
        // show.
        if (lie == Lie::SmallerLevel && level == 1) desc->Width -= 1;
        return D3D_OK;
    }
    // Level and rectangle are ignored: each lock returns the start of the one buffer with level
    // 0's pitch. Smaller levels fit because they have no more rows and no wider rows than level 0.
    HRESULT STDMETHODCALLTYPE LockRect(UINT, D3DLOCKED_RECT* locked, const RECT*, DWORD) override {
        locked->pBits = texels.data();
        locked->Pitch = INT(width * 4);
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE UnlockRect(UINT) override { return D3D_OK; }
};

// Only CreateTexture does real work. AddRef and Release return constants because the test keeps
// the device on its stack, and the remaining methods report failure.
struct FakeDevice final : IDirect3DDevice8 {
    Lie lie;
    // Owned by the device. Stays null under NoTexture, so the test checks it before reading the
    // count.
    FakeTexture* made = nullptr;
    explicit FakeDevice(Lie how) : lie(how) {}
    ~FakeDevice() { delete made; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D8**) override { return D3DERR_INVALIDCALL; }
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS8*) override { return D3DERR_INVALIDCALL; }
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE, DWORD) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE, DWORD*) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT STDMETHODCALLTYPE Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT STDMETHODCALLTYPE BeginScene() override { return D3DERR_INVALIDCALL; }
    HRESULT STDMETHODCALLTYPE EndScene() override { return D3DERR_INVALIDCALL; }
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL8*) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL8*) override { return D3DERR_INVALIDCALL; }
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD, IDirect3DBaseTexture8*) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT8*) override { return D3DERR_INVALIDCALL; }
    HRESULT STDMETHODCALLTYPE Present(const RECT*, const RECT*, HWND, const RGNDATA*) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT width, UINT height, UINT levels, DWORD, D3DFORMAT,
                                            D3DPOOL, IDirect3DTexture8** texture) override {
        // The return code claims success, so only a look at the pointer reveals that nothing was
        // made.
        if (lie == Lie::NoTexture) {
            *texture = nullptr;
            return D3D_OK;
        }
        UINT count = levels;
        // In Direct3D, 0 levels asks for the full chain, so the longer side is halved until it
        // reaches 0: a side of 5 goes 5, 2, 1 and gives 3 levels.
        if (count == 0)
            for (UINT side = std::max(width, height); side > 0; side >>= 1) ++count;
        made = new FakeTexture(width, height, count, lie);
        *texture = made;
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL,
                                                 IDirect3DVertexBuffer8**) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL,
                                                IDirect3DIndexBuffer8**) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT, IDirect3DVertexBuffer8*, UINT) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer8*, UINT) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT STDMETHODCALLTYPE SetVertexShader(DWORD) override { return D3DERR_INVALIDCALL; }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE, UINT, UINT, UINT,
                                                   UINT) override {
        return D3DERR_INVALIDCALL;
    }
};

TEST(CreateTextureFromFile, ADeviceThatMakesAnotherTextureThanAskedIsNamedInTheReason) {
    // The process id keeps test processes running at the same time from sharing a file.
    const std::string path = ::testing::TempDir() + "varnelle-device-mismatch-" +
                             std::to_string(getpid()) + ".bmp";
    const Bytes bmp = WriteBmp(BmpOptions(), OrientationPicture());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the loader opens the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    struct Case {
        Lie lie;
        const char* reason;
    } cases[] = {
        {Lie::NoTexture, "the device made no texture for"},
        {Lie::FewerLevels, "levels for"},
        {Lie::SmallerLevel, "the device made level 1 of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // A new device for each case starts with no texture, and its destructor frees the texture
        // only after the count below has been read.
        FakeDevice device(c.lie);
        // A non-null marker that is never dereferenced; the null check below then proves that the
        // call itself cleared the output.
        IDirect3DTexture8* texture = reinterpret_cast<IDirect3DTexture8*>(1);
        EXPECT_EQ(D3DXCreateTextureFromFileA(&device, path.c_str(), &texture), E_FAIL);
        EXPECT_EQ(texture, nullptr);
        const std::string reason = D3DXGetLastErrorText();
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_NE(reason.find(path), std::string::npos) << reason;
        if (device.made != nullptr) {
            // Zero means that the creation reference and any added later were all given back.
            EXPECT_EQ(device.made->references, 0u) << "the device's texture was not released";
        }
    }
    // Reached even when a check above fails, since EXPECT macros record the failure and carry on.
    std::filesystem::remove(path);
}

}  // namespace
