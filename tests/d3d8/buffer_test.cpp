// Vertex and index buffers, the stream and the indices: Lock ranges and flags, what reaches GL
// and when, GetDesc, drawing with a base vertex index, 16- and 32-bit indices, strips and fans,
// refusals, the state cache, and buffers released while bound.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "d3d8/gl_api.h"
#include "device_fixture.h"
#include "gl_call_counter.h"

namespace d3d8test {
namespace {

#if !VARNELLE_D3D8_GLES
// A GL driver that maps a buffer written only (no GL_MAP_READ_BIT) as staging memory, as a
// driver may: glMapBufferRange hands out fresh pages that read as zeros, whatever the buffer
// holds, and glUnmapBuffer sends the pages the program wrote to the buffer, leaving the others
// as they were (after an invalidating map their contents are undefined: keeping the old ones is
// one thing GL allows). Which pages are written is learnt from the write faults of pages handed
// out read-only. Maps that may read go to the real driver. One at a time, while it lives, on the
// device's GL table; only the one write-only mapping it hands out is open at a time.
// The one write-only mapping StagingMappings has handed out.
struct Staging {
    uint8_t* pages = nullptr;
    size_t span = 0;  // bytes of whole pages
    GLintptr offset = 0;
    GLsizeiptr length = 0;
    GLenum target = 0;
    bool written[64] = {};
};

class StagingMappings {
public:
    explicit StagingMappings(IDirect3DDevice8* device) : gl_(d3d8::DeviceGlApi(device)) {
        handedOut_ = 0;
        realMap_ = gl_->glMapBufferRange;
        realUnmap_ = gl_->glUnmapBuffer;
        gl_->glMapBufferRange = &Map;
        gl_->glUnmapBuffer = &Unmap;
        struct sigaction action = {};
        action.sa_sigaction = &OnFault;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, &previous_);
    }
    ~StagingMappings() {
        sigaction(SIGSEGV, &previous_, nullptr);
        gl_->glMapBufferRange = realMap_;
        gl_->glUnmapBuffer = realUnmap_;
        if (staging_.pages != nullptr) munmap(staging_.pages, staging_.span);
        staging_ = {};
    }
    StagingMappings(const StagingMappings&) = delete;
    StagingMappings& operator=(const StagingMappings&) = delete;

    // How many write-only mappings were handed out.
    int handedOut() const { return handedOut_; }

private:
    static constexpr size_t kPage = 4096;

    static void* APIENTRY Map(GLenum target, GLintptr offset, GLsizeiptr length,
                              GLbitfield access) {
        if ((access & GL_MAP_READ_BIT) != 0 || staging_.pages != nullptr ||
            size_t(length) > 64 * kPage)
            return realMap_(target, offset, length, access);
        const size_t span = (size_t(length) + kPage - 1) / kPage * kPage;
        void* pages = mmap(nullptr, span, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) return nullptr;
        staging_ = {};
        staging_.pages = static_cast<uint8_t*>(pages);
        staging_.span = span;
        staging_.offset = offset;
        staging_.length = length;
        staging_.target = target;
        handedOut_++;
        return pages;
    }

    static GLboolean APIENTRY Unmap(GLenum target) {
        if (staging_.pages == nullptr || target != staging_.target) return realUnmap_(target);
        for (size_t page = 0; page * kPage < size_t(staging_.length); page++) {
            if (!staging_.written[page]) continue;
            const size_t length = std::min(kPage, size_t(staging_.length) - page * kPage);
            void* at = realMap_(target, staging_.offset + GLintptr(page * kPage),
                                GLsizeiptr(length), GL_MAP_WRITE_BIT);
            if (at != nullptr) std::memcpy(at, staging_.pages + page * kPage, length);
            realUnmap_(target);
        }
        munmap(staging_.pages, staging_.span);
        staging_ = {};
        return GL_TRUE;
    }

    static void OnFault(int signal, siginfo_t* info, void* context) {
        uint8_t* at = static_cast<uint8_t*>(info->si_addr);
        if (staging_.pages != nullptr && at >= staging_.pages &&
            at < staging_.pages + staging_.span) {
            const size_t page = size_t(at - staging_.pages) / kPage;
            staging_.written[page] = true;
            mprotect(staging_.pages + page * kPage, kPage, PROT_READ | PROT_WRITE);
            return;  // the write is made again, now to a writable page
        }
        if (previous_.sa_flags & SA_SIGINFO) {
            previous_.sa_sigaction(signal, info, context);
        } else if (previous_.sa_handler != SIG_DFL && previous_.sa_handler != SIG_IGN) {
            previous_.sa_handler(signal);
        } else {
            sigaction(SIGSEGV, &previous_, nullptr);  // the fault comes again, and is fatal
        }
    }

