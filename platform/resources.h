// resources.h: raw-data resources embedded in the executable, looked up by
// type and name.
#pragma once

#include <cstdint>

// Finds the resource `name` of resource type `type` ("RT_RCDATA"), ignoring
// letter case in both. On success stores the bytes in place and their size
// and returns 1; a missing name or a null argument returns 0.
int resource_find(const char* type, const char* name,
                  const unsigned char** data, uint32_t* size);
