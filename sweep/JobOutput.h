// Reading a job's console text as it arrives: when it has chosen its board, how many cells it
// has run, and whether its board failed.
#pragma once

#include <string>
#include <vector>

enum class JobEvent {
    boardChosen, // "Reading test patterns": the tool holds its board, the next job may start
    vectorsRead, // "N vector(s) read"
    cellDone,    // a runTest line completed
    boardFailed, // the exchange with the board failed mid-run
    noBoard,     // the tool found no free board
};

struct JobLineEvent {
    JobEvent event;
    int value = 0; // the vector count for vectorsRead
};

// Splits arriving text into lines and reports what each says.
class JobOutputReader {
  public:
    // Feeds a piece of output; returns the events of the lines it completed. The text before
    // the first newline of "Reading test patterns ... " counts as soon as it arrives.
    std::vector<JobLineEvent> feed(const std::string& text);
    // The rest at the end of the output, as if a newline followed it.
    std::vector<JobLineEvent> finish();

  private:
    void classify(const std::string& line, std::vector<JobLineEvent>& events);
    std::string pending;
    bool chosen = false;
};
