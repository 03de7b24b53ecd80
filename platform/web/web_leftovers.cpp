// web_leftovers.cpp: leftovers.h in the browser. The page's files live in
// memory and go with the page, and it records nothing: no path is ever
// registered, and an abrupt end only ends.
#include <cstdlib>

#include "leftovers.h"

int remove_tree(const char*)
{
    return 0;
}

int leftover_add(const char*)
{
    return 0;
}

void leftover_drop(const char*) {}

void leftovers_remove_and_exit(int status)
{
    std::_Exit(status);
}

leftover_calls leftovers_own()
{
    return {leftover_add, leftover_drop, leftovers_remove_and_exit};
}

void leftovers_use(const leftover_calls&) {}