    d3d8::GlApi* gl_;
    static inline PFNGLMAPBUFFERRANGEPROC realMap_ = nullptr;
    static inline PFNGLUNMAPBUFFERPROC realUnmap_ = nullptr;
    static inline Staging staging_;
    static inline int handedOut_ = 0;
    static inline struct sigaction previous_ = {};
};
#endif

const D3DCOLOR kRed = 0xffff0000;
const D3DCOLOR kGreen = 0xff00ff00;
const D3DCOLOR kBlue = 0xff0000ff;
const D3DCOLOR kBlack = 0xff000000;

class BufferTest : public DeviceTest {
protected:
    void SetUp() override {
        Open(DeviceOptions());
        if (device_ == nullptr) return;
        ASSERT_EQ(device_->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    }

    // Four clockwise corners of a rectangle in clip space, one colour.
    static void Corners(ColorVertex* out, float x1, float y1, float x2, float y2, D3DCOLOR c) {
        out[0] = {x1, y1, 0.5f, c};
        out[1] = {x2, y1, 0.5f, c};
        out[2] = {x2, y2, 0.5f, c};
        out[3] = {x1, y2, 0.5f, c};
    }

    IDirect3DVertexBuffer8* Vertices(const ColorVertex* vertices, UINT count,
                                     D3DPOOL pool = D3DPOOL_MANAGED) {
        IDirect3DVertexBuffer8* buffer = nullptr;
        EXPECT_EQ(device_->CreateVertexBuffer(count * sizeof(ColorVertex), 0, kColorFvf, pool,
                                              &buffer),
                  D3D_OK);
        if (buffer == nullptr) return nullptr;
        BYTE* at = nullptr;
        EXPECT_EQ(buffer->Lock(0, 0, &at, 0), D3D_OK);
        if (at != nullptr) std::memcpy(at, vertices, count * sizeof(ColorVertex));
        EXPECT_EQ(buffer->Unlock(), D3D_OK);
        owned_.push_back(buffer);
        return buffer;
    }

    template <typename Index>
    IDirect3DIndexBuffer8* Indices(const std::vector<Index>& indices,
                                   D3DPOOL pool = D3DPOOL_MANAGED) {
        IDirect3DIndexBuffer8* buffer = nullptr;
        const D3DFORMAT format = sizeof(Index) == 2 ? D3DFMT_INDEX16 : D3DFMT_INDEX32;
        EXPECT_EQ(device_->CreateIndexBuffer(UINT(indices.size() * sizeof(Index)), 0, format, pool,
                                             &buffer),
                  D3D_OK);
        if (buffer == nullptr) return nullptr;
        BYTE* at = nullptr;
        EXPECT_EQ(buffer->Lock(0, 0, &at, 0), D3D_OK);
        if (at != nullptr) std::memcpy(at, indices.data(), indices.size() * sizeof(Index));
        EXPECT_EQ(buffer->Unlock(), D3D_OK);
        owned_.push_back(buffer);
        return buffer;
    }

    void TearDown() override {
        for (IUnknown* object : owned_) object->Release();
        owned_.clear();
        DeviceTest::TearDown();
    }

    // Clears to black, draws, and returns the pixels.
    std::vector<uint32_t> DrawOnce(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                   UINT startIndex, UINT primCount, HRESULT expected = D3D_OK) {
        EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0),
                  D3D_OK);
        EXPECT_EQ(device_->BeginScene(), D3D_OK);
        EXPECT_EQ(device_->DrawIndexedPrimitive(type, minIndex, numVertices, startIndex, primCount),
                  expected);
        EXPECT_EQ(device_->EndScene(), D3D_OK);
        return Pixels();
    }

    uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) const {
        return pixels[size_t(y) * size_t(width_) + size_t(x)];
    }

    std::vector<IUnknown*> owned_;
};

// Lock and Unlock are the same for both kinds of buffer: one table of cases for each.
template <typename Buffer>
void CheckLockRules(Buffer* buffer, UINT size, const char* what) {
    BYTE* whole = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &whole, 0), D3D_OK) << what;
    ASSERT_NE(whole, nullptr) << what;
    BYTE* again = reinterpret_cast<BYTE*>(1);
    EXPECT_EQ(buffer->Lock(0, 0, &again, 0), D3DERR_INVALIDCALL) << what << ": locked twice";
    EXPECT_EQ(again, nullptr) << what;
    ASSERT_EQ(buffer->Unlock(), D3D_OK) << what;
    EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL) << what << ": unlocked twice";

    struct Range {
        UINT offset, size;
        DWORD flags;
        bool accepted;
        const char* why;
    };
    const Range kRanges[] = {
        {4, 8, 0, true, "inside"},
        {4, 0, 0, true, "size 0 from an offset: to the end"},
        {0, size, D3DLOCK_DISCARD, true, "all of it, discarding"},
        {0, 0, D3DLOCK_READONLY, true, "read only"},
        {0, 0, D3DLOCK_NOOVERWRITE, true, "no overwrite"},
        {size - 4, 8, 0, false, "past the end"},
        {size, 0, 0, false, "offset at the end"},
        {0, size + 1, 0, false, "longer than the buffer"},
        {0, 0, D3DLOCK_READONLY | D3DLOCK_DISCARD, false, "read only and discard"},
        {0, 0, 0x1, false, "unknown flag"},
    };
    for (const Range& r : kRanges) {
        BYTE* at = nullptr;
        const HRESULT status = buffer->Lock(r.offset, r.size, &at, r.flags);
        if (r.accepted) {
            EXPECT_EQ(status, D3D_OK) << what << ": " << r.why;
            // DISCARD may give the buffer new storage, as the platform's drivers rename a
            // discarded buffer: the locks after it lie in that.
            if ((r.flags & D3DLOCK_DISCARD) && at != nullptr) whole = at - r.offset;
            EXPECT_EQ(at, whole + r.offset) << what << ": " << r.why;
            EXPECT_EQ(buffer->Unlock(), D3D_OK) << what << ": " << r.why;
        } else {
            EXPECT_EQ(status, D3DERR_INVALIDCALL) << what << ": " << r.why;
            EXPECT_EQ(at, nullptr) << what << ": " << r.why;
            EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL)
                << what << ": " << r.why << " left it unlocked";
        }
    }
    EXPECT_EQ(buffer->Lock(0, 0, nullptr, 0), D3DERR_INVALIDCALL) << what;
}

