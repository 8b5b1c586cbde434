// The reference counting every COM object of the platform layer shares: IUnknown's AddRef and
// Release on a plain counter that starts at one, and QueryInterface answering E_NOINTERFACE
// (nothing here hands out other interfaces of an object). Written against <d3d8.h> alone, so
// that the Direct3D device and the D3DX helpers built on its public interface use the same one.
// Single-threaded, as the program is: the counter is not atomic (one reason the device refuses
// D3DCREATE_MULTITHREADED).
#ifndef VARNELLE_COM_REF_COUNTED_H
#define VARNELLE_COM_REF_COUNTED_H

#include <d3d8.h>

namespace com {

template <typename Interface>
class RefCounted : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        if (object != nullptr) *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // The last release destroys the object through its own (virtual) destructor.
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    RefCounted() = default;
    virtual ~RefCounted() {}
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

private:
    ULONG references_ = 1;
};

}  // namespace com

#endif
