/*
 * Turns the words of a command line into SimOptions. A table pairs each option name with a handler
 * that checks the value and stores it in a Gathered state. parseSimOptions walks the words, finds
 * the row and calls its handler, which returns an empty text or the reason for refusal. Settings
 * that depend on one another, such as nodes, busy nodes and faults, are only collected on the way,
 * and finish turns them into one BoardSetting per node, so their order on the command line does
 * not matter. simUsage prints the same table.
 */
#include "SimOptions.h"

#include "Decimal.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>

namespace {

// An exclusive bound for node indices, but an allowed value for --boards, since 256 boards fill
// nodes 0 to 255. Several messages and help texts spell out numbers that follow from it, so they
// must change with it.
constexpr int nodeLimit = 256;

// Digits alone: no blanks, no sign, nothing after them, and no more than 64 bits.
std::optional<uint64_t> parseCount(const std::string& text) {
    // The empty option list is what makes the parse strict. Text that does not fit yields none
    // rather than a cut-off number.
    return parseDecimal<uint64_t>(text, {});
}

// "1", "0,2,5-7": node indices 0 to 255.
bool parseNodeList(const std::string& text, std::set<int>& nodes) {
    std::size_t start = 0;
    // The bound includes text.size() so that an empty text or a trailing comma still yields one
    // last, empty item, which parseCount refuses: "1," is read as "1" and then "".
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Without a dash, substr(0, npos) takes the whole item and `last` repeats `first`, so "2"
        // is the range 2 to 2. "5-" fails on its empty second half, and "1-2-3" fails because
        // "2-3" is not digits alone.
        std::size_t dash = item.find('-');
        std::optional<uint64_t> first = parseCount(item.substr(0, dash));
        std::optional<uint64_t> last =
            dash == std::string::npos ? first : parseCount(item.substr(dash + 1));
        // This check must come before the loop: it bounds the number of rounds and makes the cast
        // to int lossless. "3-1" fails here because the range runs backwards. On failure `nodes`
        // may already hold earlier items, so the caller must give up the state.
        if (!first || !last || *first > *last || *last >= nodeLimit) {
            return false;
        }
        // Overlapping items are harmless because the set merges them: "1,0-2" gives 0, 1 and 2.
        for (uint64_t node = *first; node <= *last; ++node) {
            nodes.insert(int(node));
        }
        if (comma == std::string::npos) {
            return true;
        }
        start = comma + 1;
    }
    return false;
}

// One fault option as read, held back until finish knows which boards exist. Each table row sets
// just one of the two member pointers, and parseFault fills in the count and node.
struct FaultRequest {
    std::optional<uint64_t> FaultPlan::*optionalField = nullptr;
    uint64_t FaultPlan::*field = nullptr;
    uint64_t count = 0;
    int node = -1; // -1: every board
};

// State gathered while the options are read, turned into SimOptions at the end.
struct Gathered {
    SimOptions options;
    // Stays none unless --boards is given, so finish can tell an explicit count from the default
    // of one board, and refuse it next to --nodes.
    std::optional<uint64_t> boardCount;
    std::set<int> nodes; // from --nodes, which never leaves it empty
    // Nodes listed here need not be in `nodes`: finish adds a board for each of them.
    std::set<int> busy;
    std::vector<FaultRequest> faults;
};

using Handler = std::function<std::string(Gathered&, const std::string&)>;

// "N" or "N@NODE".
std::string parseFault(Gathered& state, const std::string& value, FaultRequest request) {
    // The plain counts read 0 as "off"; the optional ones take 0 as a count.
    const bool zeroAllowed = request.optionalField != nullptr;
    const std::size_t at = value.find('@');
    // With no '@', substr(0, npos) is the whole value. "5@1" gives count 5 and node 1, while "@1"
    // is refused for its empty count.
    std::optional<uint64_t> count = parseCount(value.substr(0, at));
    if (!count || (!zeroAllowed && *count == 0)) {
        return zeroAllowed ? "expects a count N or N@NODE"
                           : "expects a count of 1 or more, or N@NODE";
    }
    request.count = *count;
    if (at != std::string::npos) {
        std::optional<uint64_t> node = parseCount(value.substr(at + 1));
        if (!node || *node >= nodeLimit) {
            return "names a node outside 0 to 255";
        }
        request.node = int(*node);
    }
    // Requests are appended, not merged, because their order decides in finish which one wins on a
    // board.
    state.faults.push_back(request);
    return {};
}

