// The Direct3D 8 surface this program is written against, declared for our OpenGL-based
// stand-in. Interfaces are abstract reference-counted classes released with Release; enum
// values and record layouts follow the Direct3D 8 documentation. Only what the program and the
// platform layer use is declared. Method names, argument types and their meaning are those of
// the platform's own header, so that code written against this one (the D3DX library above
// all) compiles unchanged against it; the order of methods inside each interface is ours.
#ifndef VARNELLE_D3D8_H
#define VARNELLE_D3D8_H

#include <windows.h>

// Meant as the argument to Direct3DCreate8, which takes the header version the caller was built
// with.
#define D3D_SDK_VERSION 120

#define D3DADAPTER_DEFAULT 0

// Puts a in the lowest byte, so on a little-endian machine the code lies in memory in reading
// order: 'D','X','T','1' gives 0x31545844. The cast to BYTE keeps a negative char from
// sign-extending over its neighbours, and the cast to DWORD before the shift keeps d << 24 out of
// signed overflow.
#define MAKEFOURCC(a, b, c, d)                                               \
    ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | \
     ((DWORD)(BYTE)(d) << 24))

// A packed 0xAARRGGBB number: D3DCOLOR_XRGB(255, 128, 0) is 0xFFFF8000. The macros below mask
// their arguments to 8 bits, so 256 wraps to 0 instead of being clamped.
typedef DWORD D3DCOLOR;
// clang-format 14 writes (a)&0xff here, as if a were a type.
// clang-format off
#define D3DCOLOR_ARGB(a, r, g, b)                                                        \
    ((D3DCOLOR)((((a) & 0xff) << 24) | (((r) & 0xff) << 16) | (((g) & 0xff) << 8) | \
                ((b) & 0xff)))
// clang-format on
#define D3DCOLOR_XRGB(r, g, b) D3DCOLOR_ARGB(0xff, r, g, b)

// Status codes: MAKE_HRESULT(1, 0x876, code)
#define D3D_OK S_OK
// The top bit marks failure, 0x876 is the facility and the low 16 bits are the code, here 0x818.
// The cast to HRESULT makes the value negative, which is what FAILED and SUCCEEDED test.
#define D3DERR_WRONGTEXTUREFORMAT ((HRESULT)0x88760818)
// StatusFor gives this for a missing or unreadable file only when the call is the mesh loader; the
// texture loader reports the same causes as invalid data.
#define D3DERR_NOTFOUND ((HRESULT)0x88760866)
#define D3DERR_DEVICELOST ((HRESULT)0x88760868)
#define D3DERR_NOTAVAILABLE ((HRESULT)0x8876086A)
#define D3DERR_INVALIDDEVICE ((HRESULT)0x88760865)
// What StatusFor returns for BadCall in each kind of call, and for most other causes when the call
// is a COM method.
#define D3DERR_INVALIDCALL ((HRESULT)0x8876086C)
#define D3DERR_OUTOFVIDEOMEMORY ((HRESULT)0x8876017C)

// Two numbering schemes share this enum: small numbers, and FourCC codes for the compressed
// formats. Four printable characters always exceed 0xFFFFFF, so the two cannot collide.
typedef enum _D3DFORMAT {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    // Channels are named from the most significant byte down, so in little-endian memory a texel
    // is b, g, r, a. FillLevel swaps red and blue for this reason.
    D3DFMT_A8R8G8B8 = 21,
    // Same layout as A8R8G8B8 with the top byte unused; FillLevel writes 255 there.
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_A8 = 28,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_D32 = 71,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D16 = 80,
    D3DFMT_VERTEXDATA = 100,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    // 8 bytes for a 4x4 block, where DXT2 to DXT5 take 16: a 256x256 level is 64 x 64 blocks,
    // 32768 bytes here and 65536 in the others.
    D3DFMT_DXT1 = MAKEFOURCC('D', 'X', 'T', '1'),
    D3DFMT_DXT2 = MAKEFOURCC('D', 'X', 'T', '2'),
    D3DFMT_DXT3 = MAKEFOURCC('D', 'X', 'T', '3'),
    D3DFMT_DXT4 = MAKEFOURCC('D', 'X', 'T', '4'),
    D3DFMT_DXT5 = MAKEFOURCC('D', 'X', 'T', '5'),
    // Makes the enum's range reach 31 bits, so values with no enumerator, such as a FourCC not
    // listed here, can still be held and cast.
    D3DFMT_FORCE_DWORD = 0x7fffffff
} D3DFORMAT;

