// The gelvo program: one run per call.
#include "app/gelvo.h"

#include <malloc.h>

#include <climits>

int main(int argc, char** argv)
{
    // A large network allocates and frees its matrices (design, normal
    // matrix, factor, workspaces) anew in every pass; memory that the
    // allocator keeps is reused without the page faults of fresh pages,
    // which cost more than the factorisation itself on a virtual machine.
    // The peak of the run stays that of its largest pass.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    return GelvoMain(argc, argv);
}
