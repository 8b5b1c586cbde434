// The Scene's resource routines against the recording platform: what StartGraphics and
// LoadModel pass and store, the status they return for each platform result, and what
// ReleaseGraphics releases, in which order, from each state they can leave behind.
#include <functional>

#include "tests/contract/contract_fixture.h"

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// One row of the StartGraphics table. Since arrange edits the default script, in which every step
// succeeds, a row states only where it departs from success. The two call lists are compared
// separately: expectedCalls right after StartGraphics, expectedRelease after the log has been
// cleared and ReleaseGraphics has run.
struct StartCase {
    const char* name;
    std::function<void(recording::Script&)> arrange;
    HRESULT expectedStatus;
    std::vector<std::string> expectedCalls;
    std::vector<std::string> expectedRelease;
};

}  // namespace

TEST_F(ContractTest, StartGraphicsStatusAndWhatItLeavesForRelease) {
    const std::string kCreate = "Direct3DCreate8(120)";
    const std::string kMode = "direct3d.GetAdapterDisplayMode(0, ptr)";
    const std::string kZ = "device.SetRenderState(7, 0x1)";
    const std::string kAmbient = "device.SetRenderState(139, 0xFFFFFFFF)";
    // The device goes before the Direct3D object that made it, the reverse of creation. Rows that
    // fail before a device exists expect the second entry alone, or nothing.
    const std::vector<std::string> kBoth = {"device.Release()", "direct3d.Release()"};
    const std::vector<StartCase> cases = {
        {"every step succeeds",
         [](recording::Script&) {},
         S_OK,
         {kCreate, kMode, ExpectedCreateDevice(recording::kWindow, D3DFMT_R5G6B5), kZ, kAmbient},
         kBoth},
        {"the back buffer takes the format of the current mode",
         [](recording::Script& s) {
             // This format differs from the script's default D3DFMT_R5G6B5, so a fixed back buffer
             // format would pass the first row and fail this one.
             s.displayMode = {640, 480, 75, D3DFMT_X8R8G8B8};
         },
         S_OK,
         {kCreate, kMode, ExpectedCreateDevice(recording::kWindow, D3DFMT_X8R8G8B8), kZ, kAmbient},
         kBoth},
        {"positive statuses are successes",
         [](recording::Script& s) {
             // S_FALSE is 1, so a test against S_OK would wrongly take it for a failure, while a
             // sign test accepts it. StartGraphics still has to answer S_OK, not hand the 1 on.
             s.displayModeStatus = S_FALSE;
             s.createDeviceStatus = S_FALSE;
         },
         S_OK,
         {kCreate, kMode, ExpectedCreateDevice(recording::kWindow, D3DFMT_R5G6B5), kZ, kAmbient},
         kBoth},
        {"no Direct3D object",
         [](recording::Script& s) { s.direct3dCreateFails = true; },
         E_FAIL,
         {kCreate},
         {}},
        {"display mode out of memory",
         [](recording::Script& s) { s.displayModeStatus = E_OUTOFMEMORY; },
         E_FAIL,
         {kCreate, kMode},
         {"direct3d.Release()"}},
        {"display mode with the most negative status",
         [](recording::Script& s) { s.displayModeStatus = (HRESULT)0x80000000; },
         E_FAIL,
         {kCreate, kMode},
         {"direct3d.Release()"}},
        {"device not available",
         [](recording::Script& s) { s.createDeviceStatus = D3DERR_NOTAVAILABLE; },
         E_FAIL,
         {kCreate, kMode, ExpectedCreateDevice(recording::kWindow, D3DFMT_R5G6B5)},
         {"direct3d.Release()"}},
        {"device out of video memory",
         [](recording::Script& s) { s.createDeviceStatus = D3DERR_OUTOFVIDEOMEMORY; },
         E_FAIL,
         {kCreate, kMode, ExpectedCreateDevice(recording::kWindow, D3DFMT_R5G6B5)},
         {"direct3d.Release()"}},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset has to come before arrange, or it would wipe the row's edits. The graphics record
        // belongs to the program and is emptied separately, so pointers from the previous row
        // cannot reach this row's ReleaseGraphics.
        recording::Reset();
        graphics = {};
        c.arrange(recording::script());

        EXPECT_EQ(StartGraphics(recording::kWindow), c.expectedStatus);
        // The whole log must match in order, so any call made after the failing step also fails
        // the row. With a display mode failure, for instance, the log must stop after two calls,
        // with no attempt at a device.
        EXPECT_THAT(recording::Texts(), ElementsAreArray(c.expectedCalls));
        // StartGraphics leaves the model's fields null. ReleaseGraphics depends on that here, as
        // none of the expected release lists holds a mesh, texture or array entry.
        EXPECT_EQ(graphics.mesh, nullptr);
        EXPECT_EQ(graphics.materials, nullptr);
        EXPECT_EQ(graphics.textures, nullptr);

        // ClearLog and not Reset: the objects StartGraphics made must stay tracked so that their
        // release can be checked.
        recording::ClearLog();
        ReleaseGraphics();
        EXPECT_THAT(recording::Texts(), ElementsAreArray(c.expectedRelease));
        EXPECT_THAT(recording::LiveObjects(), IsEmpty());
        EXPECT_THAT(recording::errors(), IsEmpty());
    }
}

