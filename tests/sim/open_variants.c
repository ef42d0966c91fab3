/* Opens a board's node through every open function a program may end up calling (plain,
   large-file, at-directory and the fortified forms), and a copy of the descriptor through
   dup, dup2, dup3 and fcntl, and prints what each gives. With "unplug" after the path, it
   instead sends one input packet, waits for the board to go, and writes on every copy: each
   must fail with ENODEV, not raise SIGPIPE. With "cloexec", it opens the node through every
   open function with and without O_CLOEXEC and prints whether the descriptor has FD_CLOEXEC.
   With "replace", it puts something else behind a board's descriptor (a pipe by dup2 or dup3
   onto it, an eventfd that takes its number after close) and writes on it: the write must
   reach what is there now, not the board. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
int __openat_2(int dirfd, const char* path, int flags);
int __openat64_2(int dirfd, const char* path, int flags);

static const char* outcome(int fd) {
    static char text[64];
    if (fd < 0) {
        snprintf(text, sizeof text, "%s", strerrorname_np(errno));
        return text;
    }
    /* One block-select packet proves the descriptor reaches the board. */
    const unsigned char packet = 0x30;
    snprintf(text, sizeof text, "%s", write(fd, &packet, 1) == 1 ? "ok" : strerrorname_np(errno));
    close(fd);
    return text;
}

static int writesAfterUnplug(const char* path) {
    int fd = open(path, O_RDWR);
    if (fd < 0) {
        perror(path);
        return 1;
    }
    int copies[] = {fd, dup(fd), dup2(fd, 40), dup3(fd, 41, O_CLOEXEC), fcntl(fd, F_DUPFD, 50)};
    const char* names[] = {"original", "dup", "dup2", "dup3", "fcntl"};
    const unsigned char inputs[] = {0x20, 0x00};
    write(fd, inputs, sizeof inputs);
    usleep(300000);
    for (int i = 0; i < 5; ++i) {
        const unsigned char packet = 0x30;
        printf("%s %s\n", names[i],
               write(copies[i], &packet, 1) == 1 ? "ok" : strerrorname_np(errno));
    }
    return 0;
}

static const char* closeOnExec(int fd) {
    if (fd < 0) {
        return strerrorname_np(errno);
    }
    int flags = fcntl(fd, F_GETFD);
    close(fd);
    return flags < 0 ? strerrorname_np(errno) : (flags & FD_CLOEXEC) ? "FD_CLOEXEC" : "-";
}

static int closeOnExecFlags(const char* path) {
    const int flagSets[] = {O_RDWR | O_CLOEXEC, O_RDWR};
    const char* names[] = {"O_CLOEXEC", "plain"};
    for (int i = 0; i < 2; ++i) {
        int flags = flagSets[i];
        printf("open %s %s\n", names[i], closeOnExec(open(path, flags)));
        printf("open64 %s %s\n", names[i], closeOnExec(open64(path, flags)));
        printf("openat %s %s\n", names[i], closeOnExec(openat(AT_FDCWD, path, flags)));
        printf("openat64 %s %s\n", names[i], closeOnExec(openat64(AT_FDCWD, path, flags)));
        printf("__open_2 %s %s\n", names[i], closeOnExec(__open_2(path, flags)));
        printf("__open64_2 %s %s\n", names[i], closeOnExec(__open64_2(path, flags)));
        printf("__openat_2 %s %s\n", names[i], closeOnExec(__openat_2(AT_FDCWD, path, flags)));
        printf("__openat64_2 %s %s\n", names[i], closeOnExec(__openat64_2(AT_FDCWD, path, flags)));
    }
    return 0;
}

/* Writes one value on `fd` and reads it back from `readEnd`: "ok" when it arrived there. */
static const char* reachesReadEnd(int fd, int readEnd) {
    const uint64_t value = 1;
    if (write(fd, &value, sizeof value) != (ssize_t)sizeof value) {
        return strerrorname_np(errno);
    }
    uint64_t got = 0;
    return read(readEnd, &got, sizeof got) == (ssize_t)sizeof got && got == value ? "ok" : "lost";
}

static int replacedDescriptors(const char* path) {
    const char* names[] = {"dup2", "dup3", "close"};
    for (int i = 0; i < 3; ++i) {
        int board = open(path, O_RDWR);
        int ends[2];
        if (board < 0 || pipe(ends) != 0) {
            perror(path);
            return 1;
        }
        const char* outcome;
        if (i < 2) {
            int target = i == 0 ? dup2(ends[1], board) : dup3(ends[1], board, O_CLOEXEC);
            outcome = target != board ? strerrorname_np(errno) : reachesReadEnd(board, ends[0]);
        } else {
            /* eventfd is no call the shim sees: only close() can have let the number go. */
            close(board);
            int reused = eventfd(0, 0);
            outcome = reused != board ? "not reused" : reachesReadEnd(reused, reused);
        }
        printf("%s %s\n", names[i], outcome);
        close(board);
        close(ends[0]);
        close(ends[1]);
    }
    return 0;
}

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "/dev/kerbit0";
    if (argc > 2 && strcmp(argv[2], "unplug") == 0) {
        return writesAfterUnplug(path);
    }
    if (argc > 2 && strcmp(argv[2], "replace") == 0) {
        return replacedDescriptors(path);
    }
    if (argc > 2 && strcmp(argv[2], "cloexec") == 0) {
        return closeOnExecFlags(path);
    }
    printf("open %s\n", outcome(open(path, O_RDWR)));
    printf("open64 %s\n", outcome(open64(path, O_RDWR)));
    printf("openat %s\n", outcome(openat(AT_FDCWD, path, O_RDWR)));
    printf("openat64 %s\n", outcome(openat64(AT_FDCWD, path, O_RDWR)));
    printf("__open_2 %s\n", outcome(__open_2(path, O_RDWR)));
    printf("__open64_2 %s\n", outcome(__open64_2(path, O_RDWR)));
    printf("__openat_2 %s\n", outcome(__openat_2(AT_FDCWD, path, O_RDWR)));
    printf("__openat64_2 %s\n", outcome(__openat64_2(AT_FDCWD, path, O_RDWR)));
    int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        printf("dup %s\n", outcome(dup(fd)));
        printf("dup2 %s\n", outcome(dup2(fd, 40)));
        printf("dup3 %s\n", outcome(dup3(fd, 41, O_CLOEXEC)));
        printf("fcntl %s\n", outcome(fcntl(fd, F_DUPFD_CLOEXEC, 50)));
        close(fd);
    }
    return 0;
}
