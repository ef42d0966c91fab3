/* Preloaded into kerbittest by the memory benchmark: the 10 ms pause per chunk of vectors
   returns at once, so that a run of 10 million vectors takes seconds instead of most of an
   hour. Only time changes; the memory a run takes does not depend on it. */
#define _GNU_SOURCE
#include <time.h>

__attribute__((visibility("default"))) int nanosleep(const struct timespec* request,
                                                     struct timespec* remaining) {
    (void)request;
    (void)remaining;
    return 0;
}

__attribute__((visibility("default"))) int clock_nanosleep(clockid_t clock, int flags,
                                                           const struct timespec* request,
                                                           struct timespec* remaining) {
    (void)clock;
    (void)flags;
    (void)request;
    (void)remaining;
    return 0;
}
