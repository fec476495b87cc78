// Each test that writes table files runs in a fresh temporary directory, so
// that parallel runs of the suite never share a file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

struct ScopedTempDir {
    ScopedTempDir()
    {
        char templ[] = "/tmp/gelvo_ndx_XXXXXX";
        if (mkdtemp(templ) == nullptr || getcwd(old, sizeof old) == nullptr || chdir(templ) != 0)
            ADD_FAILURE() << "no temporary directory";
        dir = templ;
    }
    ~ScopedTempDir()
    {
        if (chdir(old) != 0)
            ADD_FAILURE() << "cannot return to " << old;
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir;
    }
    std::string dir;
    char old[4096] = {};
};

// Reads a whole file, for checks of its bytes.
inline std::string FileBytes(const char* path)
{
    std::string bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            bytes.append(buf, n);
        std::fclose(f);
    }
    return bytes;
}

// The key of record n as the tests write it: the number right-aligned in
// ten places, so that keys sort like their numbers.
inline std::string KeyOf(long n)
{
    char key[32];
    std::snprintf(key, sizeof key, "%10ld", n);
    return key;
}

inline long LE32At(const std::string& bytes, std::size_t at)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}