TEST_F(BufferTest, LocksTakeRangesInsideTheBufferOnce) {
    IDirect3DVertexBuffer8* vertices = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, kColorFvf, D3DPOOL_SYSTEMMEM,
                                          &vertices),
              D3D_OK);
    owned_.push_back(vertices);
    CheckLockRules(vertices, 64, "vertex buffer");
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_EQ(device_->CreateIndexBuffer(32, D3DUSAGE_DYNAMIC, D3DFMT_INDEX32, D3DPOOL_DEFAULT,
                                         &indices),
              D3D_OK);
    owned_.push_back(indices);
    CheckLockRules(indices, 32, "index buffer");
}

TEST_F(BufferTest, DescriptionsSayWhatWasAskedFor) {
    IDirect3DVertexBuffer8* vertices = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(48, D3DUSAGE_WRITEONLY, kColorFvf, D3DPOOL_SYSTEMMEM,
                                          &vertices),
              D3D_OK);
    owned_.push_back(vertices);
    D3DVERTEXBUFFER_DESC vd = {};
    ASSERT_EQ(vertices->GetDesc(&vd), D3D_OK);
    EXPECT_EQ(vd.Format, D3DFMT_VERTEXDATA);
    EXPECT_EQ(vd.Type, D3DRTYPE_VERTEXBUFFER);
    EXPECT_EQ(vd.Usage, DWORD(D3DUSAGE_WRITEONLY));
    EXPECT_EQ(vd.Pool, D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(vd.Size, 48u);
    EXPECT_EQ(vd.FVF, kColorFvf);
    EXPECT_EQ(vertices->GetDesc(nullptr), D3DERR_INVALIDCALL);

    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_EQ(device_->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices), D3D_OK);
    owned_.push_back(indices);
    D3DINDEXBUFFER_DESC id = {};
    ASSERT_EQ(indices->GetDesc(&id), D3D_OK);
    EXPECT_EQ(id.Format, D3DFMT_INDEX16);
    EXPECT_EQ(id.Type, D3DRTYPE_INDEXBUFFER);
    EXPECT_EQ(id.Usage, 0u);
    EXPECT_EQ(id.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(id.Size, 6u);
}

TEST_F(BufferTest, CreationRefusesWhatTheDeviceCannotDraw) {
    struct Case {
        const char* what;
        UINT length;
        DWORD usage;
        DWORD fvf;         // for vertex buffers
        D3DFORMAT format;  // D3DFMT_UNKNOWN: a vertex buffer
        D3DPOOL pool;
    };
    const Case kCases[] = {
        {"empty vertex buffer", 0, 0, kColorFvf, D3DFMT_UNKNOWN, D3DPOOL_MANAGED},
        {"shorter than one vertex", 12, 0, kColorFvf, D3DFMT_UNKNOWN, D3DPOOL_MANAGED},
        {"specular colour", 64, 0, D3DFVF_XYZ | D3DFVF_SPECULAR, D3DFMT_UNKNOWN, D3DPOOL_MANAGED},
        {"transformed vertices", 64, 0, D3DFVF_XYZRHW, D3DFMT_UNKNOWN, D3DPOOL_MANAGED},
        {"two texture sets", 64, 0, D3DFVF_XYZ | D3DFVF_TEX2, D3DFMT_UNKNOWN, D3DPOOL_MANAGED},
        {"render-target usage", 64, D3DUSAGE_RENDERTARGET, kColorFvf, D3DFMT_UNKNOWN,
         D3DPOOL_MANAGED},
        {"unknown pool", 64, 0, kColorFvf, D3DFMT_UNKNOWN, D3DPOOL(5)},
        {"empty index buffer", 0, 0, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED},
        {"depth format for indices", 64, 0, 0, D3DFMT_D16, D3DPOOL_MANAGED},
        {"shorter than one 32-bit index", 2, 0, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED},
        {"unknown index pool", 64, 0, 0, D3DFMT_INDEX16, D3DPOOL(5)},
    };
    for (const Case& c : kCases) {
        if (c.format == D3DFMT_UNKNOWN) {
            IDirect3DVertexBuffer8* buffer = reinterpret_cast<IDirect3DVertexBuffer8*>(1);
            EXPECT_EQ(device_->CreateVertexBuffer(c.length, c.usage, c.fvf, c.pool, &buffer),
                      D3DERR_INVALIDCALL)
                << c.what;
            EXPECT_EQ(buffer, nullptr) << c.what;
        } else {
            IDirect3DIndexBuffer8* buffer = reinterpret_cast<IDirect3DIndexBuffer8*>(1);
            EXPECT_EQ(device_->CreateIndexBuffer(c.length, c.usage, c.format, c.pool, &buffer),
                      D3DERR_INVALIDCALL)
                << c.what;
            EXPECT_EQ(buffer, nullptr) << c.what;
        }
    }
    // A plain buffer (FVF 0) of any length is fine.
    IDirect3DVertexBuffer8* plain = nullptr;
    EXPECT_EQ(device_->CreateVertexBuffer(5, 0, 0, D3DPOOL_DEFAULT, &plain), D3D_OK);
    if (plain != nullptr) owned_.push_back(plain);
}