// A fault option: `request` names the field of FaultPlan it sets.
Handler faultOption(FaultRequest request) {
    // The request is captured by value, since the handler lives on in the table after this call
    // has returned. parseFault then works on a fresh copy for each use.
    return [request](Gathered& s, const std::string& v) { return parseFault(s, v, request); };
}

// An option whose value is a file or path, kept as given.
Handler pathOption(std::string SimOptions::*field, const char* problem) {
    // The closure keeps the pointer `problem`, not the text, so callers must pass a string that
    // lives as long as the table, as a literal does.
    return [field, problem](Gathered& s, const std::string& v) -> std::string {
        if (v.empty()) {
            return problem;
        }
        s.options.*field = v;
        return {};
    };
}

const char* const nodeListProblem = "expects node indices such as 1 or 0,2,5-7";

// One row of the option table. A handler returns an empty text when it accepts the value,
// otherwise the rest of a sentence that parseSimOptions puts after the option's name.
struct OptionEntry {
    const char* name;
    const char* valueName; // null: takes no value
    const char* help;
    Handler handle;
    int valueCount = 1; // 2: the handler gets both words, joined by a line end
};

// The table is built on the first call and kept until the program ends, so findOption may hand out
// pointers into it. Handlers get the state as an argument, which keeps one parse from affecting
// the next. The order of the rows is the order in the help text.
const std::vector<OptionEntry>& optionTable() {
    static const std::vector<OptionEntry> table = {
        {"--boards", "N", "serve N boards, at nodes 0 to N-1 (default 1; 0 serves none)",
         [](Gathered& s, const std::string& v) -> std::string {
             std::optional<uint64_t> count = parseCount(v);
             // nodeLimit itself passes here because this is a count, not an index: 256 boards end
             // at node 255.
             if (!count || *count > nodeLimit) {
                 return "expects a number from 0 to 256";
             }
             s.boardCount = count;
             return {};
         }},
        {"--nodes", "LIST", "serve boards at these nodes instead: 1, 0,2,5-7 (0 to 255)",
         [](Gathered& s, const std::string& v) -> std::string {
             // A repeated --nodes adds to the set instead of replacing it: "--nodes 1 --nodes 3"
             // serves both nodes.
             return parseNodeList(v, s.nodes) ? "" : nodeListProblem;
         }},
        {"--busy", "LIST", "boards at these nodes are present but refuse every open (EBUSY)",
         [](Gathered& s, const std::string& v) -> std::string {
             return parseNodeList(v, s.busy) ? "" : nodeListProblem;
         }},
        {"--exclusive", nullptr, "a node in use refuses other opens: EBUSY (default)",
         [](Gathered& s, const std::string&) -> std::string {
             // Shares one flag with --shared, so the later of the two wins. finish copies the flag
             // to every board, including those named before the option.
             s.options.exclusive = true;
             return {};
         }},
        {"--shared", nullptr, "each open gets a connection of its own, even in use",
         [](Gathered& s, const std::string&) -> std::string {
             s.options.exclusive = false;
             return {};
         }},
        {"--trace", "FILE", "write the packet trace to FILE",
         pathOption(&SimOptions::tracePath, "expects a file name")},
        {"--model", "NAME", "answer source of the cells: netlist or functional",
         [](Gathered& s, const std::string& v) -> std::string {
             static const std::map<std::string, ModelKind> kinds = {
                 {"functional", ModelKind::functional}, {"netlist", ModelKind::netlist}};
             auto found = kinds.find(v);
             if (found == kinds.end()) {
                 return "expects functional or netlist";
             }
             s.options.model = found->second;
             return {};
         }},
        {"--script", "FILE", "answers of the cells FILE lists; the others answer from the model",
         pathOption(&SimOptions::scriptPath, "expects a file name")},
        {"--param", "NAME=VALUE", "set a chip model parameter (may be repeated)",
         [](Gathered& s, const std::string& v) -> std::string {
             // Only the first '=' separates name from value. For "--param=vdd=3.3" parseSimOptions
             // has already cut at the option's own '=', so "vdd=3.3" arrives here.
             const std::size_t equals = v.find('=');
             if (equals == std::string::npos ||
                 !setModelParameter(s.options.parameters, v.substr(0, equals),
                                    v.substr(equals + 1))) {
                 return "expects NAME=VALUE with a known parameter name and a number";
             }
             // Recorded only once the model has accepted the pair, so a refused one is not listed.
             // A name given twice appears twice.
             s.options.parametersGiven.emplace_back(v.substr(0, equals), v.substr(equals + 1));
             return {};
         }},
        {"--variation", "SIGMA",
         "each board draws its cells' process parameters with relative spread SIGMA (0.05: 5 %)",
         [](Gathered& s, const std::string& v) -> std::string {
             double sigma = 0;
             if (!parseParameterValue(v, &sigma) || sigma < 0 || sigma > largestVariation) {
                 return "expects a relative standard deviation from 0 to 0.5";
             }
             s.options.variation.sigma = sigma;
             return {};
         }},
        {"--seed", "N", "the lot's seed (default 0; the same seed and chip number, the same chip)",
         [](Gathered& s, const std::string& v) -> std::string {
             std::optional<uint64_t> seed = parseCount(v);
             if (!seed) {
                 return "expects a number from 0 to 18446744073709551615";
             }
             s.options.variation.seed = *seed;
             return {};
         }},
        {"--first-chip", "N",
         "the boards are chips N, N+1, ... of the lot of --seed (default 0)",
         [](Gathered& s, const std::string& v) -> std::string {
             // chipNumber adds a node index of up to 255, so the largest start is UINT64_MAX - 255
             // = 18446744073709551360. One more would wrap to 0 at node 255.
             std::optional<uint64_t> first = parseCount(v);
             // The last node's chip must still have a number.
             if (!first || *first > UINT64_MAX - (nodeLimit - 1)) {
                 return "expects a number from 0 to 18446744073709551360";
             }
             s.options.firstChip = *first;
             return {};
         }},
        {"--trace-analog", "FILE",
         "write each answered vector's supply current and outputs to FILE",
         pathOption(&SimOptions::analogTracePath, "expects a file name")},
        {"--short-answer", "N[@NODE]", "the Nth read from a board gets one byte less than asked",
         faultOption({.field = &FaultPlan::shortAnswerAt})},
        {"--fail-write", "N[@NODE]", "the write of the Nth packet to a board fails with EIO",
         faultOption({.field = &FaultPlan::failingWriteAt})},
        {"--unplug-after", "N[@NODE]",
         "unplug a board once it has answered N input packets (then ENODEV)",
         faultOption({.optionalField = &FaultPlan::unplugAfter})},
        {"--stall-after", "N[@NODE]", "a board answers N input packets, then nothing more",
         faultOption({.optionalField = &FaultPlan::stallAfter})},
        {"--mystery", "SEED", "mystery boards: each defective cell's defect drawn from SEED",
         [](Gathered& s, const std::string& v) -> std::string {
             std::optional<uint64_t> seed = parseCount(v);
             if (!seed) {
                 return "expects a number from 0 to 18446744073709551615";
             }
             // The optional is set even for seed 0, so "--mystery 0" still asks for mystery
             // boards.
             s.options.mysterySeed = *seed;
             return {};
         }},
        {"--mystery-key", "FILE", "write the mystery boards' answer key (mode 0600)",
         pathOption(&SimOptions::mysteryKeyPath, "expects a file name")},
        {"--mystery-export", "NODE FILE", "write mystery board NODE as a board file",
         [](Gathered& s, const std::string& v) -> std::string {
             // parseSimOptions joined the two words with a line end: "3" and "b.txt" arrive as
             // "3\nb.txt". Splitting at the first one leaves a file name with line ends of its own
             // whole.
             const std::size_t end = v.find('\n');
             std::optional<uint64_t> node = parseCount(v.substr(0, end));
             if (!node || *node >= nodeLimit) {
                 return "expects a board number from 0 to 255 and a file name";
             }
             const std::string file = v.substr(end + 1);
             if (file.empty()) {
                 return "expects a board number from 0 to 255 and a file name";
             }
             // Appended, so the option may be repeated to write several boards.
             s.options.mysteryExports.emplace_back(int(*node), file);
             return {};
         },
         2},
        {"--board-file", "FILE", "every board is the mystery board of FILE",
         pathOption(&SimOptions::boardFilePath, "expects a file name")},
        {"--shim", "PATH", "the preload library (default: beside kerbitsim, else the installed one)",
         pathOption(&SimOptions::shimPath, "expects a path")},
        {"--help", nullptr, "print this help and exit",
         [](Gathered& s, const std::string&) -> std::string {
             s.options.help = true;
             return {};
         }},
        {"--version", nullptr, "print the version and exit",
         [](Gathered& s, const std::string&) -> std::string {
             s.options.version = true;
             return {};
         }},
    };
    return table;
}

