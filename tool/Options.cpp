/*
 * Turns an argument vector into settings and an ordered list of actions, without carrying any of
 * them out. A first pass stores the text of each option in the slot with the same index as its
 * table entry; the rules then read those slots by constant, derive numbers and masks, and append
 * actions. The order of the rules matters: the first one broken decides the refusal, and actions
 * appended before it stay in the list.
 */
#include "Options.h"

#include "Catalogue.h"
#include "ConsoleLog.h"
#include "Decimal.h"
#include "ProcessExit.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

// The position of an entry is its slot number. The scan writes by position and handleOptions reads
// by constant, so moving an entry without its constant would make one option answer for another.
const std::array<OptionEntry, optionCount> optionTable = {{
    {"-all_defects", false},
    {"-saf_defects", false},
    {"-single_defect", true},
    {"-circuit", true},
    {"-verify", false},
    {"-screen", false},
    {"-list", false},
    {"-quiet", false},
    {"-agm", true},
    {"-tst", true},
    {"-device", true},
    {"-table", false},
    {"-devlist", false},
    {"-bicm", false},
}};

const char* const versionString = "1.1fixed [ Tue Apr 25 16:48:53 EEST 2006 ]";

namespace {

// The usage text behind its first line, which carries the program name.
constexpr const char* usageLines[] = {
    "\n",
    "Options:\n",
    "\n",
    "  -all_defects\t\ttest all implemented faulty cells\n",
    "  -saf_defects\t\ttest Stuck-At-Fault implementations only\n",
    "  -single_defect #\ttest only one circuit implementation\n",
    "  -bicm\t\t\t\tactivate Built In Current Monitor and use it instead of voltage testing\n",
    "  -circuit #\t\t\tselect design number for working on\n",
    "  -verify\t\t\tprint PASS/FAIL for each test (used with -single_defect)\n",
    "  -screen\t\t\tprint output to stdout (obsolete, dont use)\n",
    "  -list [circuit #]\tlist all designs or give defect list for selected design\n",
    "  -agm <filename>\tproduce fake AG Model file\n",
    "  -tst <filename>\twrite simulation data to alternate .tst file\n",
    "  -device <devname>\topen Kerbit device\n",
    "  -table\t\t\tprint truth table (used with -single_defect)\n",
    "  -quiet\t\t\tprint data only, no informative texts included\n",
    "  -devlist\t\t\tdisplay list of Kerbit devices in systen\n",
};

// Compares whole arguments case-sensitively, so neither an abbreviation nor "-Circuit" matches. A
// result of -1 means the argument is no option.
int findOption(std::span<const OptionEntry> options, const char* argument) {
    for (std::size_t slot = 0; slot < options.size(); ++slot)
        if (std::strcmp(options[slot].name, argument) == 0)
            return static_cast<int>(slot);
    return -1;
}

// Assigning the text may allocate; a failure there becomes a ProcessExit, so it leaves through the
// same exit point as other endings.
void storeValue(std::optional<std::string>& slot, const char* value) {
    try {
        slot = value;
    } catch (const std::bad_alloc&) {
        std::fputs("Not enough memory.\n", stderr);
        throw ProcessExit{-1};
    }
}

const char* const exclusiveModeError =
    "Use only one of the following list:\n\t-all_faults\n\t-saf_faults\n\t-single_defect\n";
const char* const badCircuitError = "Bad circuit index\n";

// A rule the command line breaks: the refusal alone, or with the usage text after it.
CommandLine& refuse(CommandLine& command, const char* refusal, bool withUsage = false) {
    command.refusal = refusal;
    // Appended rather than replacing the list: an AG model queued earlier is still written before
    // the refusal is printed.
    command.actions.push_back(ToolAction::refuse);
    if (withUsage)
        command.actions.push_back(ToolAction::printUsage);
    return command;
}

} // namespace

std::optional<int> parseOptionNumber(const std::string& text) {
    // Saturation keeps a huge number from turning into a valid index: 4294967314 is 2^32 + 18 and
    // would wrap to 18, but stops at 4294967295, which the cast below makes -1.
    const std::optional<uint32_t> value = parseDecimal<uint32_t>(
        text, {.leadingBlanks = true, .sign = true, .trailingText = true, .saturate = true});
    if (!value)
        return std::nullopt;
    return static_cast<int>(*value);
}

void printWarning(const char* text) {
    if (verbosityThreshold != 0)
        return;
    std::printf("\nWarning: %s\n", text);
    // Standard output may be buffered while standard error is not; flushing keeps a warning ahead
    // of an error printed after it.
    std::fflush(stdout);
}

void printUsage(const char* programName) {
    std::printf("%s version %s\n\r", programName, versionString);
    std::printf("Usage : %s <options> <test file>\n", programName);
    for (const char* line : usageLines)
        std::fputs(line, stdout);
}

