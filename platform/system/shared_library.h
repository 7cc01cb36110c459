#pragma once

#include <memory>

// A shared library loaded at run time by the system's library search (on Linux by its soname,
// "libchm.so.1"). It stays loaded as long as the object lives; the functions looked up in it
// must not be called after that.
class SharedLibrary {
public:
    // nullptr when the system cannot find or load the library.
    static std::unique_ptr<SharedLibrary> load(const char* name);

    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Sets target to the library's function of that name; false, and target unchanged, when the
    // library has none.
    template <typename Fn> bool lookUp(const char* name, Fn& target) const
    {
        const Function function = functionNamed(name);
        if (!function)
            return false;
        target = reinterpret_cast<Fn>(function);
        return true;
    }

private:
    // Any function type: the caller casts it to the one it knows the function has.
    using Function = void (*)();

    explicit SharedLibrary(void* handle)
        : m_handle(handle)
    {
    }
    Function functionNamed(const char* name) const;

    void* m_handle;
};