typedef enum _D3DDEVTYPE {
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
    D3DDEVTYPE_SW = 3,
    D3DDEVTYPE_FORCE_DWORD = 0x7fffffff
} D3DDEVTYPE;

typedef enum _D3DMULTISAMPLE_TYPE {
    D3DMULTISAMPLE_NONE = 0,
    D3DMULTISAMPLE_FORCE_DWORD = 0x7fffffff
} D3DMULTISAMPLE_TYPE;

typedef enum _D3DSWAPEFFECT {
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
    D3DSWAPEFFECT_COPY_VSYNC = 4,
    D3DSWAPEFFECT_FORCE_DWORD = 0x7fffffff
} D3DSWAPEFFECT;

typedef enum _D3DPOOL {
    D3DPOOL_DEFAULT = 0,
    // The pool CreateTextureFromFile asks for. A managed texture can be locked without
    // D3DUSAGE_DYNAMIC, which the level by level fill through LockRect relies on.
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_FORCE_DWORD = 0x7fffffff
} D3DPOOL;

typedef enum _D3DRESOURCETYPE {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
    D3DRTYPE_FORCE_DWORD = 0x7fffffff
} D3DRESOURCETYPE;

// CreateDevice behaviour flags
#define D3DCREATE_FPU_PRESERVE 0x00000002L
#define D3DCREATE_MULTITHREADED 0x00000004L
#define D3DCREATE_PUREDEVICE 0x00000010L
// Of the software, hardware and mixed vertex processing flags, CreateDevice expects exactly one.
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020L
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040L
#define D3DCREATE_MIXED_VERTEXPROCESSING 0x00000080L

// Presentation intervals (D3DPRESENT_PARAMETERS::FullScreen_PresentationInterval)
#define D3DPRESENT_INTERVAL_DEFAULT 0x00000000L
// The intervals are separate bits, not counts: THREE is 4 and FOUR is 8.
#define D3DPRESENT_INTERVAL_ONE 0x00000001L
#define D3DPRESENT_INTERVAL_TWO 0x00000002L
#define D3DPRESENT_INTERVAL_THREE 0x00000004L
#define D3DPRESENT_INTERVAL_FOUR 0x00000008L
#define D3DPRESENT_INTERVAL_IMMEDIATE 0x80000000L

// Draw calls count primitives, not indices. Ten triangles read 30 indices as a list but 12 as a
// strip or a fan, since each triangle after the first adds one.
typedef enum _D3DPRIMITIVETYPE {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
    D3DPT_FORCE_DWORD = 0x7fffffff
} D3DPRIMITIVETYPE;

// Resource usage
#define D3DUSAGE_RENDERTARGET 0x00000001L
#define D3DUSAGE_DEPTHSTENCIL 0x00000002L
#define D3DUSAGE_WRITEONLY 0x00000008L
#define D3DUSAGE_SOFTWAREPROCESSING 0x00000010L
#define D3DUSAGE_DONOTCLIP 0x00000020L
#define D3DUSAGE_POINTS 0x00000040L
#define D3DUSAGE_RTPATCHES 0x00000080L
#define D3DUSAGE_NPATCHES 0x00000100L
// Cannot be combined with D3DPOOL_MANAGED.
#define D3DUSAGE_DYNAMIC 0x00000200L

// Lock flags
#define D3DLOCK_READONLY 0x00000010L
#define D3DLOCK_NOSYSLOCK 0x00000800L
// A promise by the caller not to touch data that draws already issued may still read; DISCARD
// instead gives up the old contents, so what is needed must be written again.
#define D3DLOCK_NOOVERWRITE 0x00001000L
#define D3DLOCK_DISCARD 0x00002000L
#define D3DLOCK_NO_DIRTY_UPDATE 0x00008000L

// Clear flags
#define D3DCLEAR_TARGET 0x00000001L
#define D3DCLEAR_ZBUFFER 0x00000002L
#define D3DCLEAR_STENCIL 0x00000004L

