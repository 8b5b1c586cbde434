// Counts the GL calls a device makes: while a GlCallCounter lives, every entry point of the
// device's GL table is one that counts and then calls the real one. Tests use it to check that a
// call which changes no Direct3D state reaches GL neither then nor at the next draw, by counting
// what GL itself is asked, not anything the device reports of itself.
#ifndef VARNELLE_TESTS_D3D8_GL_CALL_COUNTER_H
#define VARNELLE_TESTS_D3D8_GL_CALL_COUNTER_H

#include <d3d8.h>

#include <cstdint>
#include <string>

namespace d3d8test {

class GlCallCounter {
public:
    // One counter at a time, for a device that outlives it.
    explicit GlCallCounter(IDirect3DDevice8* device);
    ~GlCallCounter();
    GlCallCounter(const GlCallCounter&) = delete;
    GlCallCounter& operator=(const GlCallCounter&) = delete;

    // GL calls since construction or the last Reset, glGetError left out (the device asks it
    // after work whether or not anything changed).
    uint64_t calls() const;
    // The names and counts of those calls, for a failure message: "glEnable x2, glDepthFunc".
    std::string Describe() const;
    void Reset();

private:
    IDirect3DDevice8* device_;
};

}  // namespace d3d8test

#endif
