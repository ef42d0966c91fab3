/* Linux back-end internals shared with its unit tests. Internal, never exported. */
#ifndef KERBIT_LINUX_H
#define KERBIT_LINUX_H

#ifdef __cplusplus
extern "C" {
#endif

/* Opens a device node read-write and returns a descriptor of 1 or more, or -1. A descriptor 0
   (the process had closed its standard input) is moved up, because no device is ever found
   under handle 0. */
int kerbitLinuxOpenNode(const char* path);

#ifdef __cplusplus
}
#endif

#endif /* KERBIT_LINUX_H */