// Whatever the pool, the bytes go to GL once per Unlock that wrote, and drawing sends none.
TEST_F(BufferTest, DataReachesGlAtUnlockOnlyInEveryPool) {
    for (D3DPOOL pool : {D3DPOOL_DEFAULT, D3DPOOL_MANAGED, D3DPOOL_SYSTEMMEM}) {
        const uint64_t before = d3d8::DataUploadCount(device_);
        ColorVertex quad[4];
        Corners(quad, -1, 1, 1, -1, kGreen);
        IDirect3DVertexBuffer8* vertices = Vertices(quad, 4, pool);
        IDirect3DIndexBuffer8* indices = Indices(std::vector<uint16_t>{0, 1, 2, 0, 2, 3}, pool);
        EXPECT_EQ(d3d8::DataUploadCount(device_), before + 2) << "pool " << pool;
        ASSERT_EQ(device_->SetStreamSource(0, vertices, sizeof(ColorVertex)), D3D_OK);
        ASSERT_EQ(device_->SetIndices(indices, 0), D3D_OK);
        ASSERT_EQ(device_->SetVertexShader(kColorFvf), D3D_OK);
        for (int i = 0; i < 3; i++) {
            const std::vector<uint32_t> pixels = DrawOnce(D3DPT_TRIANGLELIST, 0, 4, 0, 2);
            EXPECT_EQ(At(pixels, 0, 0), kGreen) << "pool " << pool;
            EXPECT_EQ(At(pixels, 31, 31), kGreen) << "pool " << pool;
        }
        BYTE* at = nullptr;
        ASSERT_EQ(vertices->Lock(0, 0, &at, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(std::memcmp(at, quad, sizeof(quad)), 0);  // what was written reads back
        ASSERT_EQ(vertices->Unlock(), D3D_OK);
        EXPECT_EQ(d3d8::DataUploadCount(device_), before + 2) << "pool " << pool;
    }
}

// A lock of part of a buffer changes that part only; the rest keeps what GL had.
TEST_F(BufferTest, APartialLockReplacesOnlyItsRange) {
    ColorVertex both[8];
    Corners(both, -1, 1, 0, -1, kRed);     // left half
    Corners(both + 4, 0, 1, 1, -1, kRed);  // right half
    IDirect3DVertexBuffer8* vertices = Vertices(both, 8);
    IDirect3DIndexBuffer8* indices = Indices(
        std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7});
    BYTE* at = nullptr;
    ASSERT_EQ(vertices->Lock(4 * sizeof(ColorVertex), 4 * sizeof(ColorVertex), &at, 0), D3D_OK);
    ColorVertex blue[4];
    Corners(blue, 0, 1, 1, -1, kBlue);
    std::memcpy(at, blue, sizeof(blue));
    ASSERT_EQ(vertices->Unlock(), D3D_OK);
    ASSERT_EQ(device_->SetStreamSource(0, vertices, sizeof(ColorVertex)), D3D_OK);
    ASSERT_EQ(device_->SetIndices(indices, 0), D3D_OK);
    ASSERT_EQ(device_->SetVertexShader(kColorFvf), D3D_OK);
    const std::vector<uint32_t> pixels = DrawOnce(D3DPT_TRIANGLELIST, 0, 8, 0, 4);
    EXPECT_EQ(At(pixels, 4, 16), kRed);
    EXPECT_EQ(At(pixels, 27, 16), kBlue);
}

// The base vertex index moves every index; minIndex and the vertex count bound the vertices
// the draw may read, and an index that would select a vertex past the buffer is refused.
TEST_F(BufferTest, TheBaseVertexIndexSelectsTheVertices) {
    ColorVertex vertices[8];
    Corners(vertices, -1, 1, 0, 0, kRed);       // top left quarter
    Corners(vertices + 4, 0, 0, 1, -1, kBlue);  // bottom right quarter
    IDirect3DVertexBuffer8* buffer = Vertices(vertices, 8);
    ASSERT_EQ(device_->SetStreamSource(0, buffer, sizeof(ColorVertex)), D3D_OK);
    ASSERT_EQ(device_->SetVertexShader(kColorFvf), D3D_OK);
    IDirect3DIndexBuffer8* sixteen = Indices(std::vector<uint16_t>{0, 1, 2, 0, 2, 3});
    IDirect3DIndexBuffer8* thirtyTwo = Indices(std::vector<uint32_t>{0, 1, 2, 0, 2, 3});
    for (IDirect3DIndexBuffer8* indices : {sixteen, thirtyTwo}) {
        ASSERT_EQ(device_->SetIndices(indices, 0), D3D_OK);
        std::vector<uint32_t> pixels = DrawOnce(D3DPT_TRIANGLELIST, 0, 4, 0, 2);
        EXPECT_EQ(At(pixels, 4, 4), kRed);
        EXPECT_EQ(At(pixels, 27, 27), kBlack);
        ASSERT_EQ(device_->SetIndices(indices, 4), D3D_OK);
        pixels = DrawOnce(D3DPT_TRIANGLELIST, 0, 4, 0, 2);
        EXPECT_EQ(At(pixels, 4, 4), kBlack);
        EXPECT_EQ(At(pixels, 27, 27), kBlue);
        // Vertices 4 + 0 .. 4 + 4 are the last ones; one more is past the buffer.
        DrawOnce(D3DPT_TRIANGLELIST, 1, 4, 0, 2, D3DERR_INVALIDCALL);
        ASSERT_EQ(device_->SetIndices(indices, 5), D3D_OK);
        DrawOnce(D3DPT_TRIANGLELIST, 0, 3, 0, 1);  // indices 0..2 select vertices 5..7
        DrawOnce(D3DPT_TRIANGLELIST, 0, 3, 0, 2, D3DERR_INVALIDCALL);  // index 3 selects vertex 8
    }
    // Indices that point past the vertices are refused even where the range says otherwise.
    IDirect3DIndexBuffer8* wild = Indices(std::vector<uint16_t>{0, 1, 9});
    ASSERT_EQ(device_->SetIndices(wild, 0), D3D_OK);
    DrawOnce(D3DPT_TRIANGLELIST, 0, 8, 0, 1, D3DERR_INVALIDCALL);
}

// Indices written a part at a time, or after a DISCARD of part of the buffer, are checked
// where a draw reads them: the unwritten rest is undefined and may hold anything.
TEST_F(BufferTest, IndicesWrittenInPartsAreCheckedWhereTheyAreDrawn) {
    ColorVertex quad[4];
    Corners(quad, -1, 1, 1, -1, kGreen);
    ASSERT_EQ(device_->SetStreamSource(0, Vertices(quad, 4), sizeof(ColorVertex)), D3D_OK);
    ASSERT_EQ(device_->SetVertexShader(kColorFvf), D3D_OK);
    for (DWORD flags : {DWORD(0), DWORD(D3DLOCK_DISCARD)}) {
        IDirect3DIndexBuffer8* indices = nullptr;
        ASSERT_EQ(device_->CreateIndexBuffer(12 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices),
                  D3D_OK);
        owned_.push_back(indices);
        ASSERT_EQ(device_->SetIndices(indices, 0), D3D_OK);
        const uint16_t good[6] = {0, 1, 2, 0, 2, 3};
        const uint16_t wild[3] = {0, 1, 400};
        BYTE* at = nullptr;
        ASSERT_EQ(indices->Lock(0, sizeof(good), &at, flags), D3D_OK);
        std::memcpy(at, good, sizeof(good));
        ASSERT_EQ(indices->Unlock(), D3D_OK);
        ASSERT_EQ(indices->Lock(6 * 2, sizeof(wild), &at, 0), D3D_OK);
        std::memcpy(at, wild, sizeof(wild));
        ASSERT_EQ(indices->Unlock(), D3D_OK);
        EXPECT_EQ(At(DrawOnce(D3DPT_TRIANGLELIST, 0, 4, 0, 2), 16, 16), kGreen)
            << "flags " << flags;
        DrawOnce(D3DPT_TRIANGLELIST, 0, 4, 6, 1, D3DERR_INVALIDCALL);  // vertex 400 of 4
        DrawOnce(D3DPT_TRIANGLELIST, 0, 4, 3, 2, D3DERR_INVALIDCALL);  // reaches it too
    }
}

// A DISCARD lock of an index buffer whose first page of indices is written anew: the draw-time
// bounds check must hold for what the buffer then holds where the draw reads it, whatever the
// driver's mapping reads back. Against a driver whose write-only mappings read as zeros
// (StagingMappings), an Unlock that reads the mapping learns a largest index of 3 while the
// second page still holds the old out-of-range 7s, and the check would be skipped for them.
TEST_F(BufferTest, ADiscardedIndexBufferIsCheckedForWhatItHoldsWhateverTheDriverMaps) {
    ColorVertex quad[4];
    Corners(quad, -1, 1, 1, -1, kGreen);
    ASSERT_EQ(device_->SetStreamSource(0, Vertices(quad, 4), sizeof(ColorVertex)), D3D_OK);
    ASSERT_EQ(device_->SetVertexShader(kColorFvf), D3D_OK);
    const UINT kCount = 4096;       // two pages of 16-bit indices
    const UINT kSecondPage = 2048;  // the first index of the second page
    std::vector<uint16_t> before(kCount, 0);
    for (UINT i = kSecondPage; i < kCount; i++) before[i] = 7;  // vertex 7 of 4
    IDirect3DIndexBuffer8* indices = Indices(before);
    ASSERT_NE(indices, nullptr);
    ASSERT_EQ(device_->SetIndices(indices, 0), D3D_OK);
    DrawOnce(D3DPT_TRIANGLELIST, 0, 4, kSecondPage, 1, D3DERR_INVALIDCALL);
    {
#if !VARNELLE_D3D8_GLES
        StagingMappings driver(device_);
#endif
        BYTE* at = nullptr;
        ASSERT_EQ(indices->Lock(0, 0, &at, D3DLOCK_DISCARD), D3D_OK);
        const uint16_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(at, quadIndices, sizeof(quadIndices));  // the first page only
        ASSERT_EQ(indices->Unlock(), D3D_OK);
    }
    EXPECT_EQ(At(DrawOnce(D3DPT_TRIANGLELIST, 0, 4, 0, 2), 16, 16), kGreen);
    // What the second page holds now is undefined: a draw of it is refused, or it selects
    // vertices of the buffer.
    const HRESULT drawn = [&] {
        EXPECT_EQ(device_->BeginScene(), D3D_OK);
        const HRESULT status = device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, kSecondPage,
                                                             1);
        EXPECT_EQ(device_->EndScene(), D3D_OK);
        return status;
    }();
    BYTE* held = nullptr;
    ASSERT_EQ(indices->Lock(kSecondPage * 2, 6, &held, D3DLOCK_READONLY), D3D_OK);
    uint16_t second[3];
    std::memcpy(second, held, sizeof(second));
    ASSERT_EQ(indices->Unlock(), D3D_OK);
    if (drawn == D3D_OK) {
        for (uint16_t index : second)
            EXPECT_LT(index, 4u) << "a draw of vertex " << index << " of 4 was let through";
    } else {
        EXPECT_EQ(drawn, D3DERR_INVALIDCALL);
    }
}

