/*
 * Loads chmlib and fills the function pointers of a new ChmLibrary, giving it out only when every
 * lookup succeeded.
 */
#include "platform/htmlhelp/chm_library.h"

std::shared_ptr<ChmLibrary> ChmLibrary::load(const char* soname)
{
    std::unique_ptr<SharedLibrary> loaded = SharedLibrary::load(soname);
    if (!loaded)
        return nullptr;
    // Stays valid after the move below: the pointer changes hands, the SharedLibrary object does
    // not.
    const SharedLibrary& found = *loaded;
    std::shared_ptr<ChmLibrary> library(new ChmLibrary(std::move(loaded)));
    const bool complete = found.lookUp("chm_open", library->open) && found.lookUp("chm_close", library->close)
        && found.lookUp("chm_resolve_object", library->resolveObject)
        && found.lookUp("chm_retrieve_object", library->retrieveObject)
        && found.lookUp("chm_enumerate", library->enumerate);
    return complete ? library : nullptr;
}
