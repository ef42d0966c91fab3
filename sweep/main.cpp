// kerbitsweep: runs a characterisation campaign on every board at once, each board's chip
// through the whole plan (or, with --pool, one campaign over boards known to be alike), with a
// worker per board, progress, a journal and resume. This file only wires the parts together.
#include "AtomicWrite.h"
#include "BoardSearch.h"
#include "BoardWorkers.h"
#include "CampaignFolder.h"
#include "CampaignRun.h"
#include "CampaignSettings.h"
#include "Catalogue.h"
#include "Chips.h"
#include "ConsoleLog.h"
#include "FileReplace.h"
#include "FolderLock.h"
#include "Journal.h"
#include "PercentEncoding.h"
#include "Plan.h"
#include "ProgramLookup.h"
#include "ProgramMain.h"
#include "Progress.h"
#include "Reports.h"
#include "ResultKeeper.h"
#include "Rules.h"
#include "Scheduler.h"
#include "SweepOptions.h"
#include "VectorFile.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef KERBIT_VERSION
#define KERBIT_VERSION "unknown"
#endif

namespace {

constexpr int boardLimit = 256; // the library's nodes on Linux
// Bounds the campaign, plan and chips files. The journal is read with vectorFileLimit instead.
constexpr std::size_t smallFileLimit = std::size_t(16) << 20;

// Thrown by fail once the message is printed, and turned into the exit status in main. Leaving by
// exception rather than exit() runs the destructors of what runMain holds.
struct Failure {
    int status;
};

// A Ctrl-C or SIGTERM that came while the campaign was being set up (they wait blocked).
int pendingStop() {
    // This only looks. The signal stays pending, so repeated calls agree and signalFd can still
    // deliver it later. SIGINT wins when both are waiting.
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGINT) ? SIGINT : sigismember(&pending, SIGTERM) ? SIGTERM : 0;
}

bool stopRequested() {
    return pendingStop() != 0;
}

// A waiting stop takes precedence: the given message is dropped and the status becomes 128 plus
// the signal, 130 for SIGINT and 143 for SIGTERM. An error that a stop brought about is thus
// reported as the interruption it was.
[[noreturn]] void fail(const std::string& message, int status = exitFailure) {
    if (const int signal = pendingStop()) {
        std::fprintf(stderr, "kerbitsweep: interrupted before any job started\n");
        throw Failure{128 + signal};
    }
    std::fprintf(stderr, "kerbitsweep: %s\n", message.c_str());
    throw Failure{status};
}

// The empty text is never printed: the signal stays pending, so fail finds it too and prints its
// own line.
void stopIfAsked() {
    if (pendingStop()) {
        fail("");
    }
}

// Makes a word that a shell reads back unchanged. Words of plain characters stay bare, others go
// between single quotes, and an empty word becomes '' so that it does not vanish.
std::string shellQuoted(const std::string& word) {
    if (!word.empty() &&
        word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                               "0123456789-_./=,:+@%") == std::string::npos) {
        return word;
    }
    std::string quoted = "'";
    for (char c : word) {
        // Nothing can be escaped inside single quotes, so each quote closes the text, adds \' and
        // opens it again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Used for the resume hint, which repeats the user's own arguments.
std::string commandLine(int argc, char** argv) {
    std::string text = "kerbitsweep";
    for (int i = 1; i < argc; ++i) {
        text += " " + shellQuoted(argv[i]);
    }
    return text;
}

std::string methodList(const std::vector<Method>& methods) {
    std::string text;
    for (Method method : methods) {
        text += (text.empty() ? "" : ",") + methodName(method);
    }
    return text;
}

std::string joined(const std::vector<std::string>& words, const std::string& between) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : between) + word;
    }
    return text;
}

// The chips the user names with --chips FILE; none without it.
std::vector<ChipLabel> readChipLabels(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    std::string text, error;
    // An unreadable labels file exits with the general failure status, while bad lines inside it
    // count as bad usage.
    if (!readVectorFile(path, text, error)) {
        fail("--chips: " + error);
    }
    const std::optional<std::vector<ChipLabel>> labels = parseChipLabels(text, error);
    if (!labels) {
        fail("--chips: " + path + ": " + error, exitUsage);
    }
    return *labels;
}

