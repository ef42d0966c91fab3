/* Preload shim of the virtual board: opens of /dev/kerbit<N> become connections to the boards
   that kerbitsim serves, and reads and writes on those connections fail the way a real device's
   do. Every other call passes straight through to the C library. */
#define _GNU_SOURCE
#include "../BoardLink.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#define SHIM_API __attribute__((visibility("default")))

/* Descriptors above this are never ours: the open is refused with EMFILE instead. */
enum { trackedLimit = 65536 };

typedef struct Link {
    uint8_t ours;
    uint32_t writes;       /* writes made on this connection */
    uint32_t failingWrite; /* the write that fails, 0 = none */
} Link;

static Link links[trackedLimit];

typedef int (*OpenFunction)(const char*, int, ...);
typedef int (*OpenAtFunction)(int, const char*, int, ...);
typedef int (*OpenCheckedFunction)(const char*, int);
typedef int (*OpenAtCheckedFunction)(int, const char*, int);
typedef ssize_t (*ReadFunction)(int, void*, size_t);
typedef ssize_t (*ReadCheckedFunction)(int, void*, size_t, size_t);
typedef ssize_t (*WriteFunction)(int, const void*, size_t);
typedef int (*CloseFunction)(int);
typedef int (*DupFunction)(int);
typedef int (*Dup2Function)(int, int);
typedef int (*Dup3Function)(int, int, int);
typedef int (*FcntlFunction)(int, int, ...);

/* The C library's own function behind each name, found on first use. */
static void* nextFunction(const char* name) {
    void* function = dlsym(RTLD_NEXT, name);
    if (!function) {
        /* Nothing sensible can go on without the real call. */
        fprintf(stderr, "kerbitshim: no %s in the C library\n", name);
        abort();
    }
    return function;
}

#define REAL(type, name)                                                                           \
    static type real = 0;                                                                          \
    if (!real) {                                                                                   \
        real = (type)nextFunction(name);                                                           \
    }

static int isOurs(int fd) {
    return fd >= 0 && fd < trackedLimit && __atomic_load_n(&links[fd].ours, __ATOMIC_RELAXED);
}

static void track(int fd, uint32_t writes, uint32_t failingWrite) {
    links[fd].writes = writes;
    links[fd].failingWrite = failingWrite;
    __atomic_store_n(&links[fd].ours, 1, __ATOMIC_RELAXED);
}

static void untrack(int fd) {
    if (fd >= 0 && fd < trackedLimit) {
        __atomic_store_n(&links[fd].ours, 0, __ATOMIC_RELAXED);
    }
}

/* Node index of "/dev/kerbit<N>" written as the library writes it (decimal, no leading zero,
   0 to 255), or -1 for any other path. */
static int boardNode(const char* path) {
    static const size_t prefixLength = sizeof KERBITSIM_NODE_PREFIX - 1;
    if (!path || strncmp(path, KERBITSIM_NODE_PREFIX, prefixLength) != 0) {
        return -1;
    }
    const char* digits = path + prefixLength;
    size_t count = strspn(digits, "0123456789");
    if (count == 0 || count > 3 || digits[count] != '\0' || (digits[0] == '0' && count > 1)) {
        return -1;
    }
    int node = atoi(digits);
    return node <= 255 ? node : -1;
}

static ssize_t realRead(int fd, void* buffer, size_t length) {
    REAL(ReadFunction, "read");
    return real(fd, buffer, length);
}

static int realClose(int fd) {
    REAL(CloseFunction, "close");
    return real(fd);
}

static void closeKeepingErrno(int fd) {
    int saved = errno;
    realClose(fd);
    errno = saved;
}

/* How long an open waits for its board to take the connection and greet it. A board that
   answers within this time always does so at once; one that does not is wedged, and the open
   fails with EIO instead of hanging the program. */
enum { greetingTimeoutMilliseconds = 5000 };

static long long nowMilliseconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/* Only a folder the caller's user owns alone is trusted: an absolute path to a real folder (not
   a link), owned by this user, mode 0700. Anyone else's folder, such as one created under the
   same name in a shared TMPDIR after kerbitsim is gone, could serve forged answers. */
