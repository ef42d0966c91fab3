/*
 * Turns the analog trace files of a lot into one threshold study. The file names are grouped by
 * task number, then each task is studied on its own: its lines are parsed, reduced to the largest
 * current per board node and cell, and added to the study under the class of the cell's defect.
 * Tasks run in parallel, each writing to its own partial study, and the parts are merged in task
 * order at the end. A flat cell index, built once and shared by the threads, gives a cell its
 * position in the per-node arrays.
 */
#include "LotCurrents.h"

#include "Catalogue.h"
#include "ParallelWork.h"
#include "ReportError.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <memory>
#include <string_view>
#include <sys/stat.h>

namespace {

// Every cell of the catalogue in one flat index.
struct CellIndex {
    std::vector<int> first; // per circuit
    int total = 0;
    CellIndex() {
        // first[circuit] is the sum of the cell counts before that circuit. With counts of 10, 12
        // and 8, first is 0, 10, 22 and total is 30, so cell 3 of circuit 1 has index 13.
        for (int circuit = 0; circuit < circuitCount(); ++circuit) {
            first.push_back(total);
            total += circuitTable[circuit].cellCount;
        }
    }
};

const CellIndex& cellIndex() {
    // The first call may come from several threads at once; a function-local static is built
    // exactly once even then.
    static const CellIndex index;
    return index;
}

// "task-3.1234.56.txt": 3; -1 for other names.
long traceTask(const std::string& name) {
    if (!name.starts_with("task-") || !name.ends_with(".txt"))
        return -1;
    const std::size_t dot = name.find('.', 5);
    // The digits end at the first dot, so the attempt does not matter: both "task-3.1234.56.txt"
    // and "task-3.txt" give 3.
    const std::string digits = name.substr(5, dot - 5);
    // At most nine digits keep std::stol within range even where long has 32 bits, so it cannot
    // throw below.
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stol(digits);
}

// Reads one trace line's node, circuit, cell and current; false when it is not one. Taken
// apart by hand: sscanf's format parsing was most of the merge's time on traced lots.
bool parseTraceLine(std::string_view line, int& node, int& circuit, int& cell, double& current) {
    // "node N block 0xBB column C row R circuit K cell L input 0xII answer 0xAA current A volts"
    static constexpr std::string_view keys[] = {"node", "block", "column", "row",    "circuit",
                                                "cell", "input", "answer", "current"};
    std::string_view values[std::size(keys)];
    for (std::size_t k = 0; k < std::size(keys); ++k) {
        // The keys must come in this order with one blank after each. The size test comes first,
        // so that the index after the key stays inside the line.
        if (!line.starts_with(keys[k]) || line.size() <= keys[k].size() ||
            line[keys[k].size()] != ' ')
            return false;
        line.remove_prefix(keys[k].size() + 1);
        const std::size_t blank = line.find(' ');
        // An empty value (two blanks in a row) is refused, and so is a line that ends before the
        // blank after the value.
        if (blank == 0 || blank == std::string_view::npos)
            return false;
        values[k] = line.substr(0, blank);
        line.remove_prefix(blank + 1);
    }
    if (!line.starts_with("volts"))
        return false;
    // The number must fill the whole text: "12" is taken, "12x" and "+12" are not.
    auto integer = [](std::string_view text, int& value) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size();
    };
    const auto [end, error] =
        std::from_chars(values[8].data(), values[8].data() + values[8].size(), current);
    // Only node (0), circuit (4), cell (5) and current (8) are converted; the other values just
    // have to be present.
    if (error != std::errc() || end != values[8].data() + values[8].size() ||
        !integer(values[0], node) || !integer(values[4], circuit) || !integer(values[5], cell))
        return false;
    // The circuit is checked before it indexes circuitTable. from_chars also accepts "inf" and
    // "nan", so the current is tested as well: an infinite one could be confused with the
    // -HUGE_VAL that marks a cell without a reading.
    return node >= 0 && node < 256 && isValidCircuit(circuit) && cell >= 0 &&
           cell < circuitTable[circuit].cellCount && std::isfinite(current);
}