// Matches the boards against an empty list of known chips, so the names shown come from the labels
// and the boards alone. No campaign folder is opened.
int listChips(const SweepOptions& options) {
    const std::vector<ChipLabel> labels = readChipLabels(options.chipsFile);
    std::vector<HeldBoard> boards = openEveryBoard(boardLimit, stopRequested);
    stopIfAsked();
    if (boards.empty()) {
        fail("no Kerbit board found");
    }
    std::vector<PresentBoard> present;
    for (const HeldBoard& board : boards) {
        present.push_back(board.present);
    }
    const ChipMatch match = matchChips({}, present, labels, false, false);
    if (!match.error.empty()) {
        fail(match.error, exitUsage);
    }
    for (std::size_t b = 0; b < boards.size(); ++b) {
        const Chip& chip = match.chips[std::size_t(match.chipOfBoard[b])];
        // The name comes first here, the reverse of the "PATH NAME" lines that --chips reads.
        std::printf("%s %s%s%s\n", chip.name.c_str(), percentEncoded(chip.path).c_str(),
                    chip.identity.empty() ? "" : " ", chip.identity.c_str());
    }
    closeBoards(boards);
    // The flush is checked because printf only buffers: a full disk or a closed pipe shows here
    // and becomes the exit status.
    return std::fflush(stdout) == 0 ? 0 : exitFailure;
}

// The circuits the campaign runs, all of the catalogue when none were named.
std::vector<int> chosenCircuits(const SweepOptions& options) {
    std::vector<int> circuits = options.circuits;
    if (circuits.empty()) {
        for (int c = 0; c < circuitCount(); ++c) {
            circuits.push_back(c);
        }
    }
    // This must come before anything indexes circuitTable, which is done without a range check.
    // Numbers beyond the catalogue do get past parseCircuitList.
    for (int number : circuits) {
        if (!isValidCircuit(number)) {
            fail("unknown circuit " + std::to_string(number) + " (circuits are 0 to " +
                     std::to_string(circuitCount() - 1) + ")",
                 exitUsage);
        }
    }
    return circuits;
}

// The vector text each circuit runs: the user's file, or the circuit's exhaustive set.
struct VectorSets {
    // Stays empty with --exhaustive.
    std::string fileText; // --vectors FILE
    std::map<int, std::string> ofCircuit;
    // Vectors per circuit, from which the jobs are planned.
    std::map<int, int> counts;
};

// With a file, every circuit gets the same text, yet each is counted on its own, because the
// reader works with that circuit's numbers of inputs and outputs. One circuit that cannot read the
// text refuses the whole campaign.
VectorSets vectorSets(const SweepOptions& options, const std::vector<int>& circuits) {
    VectorSets sets;
    std::string error;
    if (!options.exhaustive && !readVectorFile(options.vectorFile, sets.fileText, error)) {
        fail(error);
    }
    for (int circuit : circuits) {
        const std::string text = options.exhaustive
                                     ? exhaustiveVectors(circuitTable[circuit].inputCount)
                                     : sets.fileText;
        const std::optional<int> count = vectorCount(text, circuit, error);
        if (!count) {
            fail(options.vectorFile + ": " + error + " (as kerbittest reads it for circuit " +
                 std::to_string(circuit) + ")");
        }
        sets.ofCircuit[circuit] = text;
        sets.counts[circuit] = *count;
        // Looked at once per circuit, so Ctrl-C need not wait until a large file has been read for
        // all of them.
        stopIfAsked();
    }
    return sets;
}

// Circuit 5 gives "c05-exhaustive.tst". The buffer holds the name for any int.
std::string exhaustiveName(int circuit) {
    char name[32];
    std::snprintf(name, sizeof name, "c%02d-exhaustive.tst", circuit);
    return name;
}

// The job files of pool mode, which lie in DIR itself.
std::vector<std::string> poolJobFiles(const std::vector<Job>& jobs) {
    std::vector<std::string> names;
    for (const Job& job : jobs) {
        names.push_back(job.name + ".tst");
        names.push_back(job.name + ".log");
    }
    return names;
}

std::vector<std::string> chipNames(const std::vector<Chip>& chips) {
    std::vector<std::string> names;
    for (const Chip& chip : chips) {
        names.push_back(chip.name);
    }
    return names;
}