typedef struct _D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    // DeviceTakes passes this on as CheckDeviceFormat's adapterFormat, and reads it only after
    // GetAdapterDisplayMode succeeded, as the record is not initialised before.
    D3DFORMAT Format;
} D3DDISPLAYMODE;

typedef struct _D3DPRESENT_PARAMETERS_ {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    // AutoDepthStencilFormat counts only when this is TRUE.
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT FullScreen_PresentationInterval;
} D3DPRESENT_PARAMETERS;

// x2 and y2 are exclusive: x1 = 10 and x2 = 30 cover 20 columns, 10 to 29.
typedef struct _D3DRECT {
    LONG x1;
    LONG y1;
    LONG x2;
    LONG y2;
} D3DRECT;

typedef struct _D3DVECTOR {
    float x;
    float y;
    float z;
} D3DVECTOR;

// Floats in r, g, b, a order, with 1.0 as full intensity; unlike D3DCOLOR, which packs alpha in
// the top byte.
typedef struct _D3DCOLORVALUE {
    float r;
    float g;
    float b;
    float a;
} D3DCOLORVALUE;

typedef struct _D3DMATERIAL8 {
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    float Power;
} D3DMATERIAL8;

// The union gives two views of the same 16 floats: _41 is m[3][0]. Vectors are rows multiplied
// from the left, so a translation sits in _41, _42 and _43. OpenGL uses column vectors but stores
// by column, so the same memory order describes the same transform there.
typedef struct _D3DMATRIX {
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
} D3DMATRIX;

typedef struct _D3DVIEWPORT8 {
    DWORD X;
    DWORD Y;
    DWORD Width;
    DWORD Height;
    float MinZ;
    float MaxZ;
} D3DVIEWPORT8;

// CreateTextureFromFile compares Width and Height with its decoded level before locking, because
// FillLevel copies by the image's own size. Sizes halve down to a minimum of 1: a 256x64 texture
// has 9 levels, of which level 7 is 2x1 and level 8 is 1x1.
typedef struct _D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    UINT Width;
    UINT Height;
} D3DSURFACE_DESC;

typedef struct _D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    DWORD FVF;
} D3DVERTEXBUFFER_DESC;

// Size is in bytes, so the number of indices is Size / 2 for D3DFMT_INDEX16 and Size / 4 for
// D3DFMT_INDEX32.
typedef struct _D3DINDEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
} D3DINDEXBUFFER_DESC;

// Pitch may be larger than the bytes a row uses, so step by Pitch and not by the width: FillLevel
// moves the destination by Pitch and the source by its own row size. pBits is valid only until the
// matching unlock.
typedef struct _D3DLOCKED_RECT {
    INT Pitch;
    void* pBits;
} D3DLOCKED_RECT;

// The device's capabilities. Only the fields the platform layer reads are declared here (the
// platform's record has many more, before and after them).
typedef struct _D3DCAPS8 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;  // above 0xFFFF: 32-bit indices can be drawn
    DWORD MaxStreams;
    DWORD MaxStreamStride;
} D3DCAPS8;

typedef enum _D3DTRANSFORMSTATETYPE {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    D3DTS_TEXTURE0 = 16,
    D3DTS_FORCE_DWORD = 0x7fffffff
} D3DTRANSFORMSTATETYPE;
// World matrices are numbered from 256, so D3DTS_WORLD is 256. These values have no enumerator,
// but they fit the enum's range thanks to D3DTS_FORCE_DWORD.
#define D3DTS_WORLDMATRIX(index) (D3DTRANSFORMSTATETYPE)((index) + 256)
#define D3DTS_WORLD D3DTS_WORLDMATRIX(0)

// SetRenderState takes every value as a DWORD, so its meaning depends on the state: a switch, an
// enum below such as D3DCMPFUNC for ZFUNC, or a packed D3DCOLOR for AMBIENT.
typedef enum _D3DRENDERSTATETYPE {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    // The four material source states take a D3DMATERIALCOLORSOURCE and matter only while both
    // LIGHTING and COLORVERTEX are on.
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    D3DRS_FORCE_DWORD = 0x7fffffff
} D3DRENDERSTATETYPE;

