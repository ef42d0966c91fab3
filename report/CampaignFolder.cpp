/*
 * Turns a campaign folder into a CampaignContents and hands out the results of its finished jobs.
 * readCampaignFolder works in a fixed order: the folder, the mode, the plan, the chips, then the
 * journal, because the mode decides both whether a chips file is needed and where the journal's
 * words stand. The journal fills the map done, which finished, complete and campaignInput consult.
 * Pool mode gets a single chip named "pool", so that callers can loop over chips and jobs alike in
 * both modes.
 */
#include "CampaignFolder.h"

#include "Catalogue.h"
#include "PercentEncoding.h"
#include "ReportError.h"
#include "ResultFiles.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// A file of the folder, whole; none when it does not exist. Never through a link.
std::optional<std::string> readFolderFile(const std::string& path) {
    // O_NONBLOCK and a plain file only: a FIFO put in place of the journal or the plan would
    // otherwise hold the report in open() or read() for good.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Only a file that is not there counts as missing. A link in its place fails to open
        // because of O_NOFOLLOW, and like a refused permission it ends in an error.
        if (errno == ENOENT)
            return std::nullopt;
        throw ReportError("cannot open " + quoted(path) + ": " + std::strerror(errno));
    }
    struct stat status {};
    // Tested on the open descriptor, not on the path, so the file checked is the very one read
    // below even if the path is replaced meanwhile.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        throw ReportError("cannot read " + quoted(path) + ": not a regular file");
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Kept before close(), which may overwrite errno and so change the reason given in the
            // message.
            const int error = errno;
            close(fd);
            throw ReportError("cannot read " + quoted(path) + ": " + std::strerror(error));
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return text;
}

// Whole lines only: a last line without its line end was being written when the sweep
// stopped, and is not there yet.
std::vector<std::string> wholeLines(const std::string& text) {
    // Blank lines are kept as empty strings, so that a caller counting lines gets the numbers an
    // editor shows. An empty text gives no lines.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        const size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string::npos)
            break;
        // The last word has no blank after it: find_first_of then gives npos, and the line's size
        // is taken instead. A carriage return counts as a blank, so lines ended by CR LF split
        // into the same words.
        const size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

[[noreturn]] void badLine(const std::string& path, size_t line, const std::string& what) {
    throw ReportError(quoted(path) + ":" + std::to_string(line) + ": " + what);
}

// The whole text has to be the number: "12.5" gives 12.5, while "12.5s" stops at the s and gives
// none, as does an empty text.
std::optional<double> numberOf(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The chip model of a virtual board from its KERBITSIM_BOARD_<N> pairs.
void readBoardModel(CampaignChip& chip, const std::string& path, size_t line) {
    // The pairs may come in any order, so the setup is gathered first and attached at the end,
    // once the model is known. Bad numbers and unknown parameters are therefore refused whatever
    // the model is; keys not handled here just stay in chip.board.
    ChipSetup setup;
    for (const auto& [key, value] : chip.board) {
        if (key == "model") {
            chip.modelName = value;
        } else if (key == "seed" || key == "chip") {
            // 64-bit counts, read as such: a double would round a seed beyond 2^53 to
            // another lot's, and the replay would draw another chip.
            uint64_t number = 0;
            // For an unsigned number from_chars takes no minus sign and reports a value too large
            // for 64 bits, so "-1" is refused and not wrapped round.
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), number);
            if (error != std::errc() || end != value.data() + value.size() || value.empty())
                badLine(path, line, key + "=" + value + " is not a number");
            (key == "seed" ? setup.variation.seed : setup.node) = number;
        } else if (key == "variation") {
            const std::optional<double> number = numberOf(value);
            if (!number || *number < 0)
                badLine(path, line, key + "=" + value + " is not a number");
            setup.variation.sigma = *number;
        } else if (key.starts_with("param.")) {
            if (!setModelParameter(setup.parameters, key.substr(6), value))
                badLine(path, line, "the board's parameter " + key + "=" + value +
                                        " is not one the chip model knows");
        }
    }
    if (chip.modelName == "netlist")
        chip.model = setup;
}

} // namespace