// Called again whenever more names are known: first without chips, then with those stored in the
// folder, and last with the matched ones, each time before those chips' folders are used.
void refuseIfUnsafe(const CampaignFolder& folder, const std::vector<std::string>& chips,
                    const std::vector<std::string>& jobFiles) {
    if (const std::string problem = folder.unsafeEntry(chips, jobFiles); !problem.empty()) {
        fail(problem);
    }
}

// A default-constructed value means a new campaign: no chips, nothing done, and a journal to be
// written from byte 0.
struct Resumed {
    std::vector<Chip> chips;
    JournalEntries entries;
    // Bytes of the journal up to the end of its last whole line; what follows is cut off before
    // writing.
    std::size_t journalLength = 0;
    bool campaign = false;
};

// Reads and checks what the folder holds of an earlier run of this campaign; refuses a
// campaign started otherwise, and every file that cannot be read whole.
Resumed readCampaign(const CampaignFolder& folder, const SweepOptions& options,
                     const CampaignSettings& settings, const std::string& vectorText,
                     const std::vector<Job>& jobs) {
    // The settings are compared before the plan, so that a user who changed an option is told
    // which one rather than only that the jobs differ.
    Resumed resumed;
    resumed.campaign = true;
    std::string text, error;
    if (!folder.readFile("campaign", smallFileLimit, text, error)) {
        fail(error);
    }
    const std::optional<CampaignSettings> stored = parseSettings(text);
    if (!stored) {
        fail(folder.path() + " is neither a campaign folder nor empty");
    }
    std::string storedVectors;
    // The texts are compared only when both runs use a file; otherwise the settings themselves
    // differ. A stored copy that cannot be read counts as changed, because nothing shows that it
    // is the same.
    const bool vectorTextChanged =
        !options.exhaustive && stored->vectors == "file" &&
        (!folder.readFile("vectors.tst", vectorFileLimit, storedVectors, error) ||
         storedVectors != vectorText);
    const std::vector<std::string> changes = settingsChanges(*stored, settings, vectorTextChanged);
    if (!changes.empty()) {
        fail(folder.path() + " holds a campaign started otherwise: " + joined(changes, "; ") +
             ". Give the same options to resume it, or --restart to start it over");
    }
    if (!folder.readFile("plan", smallFileLimit, text, error)) {
        fail(error);
    }
    // Compared as whole text, so another order of the same jobs is refused as well.
    if (text != planText(jobs)) {
        fail(folder.shown("plan") + " lists other jobs than this campaign's; --restart starts it "
                                    "over");
    }
    if (!folder.readFile("chips", smallFileLimit, text, error)) {
        fail(error);
    }
    const std::optional<std::vector<Chip>> chips = parseChips(text, error);
    if (!chips) {
        fail(folder.shown("chips") + ": " + error);
    }
    resumed.chips = *chips;
    // The journal must be read whole: one taken as empty would lose every finished result.
    if (!folder.readFile("journal", vectorFileLimit, text, error)) {
        fail(error + "; the finished jobs cannot be known, so nothing was changed");
    }
    // The parser is told the mode because pool journals name the board of each result, while their
    // keys use an empty chip name.
    const std::optional<ParsedJournal> journal = parseJournal(text, options.pool, error);
    if (!journal) {
        fail(folder.shown("journal") + ": " + error + "; nothing was changed");
    }
    resumed.entries = journal->entries;
    resumed.journalLength = journal->wholeLength;
    return resumed;
}

// Writes the files that make a new campaign, the campaign file last.
void startCampaign(const CampaignFolder& folder, const SweepOptions& options,
                   const CampaignSettings& settings, const VectorSets& sets,
                   const std::vector<Job>& jobs, const std::vector<Chip>& chips) {
    std::string error;
    if (!options.exhaustive && !folder.writeFile("vectors.tst", sets.fileText, error)) {
        fail(error);
    }
    // The chain stops at the first write that fails, so the campaign file appears only when the
    // others are in place. readCampaign cannot do without it, which keeps a half-made start from
    // being resumed.
    if (!folder.writeFile("plan", planText(jobs), error) ||
        !folder.writeFile("chips", chipsText(chips), error) ||
        !folder.writeFile("journal", "", error) ||
        !folder.writeFile("campaign", settingsText(settings), error)) {
        fail(error);
    }
}