TEST_F(ContractTest, LoadModelCopiesMaterialsWithDiffuseAmbientAndMakesWhatTexturesItCan) {
    // Five kinds of texture name: one that loads, none at all, one that fails, the first name in
    // other letter case, and an empty one. Each material has its own seed value, so that a copy
    // landing in the wrong slot is noticed.
    const std::vector<recording::ScriptedMaterial> file = {
        {DistinctMaterial(0.125f), "tiger.bmp"},
        {DistinctMaterial(0.25f), NULL},
        {DistinctMaterial(0.375f), "missing.bmp"},
        {DistinctMaterial(0.5f), "Tiger.BMP"},
        {DistinctMaterial(0.625f), ""},
    };
    recording::script().materials = file;
    recording::script().unloadableTextures = {"missing.bmp", ""};
    // The device must exist before LoadModel, which passes it to the texture loader. Clearing the
    // log afterwards leaves only LoadModel's own calls to compare.
    ASSERT_EQ(StartGraphics(recording::kWindow), S_OK);
    recording::ClearLog();

    EXPECT_EQ(LoadModel(), S_OK);

    // There is one creation call per material, even for the NULL and the empty name, and no
    // sharing between "tiger.bmp" and "Tiger.BMP". The buffer is released last because the names
    // passed to the loader are pointers taken from its entries.
    EXPECT_THAT(recording::Texts(),
                ElementsAreArray({
                    std::string(kExpectedLoadMesh),
                    std::string("buffer.GetBufferPointer()"),
                    std::string("D3DXCreateTextureFromFileA(device, entries[0].pTextureFilename, "
                                "&textures[0])"),
                    std::string("D3DXCreateTextureFromFileA(device, NULL, &textures[1])"),
                    std::string("D3DXCreateTextureFromFileA(device, entries[2].pTextureFilename, "
                                "&textures[2])"),
                    std::string("D3DXCreateTextureFromFileA(device, entries[3].pTextureFilename, "
                                "&textures[3])"),
                    std::string("D3DXCreateTextureFromFileA(device, entries[4].pTextureFilename, "
                                "&textures[4])"),
                    std::string("buffer.Release()"),
                }));
    // These are assertions, not expectations, because the loop below indexes the table and would
    // read through a null pointer or past its end.
    ASSERT_EQ(graphics.materialCount, file.size());
    ASSERT_NE(graphics.materials, nullptr);
    ASSERT_NE(graphics.textures, nullptr);
    for (size_t i = 0; i < file.size(); i++) {
        SCOPED_TRACE(i);
        D3DMATERIAL8 expected = file[i].material;
        // Ambient is the only field LoadModel may change. Comparing the bits of the whole record
        // shows that the other fields arrive untouched.
        expected.Ambient = expected.Diffuse;  // alpha included
        EXPECT_TRUE(SameBits(&graphics.materials[i], &expected, sizeof(D3DMATERIAL8)));
    }
    // Failed textures leave null slots even though the platform scribbled over them.
    const std::vector<std::string> made = recording::LiveObjects();
    // Textures are numbered by successful creation, not by slot: texture1 sits in slot 0 and
    // texture2 in slot 3. The buffer is missing from the list because LoadModel has already
    // released it.
    EXPECT_THAT(made, ElementsAreArray({"direct3d", "device", "mesh", "texture1", "texture2"}));
    EXPECT_NE(graphics.textures[0], nullptr);
    EXPECT_EQ(graphics.textures[1], nullptr);
    EXPECT_EQ(graphics.textures[2], nullptr);
    EXPECT_NE(graphics.textures[3], nullptr);
    EXPECT_EQ(graphics.textures[4], nullptr);

    recording::ClearLog();
    ReleaseGraphics();
    // Null slots are skipped, and the texture array is freed only after its textures, since their
    // pointers are read from it. The device and then the Direct3D object go last.
    EXPECT_THAT(recording::Texts(),
                ElementsAreArray({"delete[] materials", "texture1.Release()", "texture2.Release()",
                                  "delete[] textures", "mesh.Release()", "device.Release()",
                                  "direct3d.Release()"}));
    EXPECT_THAT(recording::LiveObjects(), IsEmpty());
    EXPECT_EQ(recording::LiveArrays(), 0u);
}

