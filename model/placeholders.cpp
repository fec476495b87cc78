// Stand-ins of the equations and printers not built yet.
#include "model/placeholders.h"

#include "support/messages.h"

namespace {
// Gives each function named in the placeholder lists a body that ends the run through `Error` with
// the function's own name. Taking a name off its list removes declaration and definition together,
// which makes room for the real function.
[[noreturn, maybe_unused]] void NotBuilt(const char* name)
{
    Error("%s: noch nicht verfuegbar (Funktion fehlt in diesem Programmstand)", name);
}
}  // namespace

#define GELVO_DEF_A(name) \
    void name(int, mwert, double*, double*) { NotBuilt(#name); }
#define GELVO_DEF_B(name) \
    void name(int, beding*, double*) { NotBuilt(#name); }
#define GELVO_DEF_P(name) \
    void name(FILE*, _para*, bool, bool) { NotBuilt(#name); }
#define GELVO_DEF_Q(name) \
    void name(FILE*, polyapprox*, bool, bool) { NotBuilt(#name); }
GELVO_GET_A_LIST(GELVO_DEF_A)
GELVO_GET_B_LIST(GELVO_DEF_B)
GELVO_PARA_PRINT_LIST(GELVO_DEF_P)
GELVO_POLY_PRINT_LIST(GELVO_DEF_Q)