// The exhaustive files the jobs' console texts refer to, as the user may read them.
void writeExhaustiveFiles(const CampaignFolder& folder, const VectorSets& sets) {
    std::string error;
    const FolderFd vectors = folder.subfolder("vectors", error);
    if (!vectors.valid()) {
        fail(error);
    }
    // Runs on each exhaustive start, resumed ones included. Files that already hold the right text
    // are left alone; missing, unreadable or different ones are written anew.
    for (const auto& [circuit, text] : sets.ofCircuit) {
        std::string present, reason;
        if (readFileAt(vectors.get(), exhaustiveName(circuit), vectorFileLimit, present, reason,
                       "") &&
            present == text) {
            continue;
        }
        if (!writeFileAtomicallyAt(vectors.get(), exhaustiveName(circuit), text, &reason)) {
            fail(reason + " (in " + folder.shown("vectors") + ")");
        }
    }
}

// The results present in the chips' folders, as journal keys.
std::set<JournalKey> resultsPresent(const CampaignFolder& folder, const std::vector<Chip>& chips,
                                    const std::vector<Job>& jobs, bool pool) {
    std::set<JournalKey> present;
    // In pool mode the one chip name is empty and stands for DIR itself.
    for (const std::string& chip : pool ? std::vector<std::string>{""} : chipNames(chips)) {
        const FolderFd results = folder.existingSubfolder(chip.empty() ? "." : chip);
        for (const Job& job : jobs) {
            struct stat status {};
            // A chip without a folder yet simply has no results. Links are not followed, so the
            // entry itself is what counts.
            if (results.valid() && fstatat(results.get(), (job.name + ".tst").c_str(), &status,
                                           AT_SYMLINK_NOFOLLOW) == 0) {
                present.insert({chip, job.name});
            }
        }
    }
    return present;
}