// Names must match in full, with no abbreviations. The caller cuts off any "=VALUE" first, and
// null means the option is unknown.
const OptionEntry* findOption(const std::string& name) {
    for (const OptionEntry& entry : optionTable()) {
        if (name == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}

// Checks the gathered parts against each other and fills options.boards. It returns an empty text
// or a complete message, to which the caller adds no option name. It appends to the boards, so it
// may run only once per state, and both refusals come before the first board is added.
std::string finish(Gathered& state) {
    if (!state.nodes.empty() && state.boardCount) {
        return "--boards and --nodes exclude each other";
    }
    std::set<int> nodes = state.nodes;
    // With neither --nodes nor --boards, value_or(1) yields node 0 alone. An explicit "--boards 0"
    // runs no round and leaves the set empty.
    if (nodes.empty()) {
        for (uint64_t node = 0; node < state.boardCount.value_or(1); ++node) {
            nodes.insert(int(node));
        }
    }
    // Must follow the default above. "--busy 3" alone gives nodes 0 and 3; merged earlier, node 3
    // would make the set non-empty and board 0 would be lost.
    nodes.insert(state.busy.begin(), state.busy.end());
    // Runs after the merge so that a fault may also name a node that only --busy brings in.
    // Requests for every board carry -1 and pass.
    for (const FaultRequest& fault : state.faults) {
        if (fault.node >= 0 && !nodes.count(fault.node)) {
            return "a fault names node " + std::to_string(fault.node) + ", which no board serves";
        }
    }
    // The set yields each node once in ascending order, which is the order SimOptions promises for
    // `boards`.
    for (int node : nodes) {
        BoardSetting board;
        board.node = node;
        board.busy = state.busy.count(node) != 0;
        board.exclusive = state.options.exclusive;
        // Requests are applied in the order given, so a later one overrides an earlier one for the
        // same field. "--fail-write 3 --fail-write 5@1" leaves 5 on node 1 and 3 elsewhere; the
        // other way round, node 1 gets 3 too.
        for (const FaultRequest& fault : state.faults) {
            if (fault.node >= 0 && fault.node != node) {
                continue;
            }
            if (fault.field) {
                board.faults.*fault.field = fault.count;
            } else {
                board.faults.*fault.optionalField = fault.count;
            }
        }
        state.options.boards.push_back(board);
    }
    return {};
}

} // namespace

// Reports the first conflict found, so the order of the checks decides which message the user
// sees.
std::string mysteryOptionsProblem(const SimOptions& options) {
    const bool drawn = options.mysterySeed.has_value();
    if (!drawn && (!options.mysteryKeyPath.empty() || !options.mysteryExports.empty())) {
        return "--mystery-key and --mystery-export need --mystery SEED";
    }
    if (drawn && !options.boardFilePath.empty()) {
        return "--mystery and --board-file exclude each other";
    }
    // Looks at the model finally in force, the caller's default included: where that default is
    // functional, --mystery also needs "--model netlist".
    if ((drawn || !options.boardFilePath.empty()) && options.model != ModelKind::netlist) {
        return "mystery boards need the netlist model";
    }
    if ((drawn || !options.boardFilePath.empty()) &&
        (!options.scriptPath.empty() || !options.analogTracePath.empty())) {
        return "mystery boards take no --script and no --trace-analog";
    }
    return {};
}

std::optional<SimOptions> parseSimOptions(const std::vector<std::string>& arguments,
                                          ModelKind defaultModel, std::string& error) {
    Gathered state;
    state.options.model = defaultModel;
    // Declared outside the loop because its final value marks where the command begins.
    std::size_t i = 0;
    for (; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Stepping over "--" keeps it out of the command. It allows a command whose own name
        // starts with a dash.
        if (argument == "--") {
            ++i;
            break;
        }
        if (argument == "-h") {
            state.options.help = true;
            continue;
        }
        // An empty word or a lone "-" also ends the options and becomes the command.
        if (argument.size() < 2 || argument[0] != '-') {
            break; // the command starts here
        }
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const OptionEntry* entry = findOption(name);
        if (!entry) {
            error = "unknown option '" + argument + "'";
            return std::nullopt;
        }
        std::string value;
        // There is no "=" form for two words. Both must be present, so i + 2 has to be a valid
        // index.
        if (entry->valueCount == 2) {
            if (equals != std::string::npos || i + 2 >= arguments.size()) {
                error = name + " expects " + entry->valueName;
                return std::nullopt;
            }
            value = arguments[i + 1] + "\n" + arguments[i + 2];
            i += 2;
        } else if (entry->valueName) {
            if (equals != std::string::npos) {
                // "--trace=" counts as a value that is empty, not as a missing one, and is left to
                // the handler to refuse.
                value = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // The next word is taken whatever it looks like: "--trace --shared" names a file
                // "--shared".
                value = arguments[++i];
            } else {
                error = name + " expects " + entry->valueName;
                return std::nullopt;
            }
        } else if (equals != std::string::npos) {
            error = name + " takes no value";
            return std::nullopt;
        }
        // The handler's text is wrapped into one sentence, for example "--boards expects a number
        // from 0 to 256 (got 'x')".
        std::string problem = entry->handle(state, value);
        if (!problem.empty()) {
            error = name + " " + problem + " (got '" + value + "')";
            return std::nullopt;
        }
    }
    state.options.command.assign(arguments.begin() + std::ptrdiff_t(i), arguments.end());
    // Leaves before the checks below, so "--help" works with no command and beside conflicting
    // options. The boards are not filled in on this path.
    if (state.options.help || state.options.version) {
        return state.options;
    }
    // Writing an answer key or a board file is work enough in itself, so only then may the command
    // be missing.
    const bool writesOnly =
        !state.options.mysteryKeyPath.empty() || !state.options.mysteryExports.empty();
    if (state.options.command.empty() && !writesOnly) {
        error = "no COMMAND given";
        return std::nullopt;
    }
    if (std::string problem = mysteryOptionsProblem(state.options); !problem.empty()) {
        error = problem;
        return std::nullopt;
    }
    std::string problem = finish(state);
    if (!problem.empty()) {
        error = problem;
        return std::nullopt;
    }
    return state.options;
}

std::string simUsage() {
    std::string text =
        "Usage: kerbitsim [OPTION...] [--] COMMAND [ARGUMENT...]\n"
        "Runs COMMAND with virtual Kerbit boards present as /dev/kerbit<N> and exits with its\n"
        "status (128+N when signal N ended it; 125 when kerbitsim itself fails, 126 or 127 when\n"
        "COMMAND cannot be run). SIGINT, SIGTERM, SIGHUP and SIGQUIT are passed on to COMMAND.\n"
        "\nOptions:\n";
    for (const OptionEntry& entry : optionTable()) {
        std::string left = std::string("  ") + entry.name;
        if (entry.valueName) {
            left += std::string(" ") + entry.valueName;
        }
        // Pads to column 28, or two blanks past a longer entry: "  --boards N" grows from 12 to
        // 28, "  --mystery-export NODE FILE" from 28 to 30. The maximum never lies below the
        // current size, so nothing is cut.
        left.resize(std::max<std::size_t>(left.size() + 2, 28), ' ');
        text += left + entry.help + "\n";
    }
    text += "  -h                        the same as --help\n";
    text += "\nThe default model is netlist. Faults without @NODE apply to every board; counts\n"
            "start at 1.\n"
            "On a mystery board (--mystery, --board-file) the cells' defect names that\n"
            "kerbittest lists do not hold. With --mystery-key or --mystery-export, COMMAND may\n"
            "be left out. The mode hides the answers from a casual look only: a board file\n"
            "can be decoded and kerbitsim's memory read (see docs/teaching.md).\n"
            "COMMAND must run as kerbitsim's user: the boards refuse any other (EACCES).\n"
            "Model parameters (--param):\n ";
    // Starts at 1 for the blank that already follows the line end. A name moves to a new line when
    // its own blank and letters would take the line past 88 columns.
    std::size_t lineLength = 1;
    for (const std::string& name : modelParameterNames()) {
        if (lineLength + 1 + name.size() > 88) {
            text += "\n ";
            lineLength = 1;
        }
        text += " " + name;
        lineLength += 1 + name.size();
    }
    text += "\nSee docs/virtual-board.md for the script and trace formats.\n"
            "\nExamples:\n"
            "  kerbitsim -- kerbittest -devlist\n"
            "  kerbitsim --boards 4 --trace trace.txt -- kerbittest -circuit 11 -table v.tst\n";
    return text;
}
