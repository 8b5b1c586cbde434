// The device's objects when memory runs out while they are made and used: every call returns
// its status (E_OUTOFMEMORY, with the reason D3DXGetLastErrorText would give) instead of
// throwing, and a failed call leaves no object holding the device.
#include <string>

#include "allocation_failure.h"
#include "device_fixture.h"
#include "diagnostics.h"

namespace {

class DeviceBoundaryTest : public d3d8test::DeviceTest {
protected:
    void TearDown() override {
        testsupport::FailAllocationAfter(-1);
        DeviceTest::TearDown();
    }
    ULONG DeviceReferences() {
        device_->AddRef();
        return device_->Release();
    }
};

TEST_F(DeviceBoundaryTest, MakingAndFillingResourcesWhileMemoryRunsOut) {
    const ULONG references = DeviceReferences();
    long completed = 0;
    const long runs = testsupport::ForEachRefusedAllocation([&] {
        IDirect3DTexture8* texture = nullptr;
        IDirect3DIndexBuffer8* indices = nullptr;
        HRESULT status = device_->CreateTexture(64, 32, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                &texture);
        D3DLOCKED_RECT rect;
        if (SUCCEEDED(status)) status = texture->LockRect(1, &rect, nullptr, 0);
        if (SUCCEEDED(status)) status = texture->UnlockRect(1);
        if (SUCCEEDED(status))
            status = device_->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices);
        BYTE* bytes = nullptr;
        if (SUCCEEDED(status)) status = indices->Lock(0, 0, &bytes, 0);
        if (SUCCEEDED(status)) {
            for (int i = 0; i < 64; i++) bytes[i] = 0;
            status = indices->Unlock();
            // Refused before anything was given back: the lock is still held.
            if (FAILED(status)) {
                EXPECT_EQ(indices->Unlock(), D3D_OK);
            }
        }
        testsupport::FailAllocationAfter(-1);
        const std::string reason = diagnostics::LastFailure();
        if (SUCCEEDED(status)) {
            completed++;
        } else {
            EXPECT_EQ(status, E_OUTOFMEMORY);
            EXPECT_EQ(reason.rfind("out of memory", 0), 0u) << reason;
        }
        if (texture != nullptr) {
            EXPECT_EQ(texture->Release(), 0u);
        }
        if (indices != nullptr) {
            EXPECT_EQ(indices->Release(), 0u);
        }
        EXPECT_EQ(DeviceReferences(), references);
    });
    EXPECT_GT(runs, 1)
        << "making the resources allocated hardly anything: the refusals tested nothing";
    EXPECT_EQ(completed, 1) << "only the run that refused nothing gets through";
}

}  // namespace
