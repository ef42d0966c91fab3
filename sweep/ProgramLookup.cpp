/*
 * Finds a companion program by trying two places relative to the running executable, which Linux
 * names in /proc/self/exe; the current directory matters only when that link cannot be read.
 */
#include "ProgramLookup.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

std::string ownFolder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return ".";
    }
    // readlink writes no terminating null, so the length has to come from n.
    const std::string self(path, std::size_t(n));
    return self.substr(0, self.rfind('/'));
}

bool isExecutableFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

std::string findProgram(const std::string& name, const std::string& buildFolder) {
    const std::string folder = ownFolder();
    for (const std::string& candidate :
         {folder + "/" + name, folder + "/../" + buildFolder + "/" + name}) {
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return "";
}
