/* The device search as a program sees it: the time of one kerbitOpen of a new name, which tries
   /dev/kerbit0 upwards until a node opens, and the kerbitClose after it. Prints the median and
   the fastest of ROUNDS opens in microseconds, and what the opens returned. */
#include "Kerbit.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double microseconds(const struct timespec* from, const struct timespec* to) {
    return (double)(to->tv_sec - from->tv_sec) * 1e6 + (double)(to->tv_nsec - from->tv_nsec) / 1e3;
}

static int ascending(const void* a, const void* b) {
    double x = *(const double*)a;
    double y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv) {
    int rounds = argc > 1 ? atoi(argv[1]) : 200;
    if (rounds < 1) {
        fprintf(stderr, "usage: kerbit_search_bench [ROUNDS]\n");
        return 2;
    }
    double* times = malloc(sizeof(double) * (size_t)rounds);
    if (!times) {
        return 1;
    }
    int opened = 0;
    for (int i = 0; i < rounds; ++i) {
        KerbitHandle handle = 0;
        struct timespec start;
        struct timespec end;
        clock_gettime(CLOCK_MONOTONIC, &start);
        int status = kerbitOpen(&handle, "Bench");
        clock_gettime(CLOCK_MONOTONIC, &end);
        times[i] = microseconds(&start, &end);
        if (status == KERBIT_OK) {
            ++opened;
            kerbitClose(handle);
        }
    }
    qsort(times, (size_t)rounds, sizeof times[0], ascending);
    printf("median %.0f us, fastest %.0f us, %d of %d opens found a device\n", times[rounds / 2],
           times[0], opened, rounds);
    free(times);
    return 0;
}
