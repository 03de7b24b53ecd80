// The console's GL extension query over a stand-in GL library: the
// definitions below take the place of platform/gl_library.cpp's at link
// time, so the query reads an extension string of the test's choosing and
// needs no GL context.
#include <gtest/gtest.h>

#include <cstring>

#include "gl_library.h"
#include "sdlptc_console.h"

struct gl_library {
    int unused;
};

namespace {

constexpr unsigned GL_EXTENSIONS = 0x1F03;

// What the stand-in library offers, and what the query asked of it.
struct stand_in {
    bool installed = true;
    bool has_get_string = true;
    const char* extensions = nullptr;  // glGetString(GL_EXTENSIONS)
    unsigned asked_for = 0;
    int open = 0;  // opened and not yet closed
};

stand_in library;
gl_library handle;

const unsigned char* stand_in_get_string(unsigned name)
{
    library.asked_for = name;
    return reinterpret_cast<const unsigned char*>(name == GL_EXTENSIONS ? library.extensions : nullptr);
}

}  // namespace

gl_library* gl_library_open()
{
    if (!library.installed)
        return nullptr;
    ++library.open;
    return &handle;
}

void* gl_library_symbol(gl_library* lib, const char* name)
{
    if (lib != &handle || !library.has_get_string || std::strcmp(name, "glGetString") != 0)
        return nullptr;
    return reinterpret_cast<void*>(&stand_in_get_string);
}

void gl_library_close(gl_library* lib)
{
    if (lib == &handle)
        --library.open;
}

namespace {

struct query_case {
    const char* what;
    stand_in offered;
    const char* name;
    int found;
    bool asks;  // whether the query reaches glGetString
};

TEST(GlExtensionQuery, AnswersFromTheLibrarysExtensionString)
{
    const char* const list = "GL_ARB_multitexture GL_EXT a GL_EXT_abgrx GL_EXT_abg";
    const query_case cases[] = {
        {"a whole word", {true, true, list}, "GL_EXT_abg", 1, true},
        {"the first word", {true, true, list}, "GL_ARB_multitexture", 1, true},
        {"only as a prefix", {true, true, list}, "GL_EXT_abgr", 0, true},
        // "GL_EXT a" stands in the string between spaces; a name with a
        // space is still no extension.
        {"a name with a space", {true, true, list}, "GL_EXT a", 0, false},
        {"an empty name", {true, true, list}, "", 0, false},
        {"no name", {true, true, list}, nullptr, 0, false},
        {"no extension string", {true, true, nullptr}, "GL_EXT_abg", 0, true},
        {"no glGetString", {true, false, list}, "GL_EXT_abg", 0, false},
        {"no GL library", {false, true, list}, "GL_EXT_abg", 0, false},
    };
    _kynPTC console;
    for (const query_case& c : cases) {
        library = c.offered;
        EXPECT_EQ(console.hasGlExtension(c.name), c.found) << c.what;
        EXPECT_EQ(library.asked_for, c.asks ? GL_EXTENSIONS : 0u) << c.what;
        EXPECT_EQ(library.open, 0) << c.what << ": the library was left open";
    }
}

}  // namespace