// FALSE and TRUE match the BOOL values, so a plain TRUE also turns the depth buffer on.
typedef enum _D3DZBUFFERTYPE { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 } D3DZBUFFERTYPE;
typedef enum _D3DFILLMODE {
    D3DFILL_POINT = 1,
    D3DFILL_WIREFRAME = 2,
    D3DFILL_SOLID = 3
} D3DFILLMODE;
typedef enum _D3DSHADEMODE { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2 } D3DSHADEMODE;
// Names the winding that is thrown away, not the one kept: D3DCULL_CCW draws clockwise triangles.
typedef enum _D3DCULL { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 } D3DCULL;
// The new value is on the left: with LESSEQUAL a pixel passes when its depth is less than or equal
// to the stored one.
typedef enum _D3DCMPFUNC {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8
} D3DCMPFUNC;
// The result is source x SRCBLEND + destination x DESTBLEND. With SRCALPHA and INVSRCALPHA, an
// alpha of 0.25 gives a quarter source and three quarters destination. Premultiplied colours, as
// DXT2 and DXT4 store them, need ONE as the source factor or alpha is applied twice.
typedef enum _D3DBLEND {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10
} D3DBLEND;
typedef enum _D3DMATERIALCOLORSOURCE {
    D3DMCS_MATERIAL = 0,
    D3DMCS_COLOR1 = 1,
    D3DMCS_COLOR2 = 2
} D3DMATERIALCOLORSOURCE;

// Flexible vertex format bits: a vertex shader handle below 0x10000 is one of these codes.
#define D3DFVF_RESERVED0 0x001
// The position bits are one field, not independent flags: mask first, then compare the result with
// D3DFVF_XYZ or D3DFVF_XYZRHW.
#define D3DFVF_POSITION_MASK 0x00E
#define D3DFVF_XYZ 0x002
#define D3DFVF_XYZRHW 0x004
// Vertex fields follow a fixed order: position, normal, diffuse, specular, texture coordinates.
// XYZ | NORMAL | TEX1 is 0x112, and with two-float coordinates the vertex takes 12 + 12 + 8 = 32
// bytes.
#define D3DFVF_NORMAL 0x010
#define D3DFVF_DIFFUSE 0x040
#define D3DFVF_SPECULAR 0x080
// Holds a count, read as (fvf & mask) >> 8. The TEX codes must therefore not be combined: TEX1 |
// TEX2 is 0x300, which means three sets.
#define D3DFVF_TEXCOUNT_MASK 0xf00
#define D3DFVF_TEXCOUNT_SHIFT 8
#define D3DFVF_TEX0 0x000
#define D3DFVF_TEX1 0x100
#define D3DFVF_TEX2 0x200

// Declared ahead because the resource interfaces and the device name each other, and the device
// names IDirect3D8, in their signatures.
struct IDirect3DDevice8;
struct IDirect3D8;

#ifndef GUID_DEFINED
#define GUID_DEFINED
typedef struct _GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID;
#endif
typedef GUID IID;
#define REFIID const IID&
#define REFGUID const GUID&

// IUnknown: reference counting common to every interface.
struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    // Protected, so delete through an interface pointer does not compile and callers have to use
    // Release.
    virtual ~IUnknown() {}
};

struct IDirect3DResource8 : public IUnknown {
    // Like other COM getters, hands out a reference the caller must release.
    virtual HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice8** device) = 0;
    virtual D3DRESOURCETYPE STDMETHODCALLTYPE GetType() = 0;
};

struct IDirect3DBaseTexture8 : public IDirect3DResource8 {
    virtual DWORD STDMETHODCALLTYPE GetLevelCount() = 0;
};

struct IDirect3DTexture8 : public IDirect3DBaseTexture8 {
    virtual HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    // rect NULL locks the whole level. Pitch is the bytes from one row to the next (one row of
    // 4x4 blocks for DXT formats).
    virtual HRESULT STDMETHODCALLTYPE LockRect(UINT level, D3DLOCKED_RECT* lockedRect,
                                               const RECT* rect, DWORD flags) = 0;
    // Pairs with a successful LockRect on the same level; CreateTextureFromFile also treats a
    // failure here as a failed texture.
    virtual HRESULT STDMETHODCALLTYPE UnlockRect(UINT level) = 0;
};

