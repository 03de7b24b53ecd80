// resource_table.h: the table of raw-data resources the build embeds.
#pragma once

struct resource_entry {
    const char* type;
    const char* name;
    const unsigned char* begin;
    const unsigned char* end;
};

extern const resource_entry resource_table[];
extern const int resource_table_count;
