#include "platform/system/shared_library.h"

#include <dlfcn.h>

std::unique_ptr<SharedLibrary> SharedLibrary::load(const char* name)
{
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
}

SharedLibrary::~SharedLibrary()
{
    dlclose(m_handle);
}

SharedLibrary::Function SharedLibrary::functionNamed(const char* name) const
{
    void* symbol = dlsym(m_handle, name);
    // dlsym hands out functions as object pointers; POSIX guarantees this conversion works.
    return reinterpret_cast<Function>(symbol);
}