TEST_F(BufferTest, StripsAndFansDrawTrianglesPointsAndLinesAreRefused) {
    ColorVertex quad[4];
    Corners(quad, -1, 1, 1, -1, kGreen);
    ASSERT_EQ(device_->SetStreamSource(0, Vertices(quad, 4), sizeof(ColorVertex)), D3D_OK);
    ASSERT_EQ(device_->SetVertexShader(kColorFvf), D3D_OK);
    struct Case {
        D3DPRIMITIVETYPE type;
        std::vector<uint16_t> indices;
    };
    // Each covers the whole viewport with two clockwise triangles.
    const Case kCases[] = {{D3DPT_TRIANGLELIST, {0, 1, 2, 0, 2, 3}},
                           {D3DPT_TRIANGLESTRIP, {0, 1, 3, 2}},
                           {D3DPT_TRIANGLEFAN, {0, 1, 2, 3}}};
    for (const Case& c : kCases) {
        ASSERT_EQ(device_->SetIndices(Indices(c.indices), 0), D3D_OK);
        const std::vector<uint32_t> pixels = DrawOnce(c.type, 0, 4, 0, 2);
        int green = 0;
        for (uint32_t p : pixels) green += p == kGreen;
        EXPECT_EQ(green, width_ * height_) << "primitive type " << c.type;
        DrawOnce(c.type, 0, 4, 0, 3, D3DERR_INVALIDCALL);  // one triangle too many
    }
    for (D3DPRIMITIVETYPE type : {D3DPT_POINTLIST, D3DPT_LINELIST, D3DPT_LINESTRIP})
        DrawOnce(type, 0, 4, 0, 1, D3DERR_INVALIDCALL);
    DrawOnce(D3DPT_TRIANGLELIST, 0, 4, 0, 0, D3DERR_INVALIDCALL);  // no primitives
    DrawOnce(D3DPT_TRIANGLELIST, 0, 0, 0, 1, D3DERR_INVALIDCALL);  // no vertices
}

