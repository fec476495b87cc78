// The gelvo program: one run per call.
#include "app/gelvo.h"

#include <malloc.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The heap in transparent huge pages: a large network touches gigabytes of
// fresh memory (design, normal matrix, factor), and on a virtual machine a
// page touched for the first time costs more than the arithmetic done on it;
// a huge page takes one fault for 512 small ones and spares the TLB misses
// of the sparse loops. glibc takes this setting from its environment at
// start-up only, so the program starts itself once more with it; where that
// fails the run goes on as it is, only slower.
void MitGrossenSeiten(char** argv)
{
    constexpr const char* kSetting = "glibc.malloc.hugetlb";
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables != nullptr && std::strstr(tunables, kSetting) != nullptr)
        return;
    std::string value = tunables != nullptr && *tunables != '\0' ? std::string(tunables) + ":" : std::string();
    value += kSetting;
    value += "=1";
    if (setenv("GLIBC_TUNABLES", value.c_str(), 1) == 0)
        execv("/proc/self/exe", argv);
}

}  // namespace

int main(int argc, char** argv)
{
    MitGrossenSeiten(argv);
    // A large network allocates and frees its matrices (design, normal
    // matrix, factor, workspaces) anew in every pass; memory that the
    // allocator keeps is reused without the page faults of fresh pages,
    // which cost more than the factorisation itself on a virtual machine.
    // The peak of the run stays that of its largest pass.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    return GelvoMain(argc, argv);
}
