// ID3DXBuffer from D3DXCreateBuffer: size, zeroed contents, reference counts.
#include <d3dx8.h>
#include <gtest/gtest.h>

namespace {

// Creates buffers of four sizes, zero included, and takes each through one AddRef and two
// Releases, so the zero returned by the last Release shows that nothing else holds the buffer.
TEST(BufferTest, HoldsZeroedBytesOfTheAskedSize) {
    for (DWORD size : {0u, 1u, 7u, 4096u}) {
        ID3DXBuffer* buffer = nullptr;
        ASSERT_EQ(D3DXCreateBuffer(size, &buffer), D3D_OK);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->GetBufferSize(), size);
        ASSERT_NE(buffer->GetBufferPointer(), nullptr);
        const unsigned char* bytes = static_cast<const unsigned char*>(buffer->GetBufferPointer());
        for (DWORD i = 0; i < size; i++) ASSERT_EQ(bytes[i], 0) << i;
        EXPECT_EQ(buffer->AddRef(), 2u);
        EXPECT_EQ(buffer->Release(), 1u);
        // Starts out non-null, so the null check below proves that a refused QueryInterface clears
        // its output.
        void* object = buffer;
        const IID anyInterface = {};
        EXPECT_EQ(buffer->QueryInterface(anyInterface, &object), E_NOINTERFACE);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(buffer->Release(), 0u);
    }
    EXPECT_LT(D3DXCreateBuffer(4, nullptr), 0);
}

}  // namespace
