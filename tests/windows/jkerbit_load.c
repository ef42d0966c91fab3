/* Loads jKerbit.dll as a JVM does (LoadLibrary, then each native method by its plain name) and
   calls the methods that need no Java object, so the calling convention is exercised too.
   Usage: jkerbit_load PATH_OF_THE_DLL */
#include <windows.h>

#include <stdio.h>

/* The JNI environment and class come first; the bridge does not look at them on these paths. */
typedef int(__stdcall* CheckMethod)(void* env, void* cls);
typedef int(__stdcall* CloseMethod)(void* env, void* cls, int handle);
typedef int(__stdcall* BicmMethod)(void* env, void* cls, int handle, signed char block,
                                   signed char state);
typedef int(__stdcall* ObjectMethod)(void* env, void* cls, void* first, void* second);

static FARPROC method(HMODULE dll, const char* name) {
    char full[64];
    snprintf(full, sizeof full, "Java_kerbit_Driver_%s", name);
    FARPROC found = GetProcAddress(dll, full);
    if (!found) {
        printf("%s not found\n", full);
    }
    return found;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: jkerbit_load PATH_OF_THE_DLL\n");
        return 2;
    }
    HMODULE dll = LoadLibraryA(argv[1]);
    if (!dll) {
        printf("LoadLibrary failed: %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    CheckMethod check = (CheckMethod)(void*)method(dll, "jKerbitCheck");
    CloseMethod close = (CloseMethod)(void*)method(dll, "jKerbitClose");
    BicmMethod bicm = (BicmMethod)(void*)method(dll, "jKerbitSetBiCMState");
    ObjectMethod open = (ObjectMethod)(void*)method(dll, "jKerbitOpen");
    if (!check || !close || !bicm || !open) {
        return 1;
    }
    printf("jKerbitCheck: %d\n", check(NULL, NULL));
    printf("jKerbitClose of handle 0: %d\n", close(NULL, NULL, 0));
    printf("jKerbitClose of handle -1: %d\n", close(NULL, NULL, -1));
    printf("jKerbitSetBiCMState of an unknown handle: %d\n", bicm(NULL, NULL, 1234, -128, 1));
    printf("jKerbitOpen without holder and name: %d\n", open(NULL, NULL, NULL, NULL));
    FreeLibrary(dll);
    return 0;
}