// One index serves both spans, so `values` needs at least as many elements as `options`.
int scanArguments(int argc, char** argv, std::span<const OptionEntry> options,
                  std::span<std::optional<std::string>> values) {
    for (auto& value : values)
        value.reset();
    // Starts true so that a vector holding only the program name returns argc, meaning no test
    // file.
    bool lastWasOption = true;
    int index = 1;
    while (index < argc) {
        const bool isLast = index == argc - 1;
        const int slot = findOption(options, argv[index]);
        // An argument that is no option is accepted only in last place, where it is the test file
        // whatever it looks like.
        if (slot < 0) {
            if (!isLast) {
                std::fprintf(stderr, "Unknown argument : %s\n", argv[index]);
                return -1;
            }
            lastWasOption = false;
            ++index;
            continue;
        }
        const OptionEntry& option = options[slot];
        // The old value goes before the parameter check, so "-agm a -agm" fails with the slot
        // empty instead of keeping "a".
        if (values[slot]) {
            values[slot].reset();
            const std::string warning = std::string("Argument ") + option.name + " redefined!";
            printWarning(warning.c_str());
        }
        if (option.takesParameter && isLast) {
            std::fprintf(stderr, "\nError : argument '%s' also needs a parameter!\n", option.name);
            return -1;
        }
        // The parameter is taken as it stands, even when it spells an option: "-tst -quiet" stores
        // "-quiet" and does not set the quiet slot.
        storeValue(values[slot], option.takesParameter ? argv[index + 1] : "ON");
        lastWasOption = true;
        index += option.takesParameter ? 2 : 1;
    }
    return lastWasOption ? argc : argc - 1;
}

CommandLine handleOptions(int argc, char** argv) {
    CommandLine command;
    // An empty argument vector is possible under execve; it counts as no arguments.
    if (argc > 0 && argv[0] != nullptr)
        command.programName = argv[0];
    if (argc < 2) {
        command.actions.push_back(ToolAction::printUsage);
        return command;
    }
    // A reference into the result, so slots filled before a scan error reach the caller too.
    RunSettings& settings = command.settings;
    const int scanned = scanArguments(argc, argv, optionTable, settings.optionValues);
    if (scanned == -1) {
        command.actions.push_back(ToolAction::printUsage);
        return command;
    }

    if (settings.given(optAllDefects))
        settings.defectMask = 7;
    // A mask of -1 means that no defect mode has been chosen yet, which is how the modes exclude
    // each other.
    if (settings.given(optSafDefects)) {
        if (settings.defectMask != -1)
            return refuse(command, exclusiveModeError);
        settings.defectMask = 1;
    }
    if (settings.given(optSingleDefect)) {
        // Tested after both mask options, so either of them conflicts with this one. The mask
        // itself stays -1 here.
        if (settings.defectMask != -1)
            return refuse(command, exclusiveModeError);
        const std::optional<int> cell = parseOptionNumber(*settings.optionValues[optSingleDefect]);
        if (!cell || *cell < 0)
            return refuse(command, "'-single_defect #' : positive integer expected\n", true);
        settings.singleDefect = *cell;
    }
    if (settings.given(optCircuit)) {
        const std::optional<int> circuit = parseOptionNumber(*settings.optionValues[optCircuit]);
        if (!circuit)
            return refuse(command, "'-circuit #' : integer expected\n", true);
        settings.circuitNumber = *circuit;
    }
    // A negative circuit number counts as not given.
    const bool circuitGiven = settings.circuitNumber >= 0;
    // Everything that indexes the catalogue with the number is refused a number past its end.
    const bool circuitKnown = isValidCircuit(settings.circuitNumber);

    // Comes before the listings and the run because the model can accompany either. Without a
    // circuit number -agm queues nothing and is no error.
    if (settings.given(optAgm) && circuitGiven) {
        if (!circuitKnown)
            return refuse(command, badCircuitError);
        command.actions.push_back(ToolAction::writeAgModel);
    }
    if (settings.given(optList)) {
        if (settings.given(optDevlist))
            return refuse(command,
                          "Simultaneous use of '-list' and '-devlist' may give confusing data\n"
                          "and therefore not allowed\n");
        if (!circuitGiven)
            command.actions.push_back(ToolAction::listCircuits);
        else if (!circuitKnown)
            return refuse(command, badCircuitError);
        else
            command.actions.push_back(ToolAction::listDefects);
        return command;
    }
    if (settings.given(optDevlist)) {
        command.actions.push_back(ToolAction::listDevices);
        return command;
    }
    if (!circuitGiven)
        return refuse(command, "Please specify circuit number\n");
    // A missing test file is noticed before the catalogue check, so "-circuit 18" alone gets the
    // usage text, not a refusal.
    if (scanned == argc) {
        command.actions.push_back(ToolAction::printUsage);
        return command;
    }
    if (!circuitKnown)
        return refuse(command, badCircuitError);
    // Points into argv, whose strings must outlive the returned command.
    command.testFile = argv[scanned];
    command.actions.push_back(ToolAction::run);
    return command;
}

void resetOptionState() {
    verbosityThreshold = 0;
}
