// resources.cpp: lookup in the embedded resource table.
#include "resources.h"

#include <strings.h>

#include "resource_table.h"

int resource_find(const char* type, const char* name,
                  const unsigned char** data, uint32_t* size)
{
    if (!type || !name || !data || !size)
        return 0;
    for (int i = 0; i < resource_table_count; ++i) {
        const resource_entry& e = resource_table[i];
        if (strcasecmp(e.type, type) == 0 && strcasecmp(e.name, name) == 0) {
            *data = e.begin;
            *size = static_cast<uint32_t>(e.end - e.begin);
            return 1;
        }
    }
    return 0;
}