// "c11-voltage-all" splits at its dashes into three parts and becomes circuit 11, voltage, with
// saf false. The id is kept as given, since it also names the result file and is the key into the
// journal.
std::optional<CampaignJob> parseJobId(const std::string& id) {
    // cNN-METHOD-SELECTION
    const std::vector<std::string> parts = [&] {
        std::vector<std::string> split;
        size_t start = 0;
        for (size_t dash; (dash = id.find('-', start)) != std::string::npos; start = dash + 1)
            split.push_back(id.substr(start, dash - start));
        split.push_back(id.substr(start));
        return split;
    }();
    // Two characters have to follow the c, so a circuit below 10 needs its leading zero: c05
    // passes this test, c5 does not.
    if (parts.size() != 3 || parts[0].size() != 3 || parts[0][0] != 'c')
        return std::nullopt;
    int circuit = -1;
    const auto [end, error] =
        std::from_chars(parts[0].data() + 1, parts[0].data() + parts[0].size(), circuit);
    if (error != std::errc() || end != parts[0].data() + parts[0].size() ||
        !isValidCircuit(circuit))
        return std::nullopt;
    if ((parts[1] != "voltage" && parts[1] != "current") ||
        (parts[2] != "all" && parts[2] != "saf"))
        return std::nullopt;
    return CampaignJob{id, circuit, parts[1] == "voltage" ? voltage : current, parts[2] == "saf"};
}

std::string CampaignContents::resultPath(const CampaignChip& chip, const CampaignJob& job) const {
    return pool ? folder + "/" + job.id + ".tst" : folder + "/" + chip.name + "/" + job.id + ".tst";
}

bool CampaignContents::finished(const CampaignChip& chip, const CampaignJob& job) const {
    return done.count({chip.name, job.id}) > 0;
}

bool CampaignContents::complete() const {
    for (const CampaignChip& chip : chips)
        for (const CampaignJob& job : plan)
            if (!finished(chip, job))
                return false;
    return true;
}

