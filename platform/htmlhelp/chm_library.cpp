/*
 * Opens chmlib with dlopen and fills a ChmLibrary's function pointers by name, one dlsym call
 * each.
 */
#include "platform/htmlhelp/chm_library.h"

#include <dlfcn.h>

namespace {

template <typename Fn>
bool lookUp(void* handle, const char* name, Fn& target)
{
    void* symbol = dlsym(handle, name);
    if (!symbol)
        return false;
    // dlsym hands out functions as object pointers; POSIX guarantees this conversion works.
    target = reinterpret_cast<Fn>(symbol);
    return true;
}

} // namespace

std::shared_ptr<ChmLibrary> ChmLibrary::load(const char* soname)
{
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    // The constructor is private, which rules out make_shared. From here the object owns the
    // handle, so when a lookup fails the returned nullptr drops the last reference and the
    // destructor closes the library.
    std::shared_ptr<ChmLibrary> library(new ChmLibrary(handle));
    const bool complete = lookUp(handle, "chm_open", library->open) && lookUp(handle, "chm_close", library->close)
        && lookUp(handle, "chm_resolve_object", library->resolveObject)
        && lookUp(handle, "chm_retrieve_object", library->retrieveObject)
        && lookUp(handle, "chm_enumerate", library->enumerate);
    return complete ? library : nullptr;
}

ChmLibrary::~ChmLibrary()
{
    if (m_handle)
        dlclose(m_handle);
}
