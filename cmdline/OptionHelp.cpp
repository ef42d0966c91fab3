// The --help text, laid out from the option table as GNU programs lay it out.
#include "CommandLine.h"

#include <algorithm>

namespace {

// Descriptions start in this column unless an option's own column is narrower; an option
// wider than the limit puts its description on the next line.
constexpr size_t widestOptionColumn = 29;

std::string leftPart(const OptionSpec& spec) {
    std::string text = spec.shortName != 0 ? std::string("  -") + spec.shortName + ", " : "      ";
    text += "--" + std::string(spec.longName);
    if (!spec.valueName.empty()) {
        text += " " + std::string(spec.valueName);
    }
    return text;
}

} // namespace

std::string optionList(const ProgramSpec& program) {
    std::vector<OptionSpec> specs(program.options.begin(), program.options.end());
    specs.push_back({"help", program.helpShortName, "", "print this help and exit"});
    specs.push_back({"version", program.versionShortName, "", "print the version and exit"});

    size_t column = 0;
    for (const OptionSpec& spec : specs) {
        const size_t width = leftPart(spec).size() + 2;
        if (width <= widestOptionColumn) {
            column = std::max(column, width);
        }
    }
    std::string text;
    for (const OptionSpec& spec : specs) {
        std::string line = leftPart(spec);
        if (line.size() + 2 > column) {
            text += line + "\n";
            line.clear();
        }
        line.resize(column, ' ');
        std::string_view help = spec.help;
        for (;;) {
            const size_t newline = help.find('\n');
            text += line + std::string(help.substr(0, newline)) + "\n";
            if (newline == std::string_view::npos) {
                break;
            }
            help.remove_prefix(newline + 1);
            line.assign(column, ' ');
        }
    }
    return text;
}

std::string helpText(const ProgramSpec& program) {
    std::string text(program.usage);
    if (!text.empty() && !text.ends_with("\n\n")) {
        text += text.ends_with('\n') ? "\n" : "\n\n";
    }
    text += optionList(program);
    if (!program.epilogue.empty()) {
        text += "\n" + std::string(program.epilogue);
        if (!text.ends_with('\n')) {
            text += '\n';
        }
    }
    return text;
}