CampaignContents readCampaignFolder(const std::string& folderGiven) {
    CampaignContents campaign;
    campaign.folder = folderGiven;
    while (campaign.folder.size() > 1 && campaign.folder.back() == '/')
        campaign.folder.pop_back();
    const std::string& folder = campaign.folder;
    struct stat status {};
    // stat() follows links, so the campaign folder itself may be given as a link; O_NOFOLLOW bears
    // on the files opened inside it.
    if (stat(folder.c_str(), &status) != 0)
        throw ReportError("cannot open the campaign folder " + quoted(folder) + ": " +
                          std::strerror(errno));
    if (!S_ISDIR(status.st_mode))
        throw ReportError(quoted(folder) + " is not a folder");

    const std::string optionsPath = folder + "/campaign";
    const std::optional<std::string> options = readFolderFile(optionsPath);
    if (!options)
        throw ReportError(quoted(folder) + " is not a kerbitsweep campaign folder (it has no "
                                           "file 'campaign')");
    // Stays empty without a mode line, which is told apart below from a mode other than pool. Of
    // several mode lines the last one counts.
    std::optional<bool> pool;
    for (const std::string& line : wholeLines(*options)) {
        const std::vector<std::string> words = wordsOf(line);
        if (words.size() == 2 && words[0] == "mode")
            pool = words[1] == "pool";
    }

    const std::string planPath = folder + "/plan";
    const std::optional<std::string> planText = readFolderFile(planPath);
    if (!planText)
        throw ReportError("the campaign " + quoted(folder) + " has no plan (" +
                          quoted(planPath) + ")");
    size_t number = 0;
    for (const std::string& line : wholeLines(*planText)) {
        ++number;
        const std::vector<std::string> words = wordsOf(line);
        if (words.empty())
            continue;
        const std::optional<CampaignJob> job = parseJobId(words[0]);
        if (words.size() != 1 || !job)
            badLine(planPath, number, "'" + line + "' is not a job id such as c11-voltage-all");
        campaign.plan.push_back(*job);
    }

    const std::string chipsPath = folder + "/chips";
    const std::optional<std::string> chipsText = readFolderFile(chipsPath);
    // Without a mode line the chips file decides: present means per chip, absent means pool. A
    // stated mode wins over it, which is how the error just below can come about.
    campaign.pool = pool.value_or(!chipsText);
    if (!campaign.pool) {
        if (!chipsText)
            throw ReportError("the per-chip campaign " + quoted(folder) + " has no " +
                              quoted(chipsPath));
        number = 0;
        for (const std::string& line : wholeLines(*chipsText)) {
            ++number;
            if (number == 1) {
                if (line != "# kerbitsweep chips 1")
                    badLine(chipsPath, 1, "not the heading '# kerbitsweep chips 1'");
                continue;
            }
            const std::vector<std::string> words = wordsOf(line);
            if (words.empty())
                continue;
            if (words.size() < 2)
                badLine(chipsPath, number, "not 'NAME PATH [key=value ...]'");
            CampaignChip chip;
            chip.name = words[0];
            // The line is split first and decoded after, so a blank in the path, written %20, does
            // not break it into more words.
            const std::optional<std::string> path = percentDecoded(words[1]);
            if (!path)
                badLine(chipsPath, number, "a bad %-escape in the board's path");
            chip.boardPath = *path;
            for (size_t w = 2; w < words.size(); ++w) {
                // The first = separates key and value, so a value may hold more of them: "a=b=c"
                // gives the key a and the value b=c.
                const size_t equals = words[w].find('=');
                const std::optional<std::string> value =
                    equals == std::string::npos ? std::nullopt
                                                : percentDecoded(words[w].substr(equals + 1));
                if (!value)
                    badLine(chipsPath, number, "'" + words[w] + "' is not key=value");
                chip.board.push_back({words[w].substr(0, equals), *value});
            }
            readBoardModel(chip, chipsPath, number);
            campaign.chips.push_back(std::move(chip));
        }
    } else {
        CampaignChip chip;
        // Has to stay the name that the journal loop below gives to pool jobs, or finished would
        // find none of them.
        chip.name = "pool";
        campaign.chips.push_back(chip);
    }

    const std::string journalPath = folder + "/journal";
    number = 0;
    // A missing journal reads as an empty one: no job has finished yet.
    for (const std::string& line : wholeLines(readFolderFile(journalPath).value_or(""))) {
        ++number;
        const std::vector<std::string> words = wordsOf(line);
        if (words.empty())
            continue;
        // Both layouts have four words, so the mode alone tells them apart. The job is the second
        // word of "done c11-voltage-all 12.5 B" in pool mode, and the third of "done A
        // c11-voltage-all 12.5" per chip.
        if (words.size() != 4 || words[0] != "done")
            badLine(journalPath, number,
                    campaign.pool ? "not 'done JOB SECONDS BOARD'" : "not 'done CHIP JOB SECONDS'");
        const std::string chip = campaign.pool ? "pool" : words[1];
        const std::string job = campaign.pool ? words[1] : words[2];
        const std::optional<double> seconds = numberOf(campaign.pool ? words[2] : words[3]);
        if (!seconds)
            badLine(journalPath, number, "the seconds are not a number");
        // A job with several done lines keeps the seconds of the last one.
        campaign.done[{chip, job}] = *seconds;
    }
    return campaign;
}

ReportInput campaignInput(const CampaignContents& campaign, const CampaignChip& chip,
                          int circuit) {
    ResultPaths paths;
    bool saf = false;
    for (const CampaignJob& job : campaign.plan) {
        // A job without a done line leaves its method's path unset, so its result file is not read
        // even if the sweep has already begun to write it.
        if (job.circuit != circuit || !campaign.finished(chip, job))
            continue;
        (job.method == voltage ? paths.voltage : paths.current) = campaign.resultPath(chip, job);
        saf = job.saf;
    }
    return readResultFiles(circuit, saf, paths);
}