// The order matters throughout. Options, vectors and boards are checked before the folder is
// opened, and the folder is inspected before and after taking its lock. Only then are a restart's
// clearing, new campaign files and the journal's cut allowed to change it. After that come the
// schedule, the workers and the reports, and the exit status is worked out from what the journal
// entries still lack.
int runMain(SweepOptions options, int argc, char** argv, int signalFd) {
    std::string error;
    if (options.listChips) {
        return listChips(options);
    }

    // Everything that can be refused is refused before the folder is touched.
    const std::vector<int> circuits = chosenCircuits(options);
    const VectorSets sets = vectorSets(options, circuits);
    const std::vector<ChipLabel> labels = readChipLabels(options.chipsFile);
    std::string kerbitreport;
    if (!options.kerbitreportPath.empty()) {
        if (!isExecutableFile(options.kerbitreportPath)) {
            fail("--kerbitreport: " + options.kerbitreportPath + " is not an executable file");
        }
        kerbitreport = absolutePath(options.kerbitreportPath);
    } else {
        // Finding no kerbitreport is not an error: the campaign runs, and a note follows at the
        // end.
        kerbitreport = findProgram("kerbitreport", "report");
    }
    std::vector<PlannedCircuit> planned;
    for (int circuit : circuits) {
        planned.push_back({circuit, sets.counts.at(circuit)});
    }
    const std::vector<Job> jobs = planJobs(planned, options.methods, options.selection);
    // These five strings are all that a resume must repeat. The stall time, labels file, quiet and
    // report options are not among them and may differ from run to run.
    const CampaignSettings settings{
        circuitRanges(circuits), methodList(options.methods), selectionName(options.selection),
        options.exhaustive ? "exhaustive" : "file", options.pool ? "pool" : "per-chip"};

    // Opened before the output folder, so that a run without a board ends before touching it.
    std::vector<HeldBoard> boards = openEveryBoard(boardLimit, stopRequested);
    stopIfAsked();
    if (boards.empty()) {
        fail("no Kerbit board found");
    }

    std::optional<CampaignFolder> opened = CampaignFolder::open(options.outputFolder, true, error);
    if (!opened) {
        fail(error);
    }
    const CampaignFolder& folder = *opened;
    const std::vector<std::string> jobFiles = poolJobFiles(jobs);
    // Everything the folder holds is looked at, and read, before anything in it changes.
    auto inspect = [&] {
        const FolderState state = folder.state();
        if (state == FolderState::foreign) {
            fail(folder.path() + " is neither a campaign folder nor empty");
        }
        refuseIfUnsafe(folder, {}, jobFiles);
        Resumed resumed;
        // Neither foreign nor a campaign: the default value sends the code below down the path of
        // a new start.
        if (state != FolderState::campaign) {
            return resumed;
        }
        std::string text;
        // The chips first, so that their folders are checked before anything is read there.
        if (!folder.readFile("chips", smallFileLimit, text, error)) {
            fail(error);
        }
        const std::optional<std::vector<Chip>> chips = parseChips(text, error);
        if (!chips) {
            fail(folder.shown("chips") + ": " + error);
        }
        refuseIfUnsafe(folder, chipNames(*chips), jobFiles);
        // Settings, plan and journal are not read for a restart, so changed options or a damaged
        // journal do not prevent it. The chip names are still needed, to know which folders to
        // clear.
        if (options.restart) {
            resumed.chips = *chips; // to be cleared
            return resumed;
        }
        return readCampaign(folder, options, settings, sets.fileText, jobs);
    };
    // A refusal leaves the folder as it was, its lock file included.
    inspect();
    // Declared at function level so that it lasts through the workers and the reports.
    FolderLock lock;
    if (!lock.take(folder.fd(), folder.path(), error)) {
        fail(error);
    }
    // Looked at again under the lock: another sweep may have changed it meanwhile.
    Resumed resumed = inspect();
    stopIfAsked();
    if (options.restart) {
        if (!folder.clear(chipNames(resumed.chips), jobFiles, error)) {
            fail(error);
        }
        // Forgetting everything makes the rest treat the cleared folder as a new campaign, with
        // all files written afresh.
        resumed = Resumed{};
    }
    stopIfAsked();

    std::vector<PresentBoard> present;
    for (const HeldBoard& board : boards) {
        present.push_back(board.present);
    }
    // The result joins the campaign's known chips with those present. chipOfBoard gives each
    // board's index into chips, or a negative number for a board outside the campaign; absentChips
    // lists the indexes of chips without a board.
    const ChipMatch match =
        matchChips(resumed.chips, present, labels, options.addChips, options.pool);
    if (!match.error.empty()) {
        fail(match.error);
    }
    // Labels and new boards can bring in names not checked so far, so this comes before the first
    // write that uses them.
    refuseIfUnsafe(folder, chipNames(match.chips), jobFiles);

    ProgressPrinter::Mode mode = options.quiet           ? ProgressPrinter::Mode::quiet
                                 : isatty(STDERR_FILENO) ? ProgressPrinter::Mode::terminal
                                                         : ProgressPrinter::Mode::plain;
    ProgressPrinter printer(mode);
    // A resumed campaign keeps its files; only the chips file is rewritten, and only when boards
    // have joined.
    if (!resumed.campaign) {
        startCampaign(folder, options, settings, sets, jobs, match.chips);
    } else if (!match.addedChips.empty() &&
               !folder.writeFile("chips", chipsText(match.chips), error)) {
        fail(error);
    }
    if (options.exhaustive) {
        writeExhaustiveFiles(folder, sets);
    }

    // What is done, what the journal lacks, and the places of each chip's files.
    const std::vector<std::string> chipsOfJournal =
        options.pool ? std::vector<std::string>{""} : chipNames(match.chips);
    std::vector<std::string> plan;
    for (const Job& job : jobs) {
        plan.push_back(job.name);
    }
    const std::optional<ResumeState> resume =
        resumeState(plan, chipsOfJournal, resumed.entries,
                    resultsPresent(folder, match.chips, jobs, options.pool), error);
    if (!resume) {
        fail(folder.shown("journal") + ": " + error + "; nothing was changed");
    }
    // Entries whose result file is missing leave this copy only, not the journal file. Everything
    // below, from the count of finished jobs to the final list of missing ones, works on the copy.
    JournalEntries entries = resumed.entries;
    for (const JournalKey& key : resume->runAgain) {
        entries.erase(key); // its result has gone: it is not done
    }
    std::vector<BoardPlace> places(boards.size());
    std::map<std::string, std::pair<std::string, std::string>> folderOfChip; // results, staging
    for (const std::string& chip : chipsOfJournal) {
        const std::string results = chip.empty() ? "." : chip;
        const std::string staging = within(".partial", chip);
        FolderFd resultsFd = folder.subfolder(results, error);
        // Staging is opened only after the results folder succeeded, so `error` still holds the
        // first reason and a single validity test covers both.
        FolderFd stagingFd = resultsFd.valid() ? folder.subfolder(staging, error) : FolderFd();
        if (!stagingFd.valid() ||
            !removeTemporaries(stagingFd.get(), error, folder.shown(staging)) ||
            !removeTemporaries(resultsFd.get(), error, folder.shown(results))) {
            fail(error);
        }
        // A result without a journal line does not count as done. It has to leave the results
        // folder before its job runs again.
        for (const JournalKey& key : resume->moveAside) {
            if (key.first == chip && !moveFile(resultsFd.get(), key.second + ".tst",
                                               stagingFd.get(), key.second + ".tst", error,
                                               folder.shown(within(chip, key.second + ".tst")))) {
                fail(error);
            }
        }
        folderOfChip[chip] = {results, staging};
    }
    if (!removeTemporaries(folder.fd(), error, folder.path())) {
        fail(error);
    }
    for (const JournalKey& key : resume->moveAside) {
        printer.message("kerbitsweep: " + folder.shown(within(key.first, key.second + ".tst")) +
                            " has no journal line; moved into .partial/ and run again",
                        false);
    }

    // The journal continues after its last whole line.
    const int journalFd =
        openOwnFile(folder.fd(), "journal", false, true, error, folder.shown("journal"));
    if (journalFd < 0) {
        fail(error);
    }
    JournalWriter journal(journalFd);
    // Without the cut, the next entry would be glued to a half-written line. If 120 of 131 bytes
    // are whole lines, the last 11 go. For a new or restarted campaign the length is 0.
    if (ftruncate(journalFd, off_t(resumed.journalLength)) != 0) {
        fail("cannot cut the half line off " + folder.shown("journal"));
    }

    // Boards: the campaign's chips get workers; the others are let go at once.
    std::vector<WorkerBoard> workerBoards;
    std::vector<int> boardOfWorker;
    // Filled in step with workerBoards: entry w of both belongs to worker w, and the per-chip
    // queues below follow the same order.
    std::vector<BoardPlace> workerPlaces;
    for (std::size_t b = 0; b < boards.size(); ++b) {
        const int chip = match.chipOfBoard[b];
        if (chip < 0) {
            printer.message("kerbitsweep: the board at " + boards[b].present.path +
                                " is not in the campaign; left alone (--add-chips adds it)",
                            false);
            closeBoard(boards[b]);
            continue;
        }
        const std::string& name = match.chips[std::size_t(chip)].name;
        // A pool has the single key "", whatever the chip is called, so all of its boards share
        // the folders.
        const auto& [results, staging] = folderOfChip[options.pool ? "" : name];
        BoardPlace place{name, folder.subfolder(results, error), folder.subfolder(staging, error),
                         folder.shown(results == "." ? "" : results)};
        if (results == ".") {
            place.shownResults = folder.path();
        }
        if (!place.results.valid() || !place.staging.valid()) {
            fail(error);
        }
        // The descriptors are read before the place is moved from. workerPlaces goes on owning
        // them, so it must outlive the workers.
        workerBoards.push_back({boards[b].entry, place.results.get(), place.staging.get()});
        workerPlaces.push_back(std::move(place));
        boardOfWorker.push_back(int(b));
    }
    for (int chip : match.absentChips) {
        const Chip& absent = match.chips[std::size_t(chip)];
        printer.message("kerbitsweep: chip " + absent.name + " (" + absent.path +
                            ") is absent; its jobs wait until it is back",
                        true);
    }

    // Indexed like jobs, so a job number finds its text directly. The lookup cannot miss, since
    // the jobs were planned from the same circuits.
    std::vector<std::string> vectorTextOf;
    for (const Job& job : jobs) {
        vectorTextOf.push_back(sets.ofCircuit.at(job.circuit));
    }
    auto startOrder = [&](const std::vector<int>& pending) {
        const std::vector<int> order = longestFirst(jobs, pending);
        return std::deque<int>(order.begin(), order.end());
    };
    // Built by a lambda called on the spot, because each mode has its own factory. In a pool one
    // pending list is divided among the boards; otherwise each board gets its own chip's list.
    Scheduler scheduler = [&] {
        if (options.pool) {
            // Shares planned by chunks; boards that finish early take from the fullest share.
            std::vector<std::deque<int>> shares;
            for (const std::vector<int>& share :
                 balancedShares(jobs, resume->pending.at(""), int(workerBoards.size()))) {
                shares.emplace_back(share.begin(), share.end());
            }
            return Scheduler::forPoolShares(shares);
        }
        std::vector<std::deque<int>> pendingOfBoard;
        // Only chips with a worker appear here. The pending jobs of absent chips are not scheduled
        // and show up as missing at the end.
        for (const BoardPlace& place : workerPlaces) {
            pendingOfBoard.push_back(startOrder(resume->pending.at(place.chip)));
        }
        return Scheduler::forChips(pendingOfBoard);
    }();

    // Taken after the entries without a result were dropped, so those jobs are not announced as
    // done.
    const std::size_t doneBefore = entries.size();
    // Three chips with 34 jobs make 102, while a pool of three boards has just 34.
    const std::size_t jobsInAll = chipsOfJournal.size() * jobs.size();
    if (doneBefore > 0) {
        printer.message("kerbitsweep: resuming " + folder.path() + ": " +
                            std::to_string(doneBefore) + " of " + std::to_string(jobsInAll) +
                            " jobs are done",
                        false);
    }
    // The last check before jobs can start, which keeps fail's "before any job started" true. From
    // here on the signals are read from signalFd.
    stopIfAsked();

    RunResult result;
    {
        // The surrounding block ends the keeper and then the workers before closeBoards gives up
        // the boards they use.
        BoardWorkers workers(workerBoards, jobs, vectorTextOf, options.pool, options.stallSeconds,
                             signalFd, mode == ProgressPrinter::Mode::terminal ? 200 : 500);
        ResultKeeper keeper(jobs, workerPlaces, options.pool, journal, entries,
                            int(chipsOfJournal.size()), scheduler, workers, printer);
        long chunksBefore = 0;
        double secondsBefore = 0;
        // plan holds the job names in the order of jobs, so a name's position in plan is also its
        // job's index. Chunks and seconds are summed over the same entries, which keeps the two
        // totals comparable.
        for (const auto& [key, entry] : entries) {
            const auto job = std::find(plan.begin(), plan.end(), key.second);
            chunksBefore += jobs[std::size_t(job - plan.begin())].chunks();
            secondsBefore += entry.seconds;
        }
        keeper.measuredBefore(chunksBefore, secondsBefore);
        result = runCampaign(scheduler, workers, keeper);
        keeper.clearDisplay();
    }
    closeBoards(boards);

    // Done is what the journal says, never a count kept on the way.
    const std::vector<JournalKey> missing = missingJobs(plan, chipsOfJournal, entries);
    // With 5 of 102 jobs missing this reads "97 of 102 jobs are done".
    const std::string progress = std::to_string(jobsInAll - missing.size()) + " of " +
                                 std::to_string(jobsInAll) + " jobs are done";
    const std::string resumeHint = "; to resume, run: " + commandLine(argc, argv);
    // The last field, reportsFailed, starts false and is set only once the reports have been
    // tried.
    CampaignEnd end{result.signal, result.stopped, result.jobsFailed, missing.size(), false};
    // An interrupted or stopped run returns here without reports. A run that came to its own end
    // writes them even when jobs are missing, so absent chips do not hold back the others'
    // reports.
    if (end.signal != 0) {
        std::fprintf(stderr, "kerbitsweep: interrupted; %s%s\n", progress.c_str(),
                     resumeHint.c_str());
        return exitStatus(end);
    }
    if (end.stopped) {
        std::fprintf(stderr, "kerbitsweep: stopped; %s%s\n", progress.c_str(), resumeHint.c_str());
        return exitStatus(end);
    }

    if (options.reports) {
        std::vector<ReportChip> reportChips;
        for (const std::string& chip : chipsOfJournal) {
            reportChips.push_back({chip, chip});
        }
        const ReportsOutcome reports =
            writeReports(folder, jobs, options.methods, reportChips, kerbitreport, signalFd);
        if (reports.signal != 0) {
            // Ctrl-C reached kerbitreport too; the next run writes the reports again.
            std::fprintf(stderr, "kerbitsweep: interrupted while writing the reports; %s%s\n",
                         progress.c_str(), resumeHint.c_str());
            return 128 + reports.signal;
        }
        for (const std::string& message : reports.messages) {
            std::fprintf(stderr, "kerbitsweep: %s\n", message.c_str());
        }
        if (kerbitreport.empty() && !options.quiet) {
            std::fprintf(stderr, "kerbitsweep: kerbitreport not found beside kerbitsweep; "
                                 "index.html lists the coverage without reports\n");
        }
        end.reportsFailed = !reports.written;
    }
    // Tested after the reports, so the list of missing jobs is the last thing printed.
    if (!missing.empty() || end.jobsFailed > 0) {
        // Name what is missing, chip by chip.
        std::map<std::string, std::vector<std::string>> byChip;
        for (const JournalKey& key : missing) {
            byChip[key.first].push_back(key.second);
        }
        std::vector<std::string> parts;
        for (const auto& [chip, names] : byChip) {
            const bool absent =
                std::any_of(match.absentChips.begin(), match.absentChips.end(),
                            [&](int c) { return match.chips[std::size_t(c)].name == chip; });
            // Gives text such as "lot4 (absent): a, b; lot5: c". In a pool the names stand alone,
            // as there is no chip to put before them.
            parts.push_back((chip.empty() ? "" : chip + (absent ? " (absent)" : "") + ": ") +
                            joined(names, ", "));
        }
        std::fprintf(stderr, "kerbitsweep: %zu job(s) not done: %s; %s%s\n", missing.size(),
                     joined(parts, "; ").c_str(), progress.c_str(), resumeHint.c_str());
        return exitStatus(end);
    }
    // A finished campaign leaves no staging folders behind.
    for (const std::string& chip : chipsOfJournal) {
        if (!chip.empty()) {
            const FolderFd staging = folder.existingSubfolder(".partial");
            if (staging.valid()) {
                // The result is ignored: a folder that still holds something stays where it is.
                unlinkat(staging.get(), chip.c_str(), AT_REMOVEDIR); // only when empty
            }
        }
    }
    if (!options.quiet) {
        std::fprintf(stderr, "kerbitsweep: all %zu jobs are done; results in %s\n", jobsInAll,
                     folder.path().c_str());
    }
    // Reached with every job done, so reportsFailed can still turn the status into a failure.
    return exitStatus(end);
}

} // namespace

