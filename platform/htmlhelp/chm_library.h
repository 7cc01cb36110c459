#pragma once

#include "platform/system/shared_library.h"

#include <chm_lib.h>

#include <memory>
#include <utility>

// chmlib, loaded at run time through the system's library search (SharedLibrary), so
// that the program starts without it and the help is merely unavailable. Only the entry points
// the help window needs are looked up; a library that lacks one of them counts as not loaded.
// The library stays loaded as long as any ChmLibrary reference (or archive opened through it)
// lives.
class ChmLibrary {
public:
    static constexpr const char* kSoname = "libchm.so.1";

    // nullptr when the library cannot be loaded or lacks an entry point.
    static std::shared_ptr<ChmLibrary> load(const char* soname = kSoname);

    ChmLibrary(const ChmLibrary&) = delete;
    ChmLibrary& operator=(const ChmLibrary&) = delete;

    using OpenFn = chmFile* (*)(const char*);
    using CloseFn = void (*)(chmFile*);
    using ResolveFn = int (*)(chmFile*, const char*, chmUnitInfo*);
    using RetrieveFn = LONGINT64 (*)(chmFile*, chmUnitInfo*, unsigned char*, LONGUINT64, LONGINT64);
    using EnumerateFn = int (*)(chmFile*, int, CHM_ENUMERATOR, void*);

    OpenFn open = nullptr;
    CloseFn close = nullptr;
    ResolveFn resolveObject = nullptr;
    RetrieveFn retrieveObject = nullptr;
    EnumerateFn enumerate = nullptr;

private:
    explicit ChmLibrary(std::unique_ptr<SharedLibrary> library) : m_library(std::move(library)) {}
    std::unique_ptr<SharedLibrary> m_library;
};
