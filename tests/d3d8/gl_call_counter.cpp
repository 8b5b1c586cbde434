#include "gl_call_counter.h"

#include <gtest/gtest.h>

#include "d3d8/device_internal.h"
#include "d3d8/gl_api.h"

namespace d3d8test {
namespace {

// One index per entry point of the table, from the same list the table is made from.
enum Entry {
#define VARNELLE_GL_ENTRY(name, type) kEntry_##name,
    VARNELLE_GL_ALL(VARNELLE_GL_ENTRY)
#undef VARNELLE_GL_ENTRY
        kEntryCount
};

const char* const kEntryNames[] = {
#define VARNELLE_GL_ENTRY_NAME(name, type) #name,
    VARNELLE_GL_ALL(VARNELLE_GL_ENTRY_NAME)
#undef VARNELLE_GL_ENTRY_NAME
};

uint64_t gCounts[kEntryCount];
bool gActive = false;

// A counting stand-in for one entry point: the real one is kept in `real` while it is in the
// table. GL's entry points on Linux use the C calling convention (APIENTRY is empty there).
template <int Id, typename Fn>
struct Counting;
template <int Id, typename R, typename... A>
struct Counting<Id, R (*)(A...)> {
    static inline R (*real)(A...) = nullptr;
    static R Call(A... a) {
        gCounts[Id]++;
        return real(a...);
    }
    static void Wrap(R (*&slot)(A...)) {
        real = slot;
        if (slot != nullptr) slot = &Call;
    }
    static void Unwrap(R (*&slot)(A...)) {
        if (real != nullptr) slot = real;
    }
};

}  // namespace

GlCallCounter::GlCallCounter(IDirect3DDevice8* device) : device_(device) {
    d3d8::GlApi* gl = d3d8::DeviceGlApi(device_);
    EXPECT_NE(gl, nullptr);
    EXPECT_FALSE(gActive) << "one GlCallCounter at a time";
    if (gl == nullptr || gActive) return;
    gActive = true;
    Reset();
#define VARNELLE_GL_WRAP(name, type) Counting<kEntry_##name, type>::Wrap(gl->name);
    VARNELLE_GL_ALL(VARNELLE_GL_WRAP)
#undef VARNELLE_GL_WRAP
}

GlCallCounter::~GlCallCounter() {
    d3d8::GlApi* gl = d3d8::DeviceGlApi(device_);
    if (gl == nullptr || !gActive) return;
#define VARNELLE_GL_UNWRAP(name, type) Counting<kEntry_##name, type>::Unwrap(gl->name);
    VARNELLE_GL_ALL(VARNELLE_GL_UNWRAP)
#undef VARNELLE_GL_UNWRAP
    gActive = false;
}

uint64_t GlCallCounter::calls() const {
    uint64_t total = 0;
    for (int i = 0; i < kEntryCount; i++)
        if (i != kEntry_glGetError) total += gCounts[i];
    return total;
}

std::string GlCallCounter::Describe() const {
    std::string out;
    for (int i = 0; i < kEntryCount; i++) {
        if (i == kEntry_glGetError || gCounts[i] == 0) continue;
        if (!out.empty()) out += ", ";
        out += kEntryNames[i];
        if (gCounts[i] > 1) out += " x" + std::to_string(gCounts[i]);
    }
    return out.empty() ? "no GL calls" : out;
}

void GlCallCounter::Reset() {
    for (uint64_t& c : gCounts) c = 0;
}

}  // namespace d3d8test