// Flat shading colours each triangle from its first vertex: the first of a list's three, vertex
// t of a strip's triangle t, vertex t + 1 of a fan's (the one after the centre), whichever
// order the back end's GL takes the colour in.
TEST_F(BufferTest, FlatTrianglesTakeTheirFirstVertexInListsStripsAndFans) {
    ColorVertex quad[4];
    Corners(quad, -1, 1, 1, -1, kGreen);
    quad[0].color = kRed;        // top left
    quad[2].color = kBlue;       // bottom right
    quad[3].color = 0xffffffff;  // bottom left
    ASSERT_EQ(device_->SetStreamSource(0, Vertices(quad, 4), sizeof(ColorVertex)), D3D_OK);
    ASSERT_EQ(device_->SetVertexShader(kColorFvf), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT), D3D_OK);
    struct Probe {
        int x, y;
        D3DCOLOR color;
    };
    struct Case {
        D3DPRIMITIVETYPE type;
        std::vector<uint32_t> indices;
        bool wide;            // 32-bit indices
        Probe first, second;  // a pixel of each triangle
    };
    const Case kCases[] = {
        // (top left, top right, bottom right) and (bottom right, bottom left, top left)
        {D3DPT_TRIANGLELIST, {0, 1, 2, 2, 3, 0}, false, {27, 4, kRed}, {4, 27, kBlue}},
        {D3DPT_TRIANGLELIST, {0, 1, 2, 2, 3, 0}, true, {27, 4, kRed}, {4, 27, kBlue}},
        // (top left, top right, bottom left), then (top right, bottom left, bottom right)
        {D3DPT_TRIANGLESTRIP, {0, 1, 3, 2}, false, {4, 4, kRed}, {27, 27, kGreen}},
        {D3DPT_TRIANGLESTRIP, {0, 1, 3, 2}, true, {4, 4, kRed}, {27, 27, kGreen}},
        // around the top left corner: (0, 1, 2), then (0, 2, 3)
        {D3DPT_TRIANGLEFAN, {0, 1, 2, 3}, false, {27, 4, kGreen}, {4, 27, kBlue}},
        {D3DPT_TRIANGLEFAN, {0, 1, 2, 3}, true, {27, 4, kGreen}, {4, 27, kBlue}},
    };
    for (const Case& c : kCases) {
        std::vector<uint16_t> narrow(c.indices.begin(), c.indices.end());
        ASSERT_EQ(device_->SetIndices(c.wide ? Indices(c.indices) : Indices(narrow), 0), D3D_OK);
        // Twice: a draw repeated unchanged must draw the same.
        for (int round = 0; round < 2; round++) {
            const std::vector<uint32_t> pixels = DrawOnce(c.type, 0, 4, 0, 2);
            EXPECT_EQ(At(pixels, c.first.x, c.first.y), c.first.color)
                << "type " << c.type << " wide " << c.wide;
            EXPECT_EQ(At(pixels, c.second.x, c.second.y), c.second.color)
                << "type " << c.type << " wide " << c.wide;
        }
    }
    // Gouraud again draws from the index buffer as it is: the strip's far corner is a blend.
    ASSERT_EQ(device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD), D3D_OK);
    ASSERT_EQ(device_->SetIndices(Indices(std::vector<uint16_t>{0, 1, 3, 2}), 0), D3D_OK);
    const std::vector<uint32_t> pixels = DrawOnce(D3DPT_TRIANGLESTRIP, 0, 4, 0, 2);
    EXPECT_NE(At(pixels, 27, 27), kGreen);
    EXPECT_GT(Blue(At(pixels, 27, 27)), 0);
}

