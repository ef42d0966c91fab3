/* Preload library for the durability test: records, in the order made, every fsync,
   fdatasync and rename of the process into the file that KERBIT_SYNC_LOG names, one line each:

     fsync file|folder PATH
     rename FROM TO

   PATH, FROM and TO are absolute (descriptors are named through /proc/self/fd). Each call is
   passed on to the C library unchanged and recorded once it has returned. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define RECORDER_API __attribute__((visibility("default")))

static void record(const char* line) {
    const char* log = getenv("KERBIT_SYNC_LOG");
    if (!log || !*log)
        return;
    int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ssize_t ignored = write(fd, line, strlen(line));
    (void)ignored;
    close(fd);
}

static void nameOfDescriptor(int fd, char* name, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, name, size - 1);
    name[length > 0 ? length : 0] = '\0';
}

/* An absolute path for NAME relative to the folder descriptor (or the working folder). */
static void pathAt(int folder, const char* name, char* path, size_t size) {
    if (name[0] == '/') {
        snprintf(path, size, "%s", name);
        return;
    }
    char base[PATH_MAX];
    if (folder == AT_FDCWD) {
        if (!getcwd(base, sizeof base))
            base[0] = '\0';
    } else {
        nameOfDescriptor(folder, base, sizeof base);
    }
    snprintf(path, size, "%s/%s", base, name);
}

static void recordSync(int fd, int result) {
    if (result != 0)
        return;
    char name[PATH_MAX];
    char line[PATH_MAX + 32];
    struct stat status;
    const int folder = fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    nameOfDescriptor(fd, name, sizeof name);
    snprintf(line, sizeof line, "fsync %s %s\n", folder ? "folder" : "file", name);
    record(line);
}

static void recordRename(int fromFolder, const char* from, int toFolder, const char* to,
                         int result) {
    if (result != 0)
        return;
    char fromPath[PATH_MAX];
    char toPath[PATH_MAX];
    char line[2 * PATH_MAX + 16];
    pathAt(fromFolder, from, fromPath, sizeof fromPath);
    pathAt(toFolder, to, toPath, sizeof toPath);
    snprintf(line, sizeof line, "rename %s %s\n", fromPath, toPath);
    record(line);
}

#define REAL(name, type) ((type)dlsym(RTLD_NEXT, name))

RECORDER_API int fsync(int fd) {
    int result = REAL("fsync", int (*)(int))(fd);
    recordSync(fd, result);
    return result;
}

RECORDER_API int fdatasync(int fd) {
    int result = REAL("fdatasync", int (*)(int))(fd);
    recordSync(fd, result);
    return result;
}

RECORDER_API int rename(const char* from, const char* to) {
    int result = REAL("rename", int (*)(const char*, const char*))(from, to);
    recordRename(AT_FDCWD, from, AT_FDCWD, to, result);
    return result;
}

RECORDER_API int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    int result = REAL("renameat", int (*)(int, const char*, int, const char*))(fromFolder, from,
                                                                               toFolder, to);
    recordRename(fromFolder, from, toFolder, to, result);
    return result;
}

RECORDER_API int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                           unsigned flags) {
    int result = REAL("renameat2", int (*)(int, const char*, int, const char*, unsigned))(
        fromFolder, from, toFolder, to, flags);
    recordRename(fromFolder, from, toFolder, to, result);
    return result;
}
