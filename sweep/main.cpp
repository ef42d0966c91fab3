// kerbitsweep: runs a characterisation campaign, every chosen circuit by each method, through
// kerbittest on every board at once, with progress, a journal and resume.
#include "CampaignFolder.h"
#include "FolderLock.h"
#include "Journal.h"
#include "Plan.h"
#include "ProgramLookup.h"
#include "Progress.h"
#include "Reports.h"
#include "Sweep.h"
#include "SweepOptions.h"
#include "ToolCatalogue.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#ifndef KERBIT_VERSION
#define KERBIT_VERSION "unknown"
#endif

namespace {

constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

struct Failure {
    int status;
};

// A Ctrl-C or SIGTERM that came while the campaign was being set up (they wait blocked).
int pendingStop() {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGINT) ? SIGINT : sigismember(&pending, SIGTERM) ? SIGTERM : 0;
}

[[noreturn]] void fail(const std::string& message, int status = exitFailure) {
    // A listing cut short by Ctrl-C is no failure of its own.
    if (const int signal = pendingStop()) {
        std::fprintf(stderr, "kerbitsweep: interrupted before any job started\n");
        throw Failure{128 + signal};
    }
    std::fprintf(stderr, "kerbitsweep: %s\n", message.c_str());
    throw Failure{status};
}

std::string shellQuoted(const std::string& word) {
    if (!word.empty() &&
        word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                               "0123456789-_./=,:+@%") == std::string::npos) {
        return word;
    }
    std::string quoted = "'";
    for (char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string commandLine(int argc, char** argv) {
    std::string text = "kerbitsweep";
    for (int i = 1; i < argc; ++i) {
        text += " " + shellQuoted(argv[i]);
    }
    return text;
}

// The program a --kerbittest or --kerbitreport option names, else the one found beside
// kerbitsweep (or in the build tree's `buildFolder`); empty when there is none.
std::string locate(const std::string& name, const std::string& given,
                   const std::string& buildFolder) {
    if (given.empty()) {
        return findProgram(name, buildFolder);
    }
    if (!isExecutableFile(given)) {
        fail("--" + name + ": " + given + " is not an executable file");
    }
    return absolutePath(given);
}

// A private scratch folder for the tool's AG model, removed with the object.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kerbitsweep.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            fail("cannot make a scratch folder in " + pattern.substr(0, pattern.rfind('/')));
        }
        path = pattern;
    }
    ~ScratchFolder() { rmdir(path.c_str()); }
};

struct Campaign {
    std::vector<CircuitInfo> circuits;
    std::vector<int> inputs; // per circuit, for --exhaustive
    std::vector<int> defectCells;
    int boards = 0;
};

// Everything the tool can tell before a job starts: refusals leave nothing behind.
Campaign askTool(SweepOptions& options, const std::string& kerbittest) {
    ScratchFolder scratch;
    const ToolCatalogue tool(kerbittest, scratch.path);
    std::string error;
    Campaign campaign;
    const std::optional<std::vector<CircuitInfo>> all = tool.circuits(error);
    if (!all) {
        fail(error);
    }
    if (options.circuits.empty()) {
        for (const CircuitInfo& circuit : *all) {
            options.circuits.push_back(circuit.number);
        }
    }
    for (int number : options.circuits) {
        const auto known = std::find_if(all->begin(), all->end(),
                                        [&](const CircuitInfo& c) { return c.number == number; });
        if (known == all->end()) {
            fail("unknown circuit " + std::to_string(number) + " (circuits are " +
                     std::to_string(all->front().number) + " to " +
                     std::to_string(all->back().number) + ", as kerbittest -list shows)",
                 exitUsage);
        }
        campaign.circuits.push_back(*known);
    }
    const std::optional<int> boards = tool.boardCount(error);
    if (!boards) {
        fail(error);
    }
    if (*boards == 0) {
        fail("no Kerbit board found (kerbittest -devlist lists none)");
    }
    campaign.boards = *boards;
    for (const CircuitInfo& circuit : campaign.circuits) {
        const std::optional<std::vector<int>> cells =
            tool.defects(circuit.number, options.selection == Selection::saf, error);
        if (!cells) {
            fail(error);
        }
        campaign.defectCells.push_back(int(cells->size()));
        if (options.exhaustive) {
            const std::optional<int> inputs = tool.inputCount(circuit.number, error);
            if (!inputs) {
                fail(error);
            }
            campaign.inputs.push_back(*inputs);
        }
    }
    return campaign;
}

std::string methodList(const std::vector<Method>& methods) {
    std::string text;
    for (Method method : methods) {
        text += (text.empty() ? "" : ",") + methodName(method);
    }
    return text;
}

