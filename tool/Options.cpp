#include "Options.h"

#include "AgModel.h"
#include "Catalogue.h"
#include "ConsoleLog.h"
#include "Devices.h"
#include "Listings.h"
#include "ProcessExit.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

RunSettings runSettings;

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

int findOption(std::span<const OptionEntry> options, const char* argument) {
    for (std::size_t slot = 0; slot < options.size(); ++slot)
        if (std::strcmp(options[slot].name, argument) == 0)
            return static_cast<int>(slot);
    return -1;
}

void storeValue(std::optional<std::string>& slot, const char* value) {
    try {
        slot = value;
    } catch (const std::bad_alloc&) {
        std::fputs("Not enough memory.\n", stderr);
        throw ProcessExit{-1};
    }
}

[[noreturn]] void exclusiveModeError() {
    logPrint(
        stderr, 0,
        "Use only one of the following list:\n\t-all_faults\n\t-saf_faults\n\t-single_defect\n");
    throw ProcessExit{-1};
}

[[noreturn]] void numberError(const char* message, const char* programName) {
    logPrint(stderr, 0, "%s", message);
    printUsage(programName);
    throw ProcessExit{-1};
}

// The model is a by-product: a file that cannot be opened costs a warning, not the run.
void writeAgModelFile(const std::string& path, int circuit, int defectMask) {
    std::FILE* stream = std::fopen(path.c_str(), "w");
    if (stream == nullptr) {
        logPrint(stdout, 0, "Warning: file %s could'nt be opened for writing!\n", path.c_str());
        return;
    }
    writeAgModel(stream, circuit, defectMask);
    std::fclose(stream);
}

} // namespace

std::optional<int> parseOptionNumber(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    if (at == text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
        return std::nullopt;
    uint64_t magnitude = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
        if (magnitude <= UINT32_MAX)
            magnitude = magnitude * 10 + static_cast<uint64_t>(text[at] - '0');
    if (magnitude > UINT32_MAX)
        return -1;
    const uint32_t value =
        negative ? 0u - static_cast<uint32_t>(magnitude) : static_cast<uint32_t>(magnitude);
    return static_cast<int>(value);
}

void printWarning(const char* text) {
    if (verbosityThreshold != 0)
        return;
    std::printf("\nWarning: %s\n", text);
    std::fflush(stdout);
}

void printUsage(const char* programName) {
    if (runSettings.given(optQuiet))
        return;
    std::printf("%s version %s\n\r", programName, versionString);
    std::printf("Usage : %s <options> <test file>\n", programName);
    for (const char* line : usageLines)
        std::fputs(line, stdout);
}

int scanArguments(int argc, char** argv, std::span<const OptionEntry> options,
                  std::span<std::optional<std::string>> values) {
    for (auto& value : values)
        value.reset();
    bool lastWasOption = true;
    int index = 1;
    while (index < argc) {
        const bool isLast = index == argc - 1;
        const int slot = findOption(options, argv[index]);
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
        if (values[slot]) {
            values[slot].reset();
            const std::string warning = std::string("Argument ") + option.name + " redefined!";
            printWarning(warning.c_str());
        }
        if (option.takesParameter && isLast) {
            std::fprintf(stderr, "\nError : argument '%s' also needs a parameter!\n", option.name);
            return -1;
        }
        storeValue(values[slot], option.takesParameter ? argv[index + 1] : "ON");
        lastWasOption = true;
        index += option.takesParameter ? 2 : 1;
    }
    return lastWasOption ? argc : argc - 1;
}

int handleOptions(int argc, char** argv) {
    RunSettings& settings = runSettings;
    const int scanned = scanArguments(argc, argv, optionTable, settings.optionValues);
    if (scanned == -1)
        return -1;

    settings.defectMask = -1;
    if (settings.given(optQuiet))
        verbosityThreshold = 1;
    if (settings.given(optAllDefects))
        settings.defectMask = 7;
    if (settings.given(optSafDefects)) {
        if (settings.defectMask != -1)
            exclusiveModeError();
        settings.defectMask = 1;
    }
    if (settings.given(optSingleDefect)) {
        if (settings.defectMask != -1)
            exclusiveModeError();
        const std::optional<int> cell = parseOptionNumber(*settings.optionValues[optSingleDefect]);
        if (!cell || *cell < 0)
            numberError("'-single_defect #' : positive integer expected\n", argv[0]);
        settings.singleDefect = *cell;
    }
    if (settings.given(optCircuit)) {
        const std::optional<int> circuit = parseOptionNumber(*settings.optionValues[optCircuit]);
        if (!circuit)
            numberError("'-circuit #' : integer expected\n", argv[0]);
        settings.circuitNumber = *circuit;
    }
    // A negative circuit number counts as not given.
    const bool circuitGiven = settings.circuitNumber >= 0;

    if (settings.given(optAgm) && circuitGiven) {
        // The writer indexes the catalogue, so a number past its end never reaches it.
        requireKnownCircuit(settings.circuitNumber);
        writeAgModelFile(*settings.optionValues[optAgm], settings.circuitNumber,
                         settings.defectMask);
    }
    if (settings.given(optList)) {
        if (settings.given(optDevlist)) {
            logPrint(stderr, 0,
                     "Simultaneous use of '-list' and '-devlist' may give confusing data\n"
                     "and therefore not allowed\n");
            throw ProcessExit{-1};
        }
        if (circuitGiven)
            listDefects(settings.circuitNumber, settings.defectMask);
        else
            listCircuits();
    }
    if (settings.given(optDevlist)) {
        // Device listing: the device-selection code calls enumerate, print and release here.
        DeviceList devices = enumerateDevices();
        printDeviceList(devices.get());
        releaseDevices(devices);
    }
    if (settings.given(optList) || settings.given(optDevlist))
        throw ProcessExit{0};

    if (!circuitGiven) {
        logPrint(stderr, 0, "Please specify circuit number\n");
        throw ProcessExit{-1};
    }
    // A run indexes the catalogue with the number from its first step on.
    if (scanned < argc)
        requireKnownCircuit(settings.circuitNumber);
    return scanned;
}

void resetOptionState() {
    runSettings = RunSettings{};
    verbosityThreshold = 0;
}
