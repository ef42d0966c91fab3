/*
 * Turns console text that arrives in arbitrary pieces into events. feed() joins each piece to the
 * unfinished rest of the last one, classifies the lines now complete and keeps what follows the
 * last newline; finish() classifies that rest once the output has ended. A flag shared by both
 * keeps the choice of a board from being reported twice.
 */
#include "JobOutput.h"

#include <cstdlib>

namespace {

const char boardChosenText[] = "Reading test patterns";
const char boardFailedText[] = "runTest::kerbitGetOutput failed";
const char noBoardText[] = "Kerbit device not found";
const char cellHeading[] = "runTest:: circuit=";
const char vectorsReadText[] = " vector(s) read";

} // namespace

void JobOutputReader::classify(const std::string& line, std::vector<JobLineEvent>& events) {
    if (!chosen && line.find(boardChosenText) != std::string::npos) {
        chosen = true;
        events.push_back({JobEvent::boardChosen});
    }
    // Tested first because the failure text can land on the end of a cell's line; such a cell must
    // not count as done.
    if (line.find(boardFailedText) != std::string::npos) {
        events.push_back({JobEvent::boardFailed});
    } else if (line.rfind(cellHeading, 0) == 0) {
        events.push_back({JobEvent::cellDone});
    }
    if (line.rfind(noBoardText, 0) == 0) {
        events.push_back({JobEvent::noBoard});
    }
    const std::size_t read = line.find(vectorsReadText);
    // The text must end the line and have something before it: in "64 vector(s) read" it starts at
    // 2, and 2 + 15 is the line's length.
    if (read != std::string::npos && read > 0 && line.size() == read + sizeof vectorsReadText - 1) {
        events.push_back({JobEvent::vectorsRead, std::atoi(line.c_str())});
    }
}

std::vector<JobLineEvent> JobOutputReader::feed(const std::string& text) {
    std::vector<JobLineEvent> events;
    pending += text;
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = pending.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        classify(line, events);
    }
    pending.erase(0, start);
    // The tool prints "Reading test patterns ... " and ends the line only once the file is read.
    if (!chosen && pending.find(boardChosenText) != std::string::npos) {
        // Set here so that the same line gives no second event when its newline arrives.
        chosen = true;
        events.push_back({JobEvent::boardChosen});
    }
    return events;
}

std::vector<JobLineEvent> JobOutputReader::finish() {
    std::vector<JobLineEvent> events;
    if (!pending.empty()) {
        classify(pending, events);
        pending.clear();
    }
    return events;
}
