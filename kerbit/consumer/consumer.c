/* Opens a device through an installed Kerbit; prints the status and the handle. */
#include <Kerbit.h>

#include <stdio.h>

int main(void) {
    KerbitHandle handle = 42;
    int status = kerbitOpen(&handle, "Kerbit0");
    printf("status %d handle %d\n", status, (int)handle);
    if (status == KERBIT_OK) {
        kerbitClose(handle);
    }
    return 0;
}