struct IDirect3DVertexBuffer8 : public IDirect3DResource8 {
    // offset and size 0 and 0 lock the whole buffer.
    virtual HRESULT STDMETHODCALLTYPE Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data,
                                           DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

struct IDirect3DIndexBuffer8 : public IDirect3DResource8 {
    virtual HRESULT STDMETHODCALLTYPE Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data,
                                           DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

// As the method order differs from the platform's header, objects may only pass between code
// compiled against this one.
struct IDirect3DDevice8 : public IUnknown {
    // Adds a reference to the object returned; DeviceTakes releases it once its queries are done.
    virtual HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D8** direct3d) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS8* caps) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT* rects, DWORD flags,
                                            D3DCOLOR color, float z, DWORD stencil) = 0;
    // Draw calls belong between BeginScene and EndScene, and Present comes after EndScene.
    virtual HRESULT STDMETHODCALLTYPE BeginScene() = 0;
    virtual HRESULT STDMETHODCALLTYPE EndScene() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state,
                                                   const D3DMATRIX* matrix) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state,
                                                   D3DMATRIX* matrix) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL8* material) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL8* material) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT STDMETHODCALLTYPE Present(const RECT* sourceRect, const RECT* destRect,
                                              HWND destWindowOverride,
                                              const RGNDATA* dirtyRegion) = 0;
    // Levels 0 makes every level down to 1x1.
    virtual HRESULT STDMETHODCALLTYPE CreateTexture(UINT width, UINT height, UINT levels,
                                                    DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                    IDirect3DTexture8** texture) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf,
                                                         D3DPOOL pool,
                                                         IDirect3DVertexBuffer8** buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format,
                                                        D3DPOOL pool,
                                                        IDirect3DIndexBuffer8** buffer) = 0;
    // stride is the distance in bytes between vertices and has to agree with the vertex format set
    // through SetVertexShader.
    virtual HRESULT STDMETHODCALLTYPE SetStreamSource(UINT streamNumber,
                                                      IDirect3DVertexBuffer8* streamData,
                                                      UINT stride) = 0;
    // Every index drawn has baseVertexIndex added to it before it selects a vertex.
    virtual HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer8* indexData,
                                                 UINT baseVertexIndex) = 0;
    // In Direct3D 8 a handle below 0x10000 is a flexible vertex format code.
    virtual HRESULT STDMETHODCALLTYPE SetVertexShader(DWORD handle) = 0;
    // minIndex and numVertices describe the vertices used, before baseVertexIndex is added: with a
    // base of 100, minIndex 0 and numVertices 24, vertices 100 to 123 are used. startIndex counts
    // indices, not bytes, and 12 listed triangles read 36 of them.
    virtual HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType,
                                                           UINT minIndex, UINT numVertices,
                                                           UINT startIndex, UINT primCount) = 0;
};

struct IDirect3D8 : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType,
                                                        D3DFORMAT adapterFormat, DWORD usage,
                                                        D3DRESOURCETYPE resourceType,
                                                        D3DFORMAT checkFormat) = 0;
    // parameters is not const: the device may write back the values it settled on, such as the
    // back buffer size.
    virtual HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE deviceType,
                                                   HWND focusWindow, DWORD behaviorFlags,
                                                   D3DPRESENT_PARAMETERS* parameters,
                                                   IDirect3DDevice8** device) = 0;
};

typedef IDirect3D8* LPDIRECT3D8;
typedef IDirect3DDevice8* LPDIRECT3DDEVICE8;
typedef IDirect3DTexture8* LPDIRECT3DTEXTURE8;
typedef IDirect3DBaseTexture8* LPDIRECT3DBASETEXTURE8;
typedef IDirect3DVertexBuffer8* LPDIRECT3DVERTEXBUFFER8;
typedef IDirect3DIndexBuffer8* LPDIRECT3DINDEXBUFFER8;

// Returns the object itself and no HRESULT, so failure shows as a null pointer. The caller owns
// the reference and ends it with Release.
IDirect3D8* WINAPI Direct3DCreate8(UINT sdkVersion);

#endif
