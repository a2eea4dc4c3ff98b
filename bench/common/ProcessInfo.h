// What the benchmarks read about their own process: where the executable lies (the built
// libraries and programs are beside it) and a memory figure of /proc/self/status.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace benchinfo {

inline std::string executableFolder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    const std::string s(path, static_cast<std::size_t>(n));
    return s.substr(0, s.rfind('/'));
}

// A field of /proc/self/status in KiB ("VmHWM:", "VmRSS:"); -1 when it is not there.
inline long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t len = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, len, field) == 0) return std::atol(line.c_str() + len);
    return -1;
}

}  // namespace benchinfo