// Makes or checks the folder's campaign; returns the vector file of each circuit.
std::vector<std::string> prepareFolder(const SweepOptions& options, const Campaign& campaign,
                                       const CampaignFolder& folder,
                                       const std::string& vectorText) {
    const CampaignSettings settings{circuitRanges(options.circuits), methodList(options.methods),
                                    selectionName(options.selection),
                                    options.exhaustive ? "exhaustive" : "file"};
    std::string error, text;
    const bool resuming = inspectFolder(folder.path()) == FolderState::campaign;
    if (resuming && !options.restart) {
        if (!readWholeFile(folder.settingsPath(), text, error)) {
            fail(error);
        }
        const CampaignSettings stored = *parseSettings(text);
        std::string storedVectors;
        const bool vectorTextChanged =
            !options.exhaustive && stored.vectors == "file" &&
            (!readWholeFile(folder.vectorCopyPath(), storedVectors, error) ||
             storedVectors != vectorText);
        const std::vector<std::string> changes =
            settingsChanges(stored, settings, vectorTextChanged);
        if (!changes.empty()) {
            std::string joined;
            for (const std::string& change : changes) {
                joined += (joined.empty() ? "" : "; ") + change;
            }
            fail(folder.path() + " holds a campaign started otherwise: " + joined +
                 ". Give the same options to resume it, or --restart to start it over");
        }
    } else {
        if (resuming && !folder.clear(error)) {
            fail(error);
        }
        if (!options.exhaustive &&
            !writeFileAtomically(folder.vectorCopyPath(), vectorText, error)) {
            fail(error);
        }
        if (!folder.start(settings, error)) {
            fail(error);
        }
    }
    std::vector<std::string> vectorFiles;
    for (std::size_t i = 0; i < campaign.circuits.size(); ++i) {
        if (!options.exhaustive) {
            vectorFiles.push_back(folder.vectorCopyPath());
            continue;
        }
        const std::string path = folder.exhaustivePath(campaign.circuits[i].number);
        const std::string wanted = exhaustiveVectors(campaign.inputs[i]);
        std::string present;
        if (!readWholeFile(path, present, error) || present != wanted) {
            const std::string vectors = folder.path() + "/vectors";
            mkdir(vectors.c_str(), 0777);
            if (!writeFileAtomically(path, wanted, error)) {
                fail(error);
            }
        }
        vectorFiles.push_back(path);
    }
    return vectorFiles;
}