TEST_F(ContractTest, LoadModelWithoutMaterialsStoresTwoEmptyTables) {
    ASSERT_EQ(StartGraphics(recording::kWindow), S_OK);
    recording::ClearLog();

    EXPECT_EQ(LoadModel(), S_OK);

    EXPECT_THAT(recording::Texts(), ElementsAreArray({std::string(kExpectedLoadMesh),
                                                      std::string("buffer.GetBufferPointer()"),
                                                      std::string("buffer.Release()")}));
    EXPECT_EQ(graphics.materialCount, 0u);
    // An array of zero elements from new[] still has a non-null address, so the tables count as
    // allocated although materialCount is 0.
    EXPECT_NE(graphics.materials, nullptr);
    EXPECT_NE(graphics.textures, nullptr);
    EXPECT_EQ(recording::LiveArrays(), 2u);

    recording::ClearLog();
    ReleaseGraphics();
    // Both empty tables must still be freed. A release that skipped them because materialCount is
    // 0 would leave two live arrays.
    EXPECT_THAT(recording::Texts(),
                ElementsAreArray({"delete[] materials", "delete[] textures", "mesh.Release()",
                                  "device.Release()", "direct3d.Release()"}));
    EXPECT_EQ(recording::LiveArrays(), 0u);
}

TEST_F(ContractTest, LoadModelStatusFollowsTheLoaderSign) {
    // Pairs a loader status with what LoadModel must return. Every negative value becomes E_FAIL,
    // so E_OUTOFMEMORY is not passed on, and S_FALSE, which is 1, becomes S_OK. The value
    // 0x80000000 is the lowest HRESULT, -2147483648, and must still count as negative.
    struct Case {
        HRESULT loader;
        HRESULT expected;
    };
    const std::vector<Case> cases = {
        {D3DXERR_INVALIDDATA, E_FAIL},
        {E_OUTOFMEMORY, E_FAIL},
        {(HRESULT)0x80000000, E_FAIL},
        {E_FAIL, E_FAIL},
        {S_FALSE, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loader);
        recording::Reset();
        graphics = {};
        recording::script().loadMeshStatus = c.loader;
        recording::script().materials = {{DistinctMaterial(1.0f), "skin.png"}};
        ASSERT_EQ(StartGraphics(recording::kWindow), S_OK);
        recording::ClearLog();

        EXPECT_EQ(LoadModel(), c.expected);

        // The list for a failed load, where only StartGraphics left something to release. A
        // successful load replaces it with the full list, in which the single material accounts
        // for texture1.
        std::vector<std::string> release = {"device.Release()", "direct3d.Release()"};
        if (SUCCEEDED(c.expected)) {
            EXPECT_THAT(recording::Texts({"buffer."}),
                        ElementsAreArray({"buffer.GetBufferPointer()", "buffer.Release()"}));
            release = {"delete[] materials", "texture1.Release()", "delete[] textures",
                       "mesh.Release()",     "device.Release()",   "direct3d.Release()"};
        } else {
            // After a failed load the loader call must be the only one: no buffer is read or
            // released and no texture is requested. The fields stay null, which keeps
            // ReleaseGraphics away from them.
            EXPECT_THAT(recording::Texts(), ElementsAreArray({kExpectedLoadMesh}));
            EXPECT_EQ(graphics.materials, nullptr);
            EXPECT_EQ(graphics.textures, nullptr);
            EXPECT_EQ(graphics.mesh, nullptr);
        }

        recording::ClearLog();
        ReleaseGraphics();
        EXPECT_THAT(recording::Texts(), ElementsAreArray(release));
        EXPECT_THAT(recording::LiveObjects(), IsEmpty());
        EXPECT_EQ(recording::LiveArrays(), 0u);
        EXPECT_THAT(recording::errors(), IsEmpty());
    }
}