// In a 16-bit index buffer 0xFFFF is vertex 65535 like any other (WebGL 2 would restart the
// primitive there).
TEST_F(BufferTest, TheLargest16BitIndexIsAVertex) {
    std::vector<ColorVertex> vertices(65536, ColorVertex{0, 0, 0.5f, kRed});
    vertices[0] = {-1, 1, 0.5f, kGreen};
    vertices[1] = {3, 1, 0.5f, kGreen};
    vertices[65535] = {-1, -3, 0.5f, kGreen};
    ASSERT_EQ(device_->SetStreamSource(0, Vertices(vertices.data(), UINT(vertices.size())),
                                       sizeof(ColorVertex)),
              D3D_OK);
    ASSERT_EQ(device_->SetVertexShader(kColorFvf), D3D_OK);
    // Written whole, and written in two parts (the largest index then unknown to the device).
    IDirect3DIndexBuffer8* whole = Indices(std::vector<uint16_t>{0, 1, 0xffff});
    IDirect3DIndexBuffer8* parts = nullptr;
    ASSERT_EQ(device_->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &parts), D3D_OK);
    owned_.push_back(parts);
    const uint16_t indices[3] = {0, 1, 0xffff};
    for (UINT offset : {0u, 4u}) {
        BYTE* at = nullptr;
        ASSERT_EQ(parts->Lock(offset, offset == 0 ? 4 : 2, &at, 0), D3D_OK);
        std::memcpy(at, reinterpret_cast<const BYTE*>(indices) + offset, offset == 0 ? 4 : 2);
        ASSERT_EQ(parts->Unlock(), D3D_OK);
    }
    for (IDirect3DIndexBuffer8* buffer : {whole, parts}) {
        ASSERT_EQ(device_->SetIndices(buffer, 0), D3D_OK);
        const std::vector<uint32_t> pixels = DrawOnce(D3DPT_TRIANGLELIST, 0, 65536, 0, 1);
        int green = 0;
        for (uint32_t p : pixels) green += p == kGreen;
        EXPECT_EQ(green, width_ * height_);
    }
}

TEST_F(BufferTest, DrawingNeedsAStreamIndicesAFormatAndUnlockedBuffers) {
    ColorVertex quad[4];
    Corners(quad, -1, 1, 1, -1, kGreen);
    IDirect3DVertexBuffer8* vertices = Vertices(quad, 4);
    IDirect3DIndexBuffer8* indices = Indices(std::vector<uint16_t>{0, 1, 2, 0, 2, 3});
    DrawOnce(D3DPT_TRIANGLELIST, 0, 4, 0, 2, D3DERR_INVALIDCALL);  // nothing set yet
    ASSERT_EQ(device_->SetStreamSource(0, vertices, sizeof(ColorVertex)), D3D_OK);
    ASSERT_EQ(device_->SetIndices(indices, 0), D3D_OK);
    DrawOnce(D3DPT_TRIANGLELIST, 0, 4, 0, 2, D3DERR_INVALIDCALL);      // no vertex format
    EXPECT_EQ(device_->SetVertexShader(0x10000), D3DERR_INVALIDCALL);  // not an FVF code
    EXPECT_EQ(device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_SPECULAR), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->SetVertexShader(kColorFvf), D3D_OK);
    EXPECT_EQ(device_->SetStreamSource(1, vertices, sizeof(ColorVertex)), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetStreamSource(0, vertices, 256), D3DERR_INVALIDCALL);

    BYTE* at = nullptr;
    ASSERT_EQ(vertices->Lock(0, 0, &at, 0), D3D_OK);
    DrawOnce(D3DPT_TRIANGLELIST, 0, 4, 0, 2, D3DERR_INVALIDCALL);
    ASSERT_EQ(vertices->Unlock(), D3D_OK);
    ASSERT_EQ(device_->SetStreamSource(0, vertices, 12), D3D_OK);  // shorter than the format
    DrawOnce(D3DPT_TRIANGLELIST, 0, 4, 0, 2, D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->SetStreamSource(0, vertices, sizeof(ColorVertex)), D3D_OK);
    EXPECT_EQ(At(DrawOnce(D3DPT_TRIANGLELIST, 0, 4, 0, 2), 16, 16), kGreen);
}

TEST_F(BufferTest, RepeatedStreamStateReachesNothing) {
    ColorVertex quad[5];  // one spare, so that a base vertex of 1 still draws inside the buffer
    Corners(quad, -1, 1, 1, -1, kGreen);
    quad[4] = quad[0];
    IDirect3DVertexBuffer8* vertices = Vertices(quad, 5);
    IDirect3DIndexBuffer8* indices = Indices(std::vector<uint16_t>{0, 1, 2, 0, 2, 3});
    ASSERT_EQ(device_->SetStreamSource(0, vertices, sizeof(ColorVertex)), D3D_OK);
    ASSERT_EQ(device_->SetIndices(indices, 0), D3D_OK);
    ASSERT_EQ(device_->SetVertexShader(kColorFvf), D3D_OK);
    DrawOnce(D3DPT_TRIANGLELIST, 0, 4, 0, 2);
    GlCallCounter gl(device_);
    // The GL calls of a draw after which nothing changed.
    auto draw = [&] {
        gl.Reset();
        EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
        return gl.calls();
    };
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    const uint64_t plain = draw();
    for (int i = 0; i < 5; i++) {
        ASSERT_EQ(device_->SetStreamSource(0, vertices, sizeof(ColorVertex)), D3D_OK);
        ASSERT_EQ(device_->SetIndices(indices, 0), D3D_OK);
        ASSERT_EQ(device_->SetVertexShader(kColorFvf), D3D_OK);
    }
    EXPECT_EQ(draw(), plain) << gl.Describe();
    ASSERT_EQ(device_->SetIndices(indices, 1), D3D_OK);
#if VARNELLE_D3D8_GLES
    // ES draws have no base vertex: a new one points the attributes further on, once.
    EXPECT_GT(draw(), plain) << gl.Describe();
    EXPECT_EQ(draw(), plain) << gl.Describe();
#else
    // The base vertex goes with the draw call itself.
    EXPECT_EQ(draw(), plain) << gl.Describe();
#endif
    ASSERT_EQ(device_->SetIndices(indices, 0), D3D_OK);
    ASSERT_EQ(device_->SetVertexShader(D3DFVF_XYZ), D3D_OK);
    ASSERT_EQ(device_->SetStreamSource(0, vertices, 12), D3D_OK);
    EXPECT_GT(draw(), plain) << gl.Describe();
    EXPECT_EQ(draw(), plain) << gl.Describe();
    ASSERT_EQ(device_->EndScene(), D3D_OK);
}

