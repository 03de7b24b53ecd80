// gl_library.h: the system OpenGL library, loaded on demand.
#pragma once

// Opaque handle of the loaded library.
struct gl_library;

// Loads the system GL library; null when it is not installed.
gl_library* gl_library_open();

// Looks a function up by name; null when the library lacks it.
void* gl_library_symbol(gl_library* lib, const char* name);

// Releases the library; a null handle is ignored.
void gl_library_close(gl_library* lib);