int runMain(int argc, char** argv) {
    std::string error;
    std::optional<SweepOptions> parsed =
        parseSweepOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!parsed) {
        std::fprintf(stderr, "kerbitsweep: %s\nTry 'kerbitsweep --help'.\n", error.c_str());
        return exitUsage;
    }
    SweepOptions& options = *parsed;
    if (options.help) {
        std::fputs(sweepUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("kerbitsweep %s\n", KERBIT_VERSION);
        return 0;
    }

    std::string vectorText;
    if (!options.exhaustive && !readWholeFile(options.vectorFile, vectorText, error)) {
        fail(error);
    }
    const CampaignFolder folder(absolutePath(options.outputFolder));
    const FolderState state = inspectFolder(folder.path());
    if (state == FolderState::foreign || state == FolderState::notAFolder) {
        fail(folder.path() + " is neither a campaign folder nor empty");
    }
    const std::string kerbittest = locate("kerbittest", options.kerbittestPath, "tool");
    if (kerbittest.empty()) {
        fail("kerbittest not found beside kerbitsweep (" + ownFolder() +
             "); name it with --kerbittest PATH");
    }
    const std::string kerbitreport = locate("kerbitreport", options.kerbitreportPath, "report");
    const Campaign campaign = askTool(options, kerbittest);
    if (pendingStop()) {
        fail("");
    }

    if (!folder.create(error)) {
        fail(error);
    }
    FolderLock lock;
    if (!lock.take(folder.path(), error)) {
        fail(error);
    }
    // Looked at again under the lock: another sweep may have started on it meanwhile.
    if (inspectFolder(folder.path()) == FolderState::foreign) {
        fail(folder.path() + " is neither a campaign folder nor empty");
    }
    const std::vector<std::string> vectorFiles =
        prepareFolder(options, campaign, folder, vectorText);

    std::vector<PlannedCircuit> planned;
    for (std::size_t i = 0; i < campaign.circuits.size(); ++i) {
        std::string text;
        readWholeFile(vectorFiles[i], text, error);
        planned.push_back({campaign.circuits[i], campaign.defectCells[i], declaredVectorCount(text),
                           vectorFiles[i]});
    }
    const std::vector<Job> jobs = planJobs(planned, options.methods, options.selection);

    const Journal journal(folder.journalPath());
    const std::map<std::string, JournalEntry> journalled = journal.read();
    std::set<std::string> done;
    for (const auto& [name, entry] : journalled) {
        if (access(folder.resultPath(name).c_str(), F_OK) == 0) {
            done.insert(name);
        }
    }
    if (!folder.tidy(done, error)) {
        fail(error);
    }

    SweepRun run;
    run.kerbittest = kerbittest;
    run.boards = campaign.boards;
    run.stallSeconds = options.stallSeconds;
    run.parallel = options.parallel > 0 ? options.parallel : campaign.boards;
    run.jobsTotal = int(jobs.size());
    for (const Job& job : jobs) {
        run.cellsTotal += job.cells;
        if (done.count(job.name)) {
            ++run.jobsDoneBefore;
            run.cellsDoneBefore += job.cells;
            // What earlier runs measured estimates the time left from the start.
            run.chunksMeasuredBefore += job.chunks();
            run.secondsMeasuredBefore += journalled.at(job.name).seconds;
        } else {
            run.jobs.push_back(job);
        }
    }

    // Longest jobs first: the short ones then fill the boards at the end, instead of one long
    // job running on alone while the other boards stand idle.
    std::stable_sort(run.jobs.begin(), run.jobs.end(),
                     [](const Job& a, const Job& b) { return a.chunks() > b.chunks(); });

    const ProgressPrinter::Mode mode = options.quiet           ? ProgressPrinter::Mode::quiet
                                       : isatty(STDERR_FILENO) ? ProgressPrinter::Mode::terminal
                                                               : ProgressPrinter::Mode::plain;
    ProgressPrinter printer(mode);
    if (run.jobsDoneBefore > 0) {
        printer.message("kerbitsweep: resuming " + folder.path() + ": " +
                            std::to_string(run.jobsDoneBefore) + " of " +
                            std::to_string(run.jobsTotal) + " jobs are done",
                        false);
    }
    const SweepOutcome outcome = runSweep(run, folder, journal, printer);
    const int jobsDone = run.jobsDoneBefore + outcome.jobsDone;
    const std::string progress =
        std::to_string(jobsDone) + " of " + std::to_string(run.jobsTotal) + " jobs are done";
    const std::string resume = "; to resume, run: " + commandLine(argc, argv);
    if (outcome.signal != 0) {
        std::fprintf(stderr, "kerbitsweep: interrupted; %s%s\n", progress.c_str(), resume.c_str());
        return 128 + outcome.signal;
    }
    if (outcome.fatal) {
        std::fprintf(stderr, "kerbitsweep: stopped; %s%s\n", progress.c_str(), resume.c_str());
        return exitFailure;
    }
    if (outcome.boardsLeft == 0 && jobsDone + outcome.jobsFailed < run.jobsTotal) {
        std::fprintf(stderr, "kerbitsweep: no board is left; %s%s\n", progress.c_str(),
                     resume.c_str());
        return exitFailure;
    }

    bool reported = true;
    if (options.reports) {
        std::vector<std::string> messages;
        reported = writeReports(jobs, options.methods, folder.path(), kerbitreport, messages);
        if (const int signal = pendingStop()) {
            // Ctrl-C reached kerbitreport too; the next run writes the reports again.
            std::fprintf(stderr, "kerbitsweep: interrupted while writing the reports; %s%s\n",
                         progress.c_str(), resume.c_str());
            return 128 + signal;
        }
        for (const std::string& message : messages) {
            std::fprintf(stderr, "kerbitsweep: %s\n", message.c_str());
        }
        if (kerbitreport.empty() && !options.quiet) {
            std::fprintf(stderr, "kerbitsweep: kerbitreport not found beside kerbitsweep; "
                                 "index.html lists the coverage without reports\n");
        }
    }
    if (outcome.jobsFailed > 0) {
        std::fprintf(stderr, "kerbitsweep: %d job(s) failed; %s%s\n", outcome.jobsFailed,
                     progress.c_str(), resume.c_str());
        return exitFailure;
    }
    if (!options.quiet) {
        std::fprintf(stderr, "kerbitsweep: all %d jobs are done; results in %s\n", run.jobsTotal,
                     folder.path().c_str());
    }
    return reported ? 0 : exitFailure;
}

} // namespace

int main(int argc, char** argv) {
    // Before any child starts: the sweep waits for these signals itself.
    blockSweepSignals();
    try {
        return runMain(argc, argv);
    } catch (const Failure& failure) {
        return failure.status;
    }
}