int main(int argc, char** argv) {
    // From the start: Ctrl-C and SIGTERM wait until the sweep looks at them, and reach the
    // campaign loop through a descriptor.
    sigset_t waited;
    sigemptyset(&waited);
    sigaddset(&waited, SIGINT);
    sigaddset(&waited, SIGTERM);
    // signalfd reports only signals that are blocked; otherwise their default action would end the
    // program first.
    sigprocmask(SIG_BLOCK, &waited, nullptr);
    // Writing to a closed pipe then returns an error, which listChips can report, instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    // A write beyond the file-size limit fails instead of killing the sweep and its workers.
    ignoreFileSizeSignal();
    // Non-blocking, so a read with no signal waiting returns at once. Close-on-exec keeps the
    // descriptor out of the programs the sweep starts.
    const int signalFd = signalfd(-1, &waited, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd < 0) {
        std::perror("kerbitsweep: signalfd");
        return exitFailure;
    }
    return runProgram(sweepProgram(KERBIT_VERSION), argc, argv, [&](const CommandLine& line) {
        try {
            // A UsageError from readSweepOptions is not caught here and leaves the lambda for
            // runProgram. A Failure has already printed its message, so only its status is passed
            // on.
            return runMain(readSweepOptions(line), argc, argv, signalFd);
        } catch (const Failure& failure) {
            return failure.status;
        }
    });
}