TEST_F(BufferTest, BuffersReleasedWhileBoundLeaveTheirBindingEmpty) {
    ColorVertex quad[4];
    Corners(quad, -1, 1, 1, -1, kGreen);
    IDirect3DVertexBuffer8* vertices = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof(quad), 0, kColorFvf, D3DPOOL_MANAGED, &vertices),
              D3D_OK);
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_EQ(device_->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices), D3D_OK);
    ASSERT_EQ(device_->SetStreamSource(0, vertices, sizeof(ColorVertex)), D3D_OK);
    ASSERT_EQ(device_->SetIndices(indices, 0), D3D_OK);
    ASSERT_EQ(device_->SetVertexShader(kColorFvf), D3D_OK);
    EXPECT_EQ(vertices->Release(), 0u);
    DrawOnce(D3DPT_TRIANGLELIST, 0, 4, 0, 2, D3DERR_INVALIDCALL);
    EXPECT_EQ(indices->Release(), 0u);
    // New buffers (GL may hand out the same names) draw as they should.
    ASSERT_EQ(device_->SetStreamSource(0, Vertices(quad, 4), sizeof(ColorVertex)), D3D_OK);
    ASSERT_EQ(device_->SetIndices(Indices(std::vector<uint16_t>{0, 1, 2, 0, 2, 3}), 0), D3D_OK);
    EXPECT_EQ(At(DrawOnce(D3DPT_TRIANGLELIST, 0, 4, 0, 2), 16, 16), kGreen);
}

// Every vertex format the mesh loader makes, interleaved in FVF order: normals are skipped
// over, the colour and the texture coordinates are read from where the format puts them.
TEST_F(BufferTest, EachLoaderVertexFormatReadsItsOwnLayout) {
    ASSERT_EQ(device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    IDirect3DTexture8* texture = Texture(2, 1, {0xffffffff, 0xff808080});
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    const D3DCOLOR diffuse = 0xff4080c0;
    const float corners[3][2] = {{-1, 1}, {3, 1}, {-1, -3}};  // one triangle over the viewport
    for (DWORD extra = 0; extra < 8; extra++) {
        const DWORD fvf = D3DFVF_XYZ | ((extra & 1) ? D3DFVF_NORMAL : 0) |
                          ((extra & 2) ? D3DFVF_DIFFUSE : 0) | ((extra & 4) ? D3DFVF_TEX1 : 0);
        std::vector<uint8_t> bytes;
        auto put = [&bytes](const void* p, size_t n) {
            bytes.insert(bytes.end(), static_cast<const uint8_t*>(p),
                         static_cast<const uint8_t*>(p) + n);
        };
        for (const auto& corner : corners) {
            const float position[3] = {corner[0], corner[1], 0.5f};
            const float normal[3] = {1e30f, -1e30f, 7.0f};  // would show if read as anything else
            const float uv[2] = {0.75f, 0.5f};              // the second texel
            put(position, sizeof(position));
            if (fvf & D3DFVF_NORMAL) put(normal, sizeof(normal));
            if (fvf & D3DFVF_DIFFUSE) put(&diffuse, sizeof(diffuse));
            if (fvf & D3DFVF_TEX1) put(uv, sizeof(uv));
        }
        const UINT stride = UINT(bytes.size() / 3);
        IDirect3DVertexBuffer8* vertices = nullptr;
        ASSERT_EQ(device_->CreateVertexBuffer(UINT(bytes.size()), 0, fvf, D3DPOOL_SYSTEMMEM,
                                              &vertices),
                  D3D_OK);
        owned_.push_back(vertices);
        BYTE* at = nullptr;
        ASSERT_EQ(vertices->Lock(0, 0, &at, 0), D3D_OK);
        std::memcpy(at, bytes.data(), bytes.size());
        ASSERT_EQ(vertices->Unlock(), D3D_OK);
        ASSERT_EQ(device_->SetStreamSource(0, vertices, stride), D3D_OK);
        ASSERT_EQ(device_->SetIndices(Indices(std::vector<uint16_t>{0, 1, 2}), 0), D3D_OK);
        ASSERT_EQ(device_->SetVertexShader(fvf), D3D_OK);
        // Without coordinates the texture is read at (0, 0): the white texel.
        const int texel = (fvf & D3DFVF_TEX1) ? 0x80 : 0xff;
        const D3DCOLOR colour = (fvf & D3DFVF_DIFFUSE) ? diffuse : 0xffffffff;
        const std::vector<uint32_t> pixels = DrawOnce(D3DPT_TRIANGLELIST, 0, 3, 0, 1);
        EXPECT_TRUE(NearColor(At(pixels, 16, 16), 255, Red(colour) * texel / 255,
                              Green(colour) * texel / 255, Blue(colour) * texel / 255, 2))
            << "fvf 0x" << std::hex << fvf;
    }
}

TEST_F(BufferTest, TheDeviceSaysWhatItCanDraw) {
    D3DCAPS8 caps = {};
    ASSERT_EQ(device_->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_HAL);
    EXPECT_GT(caps.MaxVertexIndex, 0xffffu);  // 32-bit indices
    EXPECT_EQ(caps.MaxStreams, 1u);
    EXPECT_EQ(caps.MaxStreamStride, 255u);
    EXPECT_EQ(device_->GetDeviceCaps(nullptr), D3DERR_INVALIDCALL);
}

}  // namespace
}  // namespace d3d8test
