// The parser and the mesh builder when memory runs out or threads cannot be had. Whichever
// allocation of a load is refused, on whichever thread, the load fails with out_of_memory (or,
// where the refusal could be done without, gives the whole mesh): nothing is thrown. A load
// whose worker threads cannot start gives the same mesh on the threads there are.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "allocation_failure.h"
#include "xfile/workers.h"
#include "xfile_test_util.h"

namespace {

xtest::Bytes Strip(int n) { return xtest::TextFile(xtest::StripMesh(n)); }

std::string SameMesh(const d3dx8::MeshData& a, const d3dx8::MeshData& b) {
    if (a.vertices != b.vertices) return "the vertices differ";
    if (a.indices != b.indices) return "the indices differ";
    if (a.subsets.size() != b.subsets.size() || a.materials.size() != b.materials.size())
        return "the subsets differ";
    return "";
}

unsigned refuseFrom = 1;
int threadsAskedFor = 0;
void RefuseThreads(unsigned worker) {
    threadsAskedFor++;
    if (worker >= refuseFrom)
        throw std::system_error(EAGAIN, std::generic_category(), "no thread for this test");
}

class OutOfMemory : public testing::Test {
protected:
    void TearDown() override {
        testsupport::FailAllocationAfter(-1);
        xfile::Workers::SetStartHookForTesting(nullptr);
    }
};

TEST_F(OutOfMemory, EveryRefusedAllocationOfALoadIsReportedNotThrown) {
    const xtest::Bytes text = Strip(40);
    struct Case {
        const char* what;
        xtest::Bytes file;
        unsigned threads;
    } cases[] = {
        {"text", text, 1},
        {"compressed text", xtest::Compress(text, 512), 1},
        // Big enough for the text reader's arrays to go to the workers.
        {"text on four threads", Strip(25000), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d3dx8::MeshData reference;
        failure::Failure error;
        d3dx8::BuildOptions options;
        options.threads = c.threads;
        ASSERT_TRUE(
            d3dx8::BuildMeshFromMemory(c.file.data(), c.file.size(), &reference, &error, options))
            << error.message;
        long refusedButBuilt = 0;
        const long runs = testsupport::ForEachRefusedAllocation([&] {
            d3dx8::MeshData md;
            failure::Failure why;
            const bool built = d3dx8::BuildMeshFromMemory(c.file.data(), c.file.size(), &md, &why,
                                                          options);
            const xfile::Status status = why.status;
            const std::string message = why.message;
            testsupport::FailAllocationAfter(-1);  // the checks below allocate
            if (built) {
                refusedButBuilt += testsupport::AllocationRefused();
                EXPECT_EQ(SameMesh(md, reference), "");
            } else {
                EXPECT_EQ(status, xfile::Status::OutOfMemory) << message;
                EXPECT_EQ(message.rfind("out_of_memory: ", 0), 0u) << message;
            }
        });
        EXPECT_GT(runs, 10) << "the load made hardly any allocation: the refusals tested nothing";
        std::printf("%s: %ld loads, each with one allocation refused\n", c.what, runs);
        // Only the few allocations a load can do without (none today) may be refused and
        // still end in a mesh.
        EXPECT_LE(refusedButBuilt, runs / 10);
    }
}

TEST_F(OutOfMemory, ALoadWhoseThreadsCannotStartGivesTheSameMesh) {
    const xtest::Bytes file = Strip(150000);  // every array large enough for the workers
    d3dx8::MeshData reference;
    failure::Failure error;
    d3dx8::BuildOptions one;
    one.threads = 1;
    ASSERT_TRUE(d3dx8::BuildMeshFromMemory(file.data(), file.size(), &reference, &error, one))
        << error.message;
    for (unsigned from : {1u, 2u}) {
        SCOPED_TRACE(from == 1 ? "no worker starts" : "one worker starts");
        refuseFrom = from;
        threadsAskedFor = 0;
        xfile::Workers::SetStartHookForTesting(RefuseThreads);
        d3dx8::BuildOptions four;
        four.threads = 4;
        d3dx8::MeshData md;
        ASSERT_TRUE(d3dx8::BuildMeshFromMemory(file.data(), file.size(), &md, &error, four))
            << error.message;
        EXPECT_EQ(error.status, xfile::Status::Ok);
        EXPECT_EQ(SameMesh(md, reference), "");
        EXPECT_GT(threadsAskedFor, 0) << "the load never asked for a thread";
    }
}

void TooLarge(unsigned) {
    std::vector<char> v;
    v.reserve(v.max_size() + 1);  // what a 32-bit process meets with a size from the file
}

TEST_F(OutOfMemory, ASizeTooLargeToAllocateIsOutOfMemory) {
    xfile::Workers::SetStartHookForTesting(TooLarge);
    const xtest::Bytes file = Strip(25000);
    d3dx8::BuildOptions four;
    four.threads = 4;
    d3dx8::MeshData md;
    failure::Failure error;
    EXPECT_FALSE(d3dx8::BuildMeshFromMemory(file.data(), file.size(), &md, &error, four));
    EXPECT_EQ(error.status, xfile::Status::OutOfMemory);
    EXPECT_EQ(error.message, "out_of_memory: a size too large to allocate (vector::reserve)");
}

}  // namespace
