/* A shared library built on the static Kerbit, as jKerbit is: it must re-export none of it. */
#include "Kerbit.h"

int kerbitStaticProbe(void) {
    KerbitHandle handle = 0;
    return kerbitOpen(&handle, "Kerbit0") + kerbitClose(handle);
}