static int trustedFolder(const char* folder) {
    struct stat status;
    return folder[0] == '/' && lstat(folder, &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == geteuid() && (status.st_mode & 07777) == 0700;
}

/* 0 when `path` is a socket of this user's; otherwise -1 with ENOENT when nothing is there (a
   node no board serves, known without connecting) or EACCES for anything else. */
static int checkSocket(const char* path) {
    struct stat status;
    if (lstat(path, &status) != 0) {
        errno = errno == ENOENT || errno == ENOTDIR ? ENOENT : EACCES;
        return -1;
    }
    if (!S_ISSOCK(status.st_mode) || status.st_uid != geteuid()) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

/* The process on the other end runs as this user: a check that no swap of the socket between
   its look-up and the connect can get round. */
static int peerIsThisUser(int fd) {
    struct ucred peer;
    socklen_t length = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == geteuid();
}

/* Connect bounded by the time-out: a board whose queue of waiting opens is full would
   otherwise keep connect() waiting for as long as it stays full. */
static int connectWithin(int fd, const struct sockaddr_un* address, int milliseconds) {
    struct timeval limit = {milliseconds / 1000, (milliseconds % 1000) * 1000};
    struct timeval none = {0, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    int result;
    do {
        result = connect(fd, (const struct sockaddr*)address, sizeof *address);
    } while (result != 0 && errno == EINTR);
    int reason = errno;
    /* Writes to the board wait as a device's do: without a limit. */
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
    errno = reason;
    return result;
}

/* Waits for the board's greeting until `deadline`: its size, or -1 with errno (ETIMEDOUT when
   the time is up). */
static ssize_t receiveGreeting(int fd, KerbitsimGreeting* greeting, long long deadline) {
    for (;;) {
        long long left = deadline - nowMilliseconds();
        struct pollfd ready = {fd, POLLIN, 0};
        int polled = poll(&ready, 1, left > 0 ? (int)left : 0);
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled == 0) {
            errno = ETIMEDOUT;
            return -1;
        }
        if (polled < 0) {
            return -1;
        }
        ssize_t got = recv(fd, greeting, sizeof *greeting, MSG_DONTWAIT);
        if (got >= 0 || (errno != EINTR && errno != EAGAIN)) {
            return got;
        }
    }
}

/* Connects to the board of `node`, or fails as opening a device node fails: ENOENT for a board
   that is not served (or is gone), EBUSY for a board that refuses to open (or is in use),
   EAGAIN for a board that has no room for another open just now, EIO for a board that does not
   answer in time, EACCES when the folder or the socket is not this user's own. */
static int openBoard(const char* folder, int node, int flags) {
    if (!trustedFolder(folder)) {
        errno = EACCES;
        return -1;
    }
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    int length = snprintf(address.sun_path, sizeof address.sun_path, "%s/%s%d", folder,
                          KERBITSIM_SOCKET_PREFIX, node);
    if (length < 0 || (size_t)length >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (checkSocket(address.sun_path) != 0) {
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | ((flags & O_CLOEXEC) ? SOCK_CLOEXEC : 0), 0);
    if (fd < 0) {
        return -1;
    }
    if (fd >= trackedLimit) {
        closeKeepingErrno(fd);
        errno = EMFILE;
        return -1;
    }
    long long deadline = nowMilliseconds() + greetingTimeoutMilliseconds;
    if (connectWithin(fd, &address, greetingTimeoutMilliseconds) != 0) {
        int reason = errno;
        realClose(fd);
        errno = (reason == ECONNREFUSED || reason == ENOENT || reason == ENOTDIR) ? ENOENT
                : reason == EAGAIN                                                ? EIO
                                                                                  : reason;
        return -1;
    }
    if (!peerIsThisUser(fd)) {
        realClose(fd);
        errno = EACCES;
        return -1;
    }
    KerbitsimGreeting greeting;
    ssize_t got = receiveGreeting(fd, &greeting, deadline);
    if (got != (ssize_t)sizeof greeting) {
        /* No greeting in time: a wedged board. A board that went away between connect and
           greeting is as if the node had vanished. */
        int timedOut = got < 0 && errno == ETIMEDOUT;
        realClose(fd);
        errno = timedOut ? EIO : ENOENT;
        return -1;
    }
    if (greeting.status != kerbitsimGreetingOpen) {
        realClose(fd);
        errno = greeting.status == kerbitsimGreetingNoRoom ? EAGAIN : EBUSY;
        return -1;
    }
    track(fd, 0, greeting.failingWrite);
    return fd;
}

/* -1 with errno set when `path` is a served board's node and the open failed, the descriptor
   when it succeeded, and -2 when the path is not ours at all. */
static int divertOpen(const char* path, int flags) {
    int node = boardNode(path);
    if (node < 0) {
        return -2;
    }
    const char* folder = getenv(KERBITSIM_FOLDER_VARIABLE);
    if (!folder || !*folder) {
        return -2;
    }
    return openBoard(folder, node, flags);
}

static int modeArgument(int flags, va_list arguments) {
    /* The mode is only passed when the flags ask for a new file. */
    return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? va_arg(arguments, int) : 0;
}

/* The eight ways into open() differ only in their arguments: each diverts a board's node and
   hands every other path to the real function of its own name. */
#define DEFINE_OPEN(name)                                                                          \
    SHIM_API int name(const char* path, int flags, ...) {                                          \
        int fd = divertOpen(path, flags);                                                          \
        if (fd != -2) {                                                                            \
            return fd;                                                                             \
        }                                                                                          \
        va_list arguments;                                                                         \
        va_start(arguments, flags);                                                                \
        int mode = modeArgument(flags, arguments);                                                 \
        va_end(arguments);                                                                         \
        REAL(OpenFunction, #name);                                                                 \
        return real(path, flags, mode);                                                            \
    }

#define DEFINE_OPENAT(name)                                                                        \
    SHIM_API int name(int dirfd, const char* path, int flags, ...) {                               \
        int fd = divertOpen(path, flags);                                                          \
        if (fd != -2) {                                                                            \
            return fd;                                                                             \
        }                                                                                          \
        va_list arguments;                                                                         \
        va_start(arguments, flags);                                                                \
        int mode = modeArgument(flags, arguments);                                                 \
        va_end(arguments);                                                                         \
        REAL(OpenAtFunction, #name);                                                               \
        return real(dirfd, path, flags, mode);                                                     \
    }

/* The fortified forms, which _FORTIFY_SOURCE calls when no mode can be needed. */
#define DEFINE_OPEN_CHECKED(name)                                                                  \
    SHIM_API int name(const char* path, int flags) {                                               \
        int fd = divertOpen(path, flags);                                                          \
        if (fd != -2) {                                                                            \
            return fd;                                                                             \
        }                                                                                          \
        REAL(OpenCheckedFunction, #name);                                                          \
        return real(path, flags);                                                                  \
    }

#define DEFINE_OPENAT_CHECKED(name)                                                                \
    SHIM_API int name(int dirfd, const char* path, int flags) {                                    \
        int fd = divertOpen(path, flags);                                                          \
        if (fd != -2) {                                                                            \
            return fd;                                                                             \
        }                                                                                          \
        REAL(OpenAtCheckedFunction, #name);                                                        \
        return real(dirfd, path, flags);                                                           \
    }

DEFINE_OPEN(open)
DEFINE_OPEN(open64)
DEFINE_OPENAT(openat)
DEFINE_OPENAT(openat64)
DEFINE_OPEN_CHECKED(__open_2)
DEFINE_OPEN_CHECKED(__open64_2)
DEFINE_OPENAT_CHECKED(__openat_2)
DEFINE_OPENAT_CHECKED(__openat64_2)

/* True when the board has closed its end: an unplugged board. */
static int boardGone(int fd) {
    struct pollfd probe = {fd, POLLIN, 0};
    return poll(&probe, 1, 0) == 1 && (probe.revents & (POLLHUP | POLLERR)) != 0;
}

/* A socket's failure for a connection the board has closed is ENODEV, as for a device
   that is gone. */
static ssize_t lostIsNoDevice(ssize_t result) {
    if (result < 0 && (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN)) {
        errno = ENODEV;
    }
    return result;
}

/* A read of one answer. An unplugged board fails it with ENODEV instead of the end of file
   the socket would give; an empty answer message still reads as 0 bytes. */
static ssize_t readBoard(int fd, void* buffer, size_t length) {
    ssize_t got = realRead(fd, buffer, length);
    if (got == 0 && boardGone(fd)) {
        errno = ENODEV;
        return -1;
    }
    return lostIsNoDevice(got);
}

SHIM_API ssize_t read(int fd, void* buffer, size_t length) {
    if (isOurs(fd)) {
        return readBoard(fd, buffer, length);
    }
    return realRead(fd, buffer, length);
}

SHIM_API ssize_t __read_chk(int fd, void* buffer, size_t length, size_t bufferLength) {
    /* An overflowing read goes to the C library, which reports it. */
    if (isOurs(fd) && length <= bufferLength) {
        return readBoard(fd, buffer, length);
    }
    REAL(ReadCheckedFunction, "__read_chk");
    return real(fd, buffer, length, bufferLength);
}

/* Tells the board about the packet whose write failed, so its counts and trace stay true. */
static void sendFailedWriteNote(int fd, const void* packet, size_t length) {
    uint8_t note[kerbitsimNoteLength];
    memset(note, 0, sizeof note);
    note[0] = KERBITSIM_NOTE_MAGIC0;
    note[1] = KERBITSIM_NOTE_MAGIC1;
    note[2] = KERBITSIM_NOTE_FAILED_WRITE;
    note[3] = (uint8_t)(length > 255 ? 255 : length);
    memcpy(note + 4, packet, length < kerbitsimNoteMaxBytes ? length : kerbitsimNoteMaxBytes);
    send(fd, note, sizeof note, MSG_NOSIGNAL);
}

static ssize_t writeBoard(int fd, const void* packet, size_t length) {
    Link* link = &links[fd];
    link->writes++;
    if (link->failingWrite != 0 && link->writes == link->failingWrite) {
        sendFailedWriteNote(fd, packet, length);
        errno = EIO;
        return -1;
    }
    /* MSG_NOSIGNAL: a board that is gone fails the write, it does not kill the process. */
    return lostIsNoDevice(send(fd, packet, length, MSG_NOSIGNAL));
}

SHIM_API ssize_t write(int fd, const void* packet, size_t length) {
    if (isOurs(fd)) {
        return writeBoard(fd, packet, length);
    }
    REAL(WriteFunction, "write");
    return real(fd, packet, length);
}

SHIM_API int close(int fd) {
    untrack(fd);
    return realClose(fd);
}

/* A copy of one of our descriptors is ours too (the device library moves a descriptor 0). */
static int trackCopy(int from, int to) {
    if (to >= 0 && to != from) {
        untrack(to);
        if (isOurs(from) && to < trackedLimit) {
            track(to, links[from].writes, links[from].failingWrite);
        }
    }
    return to;
}

SHIM_API int dup(int fd) {
    REAL(DupFunction, "dup");
    return trackCopy(fd, real(fd));
}

SHIM_API int dup2(int fd, int target) {
    REAL(Dup2Function, "dup2");
    return trackCopy(fd, real(fd, target));
}

SHIM_API int dup3(int fd, int target, int flags) {
    REAL(Dup3Function, "dup3");
    return trackCopy(fd, real(fd, target, flags));
}

/* fcntl and fcntl64 differ only in name; the argument is read as one word, as the C library
   itself reads it, whatever the command. */
#define DEFINE_FCNTL(name)                                                                         \
    SHIM_API int name(int fd, int command, ...) {                                                  \
        va_list arguments;                                                                         \
        va_start(arguments, command);                                                              \
        void* argument = va_arg(arguments, void*);                                                 \
        va_end(arguments);                                                                         \
        REAL(FcntlFunction, #name);                                                                \
        int result = real(fd, command, argument);                                                  \
        return command == F_DUPFD || command == F_DUPFD_CLOEXEC ? trackCopy(fd, result) : result;  \
    }

DEFINE_FCNTL(fcntl)
DEFINE_FCNTL(fcntl64)
