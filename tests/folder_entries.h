// folder_entries.h: the names in a folder, for the tests that check what a
// recording left there.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

// Every name but . and .., sorted; empty when the folder cannot be read.
inline std::vector<std::string> folder_entries(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}