// The largest current of every (node, cell) of one task's traces.
void readTrace(const std::string& path, std::map<int, std::vector<double>>& largest,
               ThresholdStudy& study) {
    // lstat looks at the name itself, so a link is refused instead of followed.
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        throw ReportError("'" + path + "' is not a regular file (a link or a folder)");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "re"),
                                                         std::fclose);
    if (!file)
        throw ReportError("cannot read '" + path + "': " + std::strerror(errno));
    // getline allocates this buffer and grows it as needed; it is reused for each line and has to
    // be freed on the throwing path too.
    char* line = nullptr;
    std::size_t capacity = 0;
    long number = 0;
    ssize_t length;
    while ((length = getline(&line, &capacity, file.get())) > 0) {
        ++number;
        if (line[length - 1] != '\n')
            break; // the last line of a task killed mid-write
        int node, circuit, cell;
        double current;
        if (!parseTraceLine(std::string_view(line, std::size_t(length - 1)), node, circuit, cell,
                            current)) {
            std::free(line);
            throw ReportError(path + ":" + std::to_string(number) +
                              ": not a line of an analog "
                              "trace (kerbitsim --trace-analog)");
        }
        std::vector<double>& cells = largest[node];
        // The first line of a node creates its array. -HUGE_VAL means "no reading", which 0 could
        // not, as a current of 0 A is a possible reading.
        if (cells.empty())
            cells.assign(std::size_t(cellIndex().total), -HUGE_VAL);
        double& value = cells[std::size_t(cellIndex().first[circuit] + cell)];
        value = std::max(value, current);
        ++study.traceLines;
    }
    // getline returns -1 both at the end of the file and on a read error; only ferror tells them
    // apart.
    const bool failed = std::ferror(file.get());
    std::free(line);
    if (failed)
        throw ReportError("cannot read '" + path + "': " + std::strerror(errno));
    ++study.traceFiles;
}

// One task's traces: the largest current of each cell of each of its chips.
void studyTask(const Lot& lot, const LotTask& task, const std::vector<std::string>& files,
               ThresholdStudy& study) {
    // Shared by the files of the task, so a cell answered in two attempts counts once: 1e-9 A in
    // one and 3e-8 A in the other add a single 3e-8.
    std::map<int, std::vector<double>> largest; // per node
    for (const std::string& path : files)
        readTrace(path, largest, study);
    // A chip whose node is -1 is never matched, as parseTraceLine accepts only nodes 0 to 255.
    std::map<int, const LotChip*> chipAt;
    for (const LotChip& chip : task.chips)
        chipAt[chip.node] = &chip;
    for (const auto& [node, cells] : largest) {
        if (!chipAt.count(node))
            throw ReportError("the analog trace of '" + lot.path + "/" + task.name +
                              "' has lines of node " + std::to_string(node) +
                              ", where no chip of its chips file sits");
        ++study.chips;
        for (int circuit = 0; circuit < circuitCount(); ++circuit)
            for (int cell = 0; cell < circuitTable[circuit].cellCount; ++cell) {
                const double value = cells[std::size_t(cellIndex().first[circuit] + cell)];
                if (value != -HUGE_VAL)
                    study.add(currentClassOf(circuitTable[circuit].cells[cell].defectClass), value);
            }
    }
}

} // namespace

std::optional<ThresholdStudy> readLotCurrents(const Lot& lot) {
    const std::string folder = lot.path + "/analog";
    struct stat status {};
    // A lot without this folder was simply not traced, which is no error; a link in its place
    // counts as no folder.
    if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    std::map<long, std::vector<std::string>> traces; // per task number, its files by name
    if (DIR* listing = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(listing))
            if (long task = traceTask(entry->d_name); task >= 0)
                traces[task].push_back(folder + "/" + entry->d_name);
        closedir(listing);
    } else {
        throw ReportError("cannot list '" + folder + "': " + std::strerror(errno));
    }
    if (traces.empty())
        return std::nullopt;

    // Tasks are read side by side, each into a study of its own, added up in task order.
    std::vector<const LotTask*> traced;
    // readLot lets in only names of "task-" and digits, so the number can be read from position 5.
    // Traces whose task is not in the lot, or has no chips, are left unread.
    for (const LotTask& task : lot.tasks)
        if (traces.count(std::stol(task.name.substr(5))) && !task.chips.empty())
            traced.push_back(&task);
    // Sized before the threads start: each index writes only its own part, so no lock is needed.
    std::vector<ThresholdStudy> parts(traced.size());
    forEachIndex(traced.size(), 0, [&](std::size_t k, unsigned) {
        std::vector<std::string>& files = traces.at(std::stol(traced[k]->name.substr(5)));
        // readdir gives no fixed order. The maxima do not depend on it, but which of several bad
        // files is reported first does.
        std::sort(files.begin(), files.end());
        studyTask(lot, *traced[k], files, parts[k]);
    });
    ThresholdStudy study;
    for (const ThresholdStudy& part : parts)
        study.merge(part);
    return study;
}
