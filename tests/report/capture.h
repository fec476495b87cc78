// What a writer puts into a file, as text: the writer gets a temporary file.
#pragma once

#include <cstdio>
#include <string>

template <class F>
std::string Capture(F write)
{
    std::FILE* f = std::tmpfile();
    write(f);
    std::rewind(f);
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    return text;
}
