/*
 * Reads a vector file with a size limit and counts its vectors by running the tool's own reader
 * over the text.
 */
#include "VectorFile.h"

#include "CampaignFolder.h"
#include "Catalogue.h"
#include "TstError.h"
#include "TstReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool readVectorFile(const std::string& path, std::string& text, std::string& error) {
    // O_NONBLOCK keeps the open from waiting for a FIFO's writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool read = readWholeFd(fd, vectorFileLimit, text, error, path);
    close(fd);
    return read;
}

std::optional<int> vectorCount(std::string_view text, int circuit, std::string& error) {
    // Not range-checked: the caller must pass a valid circuit number.
    const Circuit& chosen = circuitTable[circuit];
    PatternSet set = primedPatternSet(chosen.inputCount, chosen.outputCount);
    try {
        readTstText(set, text, true);
    } catch (const TstError& thrown) {
        error = thrown.text;
        // Newlines at both ends go, as callers put the message inside a sentence.
        while (!error.empty() && (error.front() == '\n' || error.back() == '\n')) {
            error.erase(error.front() == '\n' ? 0 : error.size() - 1, 1);
        }
        return std::nullopt;
    }
    return set.vectorCount;
}
