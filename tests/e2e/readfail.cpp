// A preload library for the end-to-end tests: the file whose name is in
// GELVO_READFAIL_FILE (compared by its last path component) reads its first
// GELVO_READFAIL_AFTER bytes, then every read fails with EIO, as a disk
// with a bad sector would. Only streams opened for reading with fopen are
// touched; every other file reads as it is.
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

namespace {

struct Failing {
    FILE* file;
    long at;
    long after;
};

ssize_t FailingRead(void* cookie, char* buf, size_t size)
{
    Failing* f = static_cast<Failing*>(cookie);
    if (f->at >= f->after) {
        errno = EIO;
        return -1;
    }
    size_t n = size;
    if (static_cast<long>(n) > f->after - f->at)
        n = static_cast<size_t>(f->after - f->at);
    const size_t got = std::fread(buf, 1, n, f->file);
    f->at += static_cast<long>(got);
    if (got == 0 && std::ferror(f->file))
        return -1;
    return static_cast<ssize_t>(got);
}

int FailingSeek(void* cookie, off64_t* offset, int whence)
{
    Failing* f = static_cast<Failing*>(cookie);
    if (std::fseek(f->file, static_cast<long>(*offset), whence) != 0)
        return -1;
    f->at = std::ftell(f->file);
    *offset = f->at;
    return 0;
}

int FailingClose(void* cookie)
{
    Failing* f = static_cast<Failing*>(cookie);
    const int r = std::fclose(f->file);
    std::free(f);
    return r;
}

using Open = FILE* (*)(const char*, const char*);

bool Targeted(const char* path, const char* mode)
{
    const char* name = std::getenv("GELVO_READFAIL_FILE");
    if (name == nullptr || path == nullptr || mode[0] != 'r' || std::strchr(mode, '+') != nullptr)
        return false;
    const char* slash = std::strrchr(path, '/');
    return std::strcmp(slash != nullptr ? slash + 1 : path, name) == 0;
}

FILE* OpenVia(const char* symbol, const char* path, const char* mode)
{
    const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, symbol));
    FILE* file = real(path, mode);
    if (file == nullptr || !Targeted(path, mode))
        return file;
    Failing* f = static_cast<Failing*>(std::calloc(1, sizeof(Failing)));
    f->file = file;
    const char* after = std::getenv("GELVO_READFAIL_AFTER");
    f->after = after != nullptr ? std::atol(after) : 0;
    cookie_io_functions_t io{};
    io.read = FailingRead;
    io.seek = FailingSeek;
    io.close = FailingClose;
    return fopencookie(f, mode, io);
}

}  // namespace

extern "C" FILE* fopen(const char* path, const char* mode) { return OpenVia("fopen", path, mode); }
extern "C" FILE* fopen64(const char* path, const char* mode) { return OpenVia("fopen64", path, mode); }
