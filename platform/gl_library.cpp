// gl_library.cpp: dlopen of libGL.so.1.
#include "gl_library.h"

#include <dlfcn.h>

gl_library* gl_library_open()
{
    return static_cast<gl_library*>(dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL));
}

void* gl_library_symbol(gl_library* lib, const char* name)
{
    if (!lib || !name)
        return nullptr;
    return dlsym(lib, name);
}

void gl_library_close(gl_library* lib)
{
    if (lib)
        dlclose(lib);
}
