#pragma once

#include <atomic>
#include <dlfcn.h>
#include <mutex>

#include <QtGlobal>

namespace net {

// A shared library the program does not link but opens the first time one of its functions is
// called: libcurl and OpenSSL, with all they bring along, are needed only once a request is made,
// and loading them at start would delay the window. CurlLibrary.cpp and OpenSslLibrary.cpp define
// the functions the program calls under their own names and hand each call on to the library.
// Those definitions are hidden, so that a library which does get linked (OpenSSL by the tests'
// TLS server) never has its own calls rerouted through them.
class LazyLibrary
{
public:
    explicit LazyLibrary(const char* soname)
        : m_soname(soname)
    {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // The library's own definition of the function declared as F; null when the library or the
    // function cannot be had (the library then says why, once, on the warning channel).
    template <typename F> F* Function(const char* name)
    {
        void* const handle = Handle();
        return handle ? reinterpret_cast<F*>(dlsym(handle, name)) : nullptr;
    }

    // Whether the library has been opened; asking does not open it.
    bool Loaded() const { return m_loaded.load(std::memory_order_acquire); }

private:
    void* Handle()
    {
        std::call_once(m_once, [this] {
            m_handle = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
            if (m_handle)
                m_loaded.store(true, std::memory_order_release);
            else
                qWarning("%s could not be loaded: %s", m_soname, dlerror());
        });
        return m_handle;
    }

    const char* m_soname;
    std::once_flag m_once;
    void* m_handle = nullptr;
    std::atomic<bool> m_loaded{false};
};

} // namespace net

// The definition of name, taken from library the first time it is needed, as `real`.
#define CALMORA_LAZY_FUNCTION(library, name) static auto* const real = (library).Function<decltype(::name)>(#name)
