// One frame against the recording platform: the call sequence, the subsets with their materials
// and textures, the angle taken from the clock (unsigned, not reduced, wrapping with the clock),
// and the camera and projection the frame sets.
#include <math.h>

#include "tests/contract/contract_fixture.h"

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// The calls of the log whose text starts with `prefix`.
std::vector<recording::Call> Calls(const std::string& prefix) {
    std::vector<recording::Call> calls;
    for (const recording::Call& call : recording::log())
        if (call.text.compare(0, prefix.size(), prefix) == 0) calls.push_back(call);
    return calls;
}

void ExpectMatrixNear(const D3DMATRIX& actual, const double (&expected)[4][4]) {
    for (int row = 0; row < 4; row++)
        for (int column = 0; column < 4; column++)
            EXPECT_NEAR(actual.m[row][column], expected[row][column], 1e-5)
                << "row " << row + 1 << " column " << column + 1;
}

}  // namespace

TEST_F(ContractTest, FrameDrawsEverySubsetWithItsMaterialAndTexture) {
    recording::script().materials = {{DistinctMaterial(0.1f), "a.png"},
                                     {DistinctMaterial(0.2f), NULL},
                                     {DistinctMaterial(0.3f), "gone.png"},
                                     {DistinctMaterial(0.4f), "d.png"}};
    recording::script().unloadableTextures = {"gone.png"};
    recording::script().clock = {1000, 3000};
    StartScene();

    DrawFrame();
    DrawFrame();

    const std::vector<std::string> frame1 = ExpectedFrame("1",
                                                          {"texture1", "NULL", "NULL", "texture2"});
    const std::vector<std::string> frame2 = ExpectedFrame("3",
                                                          {"texture1", "NULL", "NULL", "texture2"});
    std::vector<std::string> both = frame1;
    both.insert(both.end(), frame2.begin(), frame2.end());
    EXPECT_THAT(recording::Texts(), ElementsAreArray(both));

    // The material handed over is the stored record itself, unchanged by the frame.
    const std::vector<recording::Call> set = Calls("device.SetMaterial");
    ASSERT_EQ(set.size(), 8u);
    for (size_t i = 0; i < set.size(); i++) {
        const size_t subset = i % 4;
        D3DMATERIAL8 expected = recording::script().materials[subset].material;
        expected.Ambient = expected.Diffuse;
        EXPECT_TRUE(SameBits(&set[i].material, &expected, sizeof(D3DMATERIAL8))) << i;
    }

    recording::ClearLog();
    ReleaseGraphics();
    EXPECT_THAT(recording::LiveObjects(), IsEmpty());
}

TEST_F(ContractTest, FrameOfAModelWithoutMaterialsStillClearsSetsTransformsAndPresents) {
    StartScene();

    DrawFrame();

    EXPECT_THAT(recording::Texts(), ElementsAreArray(ExpectedFrame("0", {})));
    ReleaseGraphics();
}

TEST_F(ContractTest, WorldAngleIsTheUnsignedClockTimesOneThousandth) {
    struct Case {
        DWORD clock;
        float angle;  // the millisecond count over 1000, rounded to float
    };
    const std::vector<Case> cases = {
        {0u, 0.0f},
        {1u, 0.001f},
        {1570u, 1.57f},
        {6283u, 6.283f},
        {16777216u, 16777.216f},  // 2^24
        // Past 2^24 a float cannot hold every count: the count is scaled first and the product
        // rounded once (rounding the count first would give 16777.244f and 86400.117f).
        {16777243u, 16777.243f},
        {86400000u, 86400.0f},  // one day of uptime
        {86400123u, 86400.125f},
        {2147483648u, 2147483.648f},  // 2^31: still positive
        {4294967295u, 4294967.295f},  // the last count before the wrap
    };
    StartScene();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        recording::ClearLog();
        recording::script().clock = {c.clock};

        DrawFrame();

        const std::vector<recording::Call> rotations = Calls("D3DXMatrixRotationY");
        ASSERT_EQ(rotations.size(), 1u);
        EXPECT_EQ(Bits(rotations[0].arguments[0]), Bits(c.angle))
            << rotations[0].arguments[0] << " instead of " << c.angle;

        const std::vector<recording::Call> world = Calls("device.SetTransform(256,");
        ASSERT_EQ(world.size(), 1u);
        EXPECT_EQ(world[0].text, "device.SetTransform(256, D3DXMatrixRotationY's matrix)");
        const double a = c.angle;
        const double expected[4][4] = {{cos(a), 0, -sin(a), 0},
                                       {0, 1, 0, 0},
                                       {sin(a), 0, cos(a), 0},
                                       {0, 0, 0, 1}};
        ExpectMatrixNear(world[0].matrix, expected);
    }
    ReleaseGraphics();
}

TEST_F(ContractTest, WorldAngleDropsBackWhenTheClockWraps) {
    recording::script().clock = {4294967294u, 4294967295u, 0u, 1u};
    StartScene();

    for (int frame = 0; frame < 4; frame++) DrawFrame();

    std::vector<uint32_t> angles;
    for (const recording::Call& call : Calls("D3DXMatrixRotationY"))
        angles.push_back(Bits(call.arguments[0]));
    EXPECT_THAT(angles, ElementsAreArray(
                            {Bits(4294967.294f), Bits(4294967.295f), Bits(0.0f), Bits(0.001f)}));
    EXPECT_EQ(Calls("timeGetTime").size(), 4u);
    ReleaseGraphics();
}

TEST_F(ContractTest, CameraAndProjectionAreFixed) {
    StartScene();

    DrawFrame();

    const std::vector<recording::Call> perspective = Calls("D3DXMatrixPerspectiveFovLH");
    ASSERT_EQ(perspective.size(), 1u);
    EXPECT_EQ(Bits(perspective[0].arguments[0]), 0x3F490FDBu);  // pi/4
    EXPECT_EQ(perspective[0].arguments[1], 1.0f);
    EXPECT_EQ(perspective[0].arguments[2], 1.0f);
    EXPECT_EQ(perspective[0].arguments[3], 100.0f);

    // The eye (0, 3, -5) looking at the origin with y up, worked out by hand.
    const double r = sqrt(34.0);
    const double view[4][4] = {{1, 0, 0, 0},
                               {0, 5 / r, -3 / r, 0},
                               {0, 3 / r, 5 / r, 0},
                               {0, 0, r, 1}};
    const std::vector<recording::Call> viewSet = Calls("device.SetTransform(2,");
    ASSERT_EQ(viewSet.size(), 1u);
    ExpectMatrixNear(viewSet[0].matrix, view);

    // cot(pi/8) = 1 + sqrt(2); depth 1..100 onto 0..1.
    const double s = 1 + sqrt(2.0);
    const double projection[4][4] = {{s, 0, 0, 0},
                                     {0, s, 0, 0},
                                     {0, 0, 100.0 / 99.0, 1},
                                     {0, 0, -100.0 / 99.0, 0}};
    const std::vector<recording::Call> projectionSet = Calls("device.SetTransform(3,");
    ASSERT_EQ(projectionSet.size(), 1u);
    ExpectMatrixNear(projectionSet[0].matrix, projection);
    ReleaseGraphics();
}
