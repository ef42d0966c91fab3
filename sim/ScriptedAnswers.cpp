/*
 * Parses a text script of fixed cell answers and serves them in front of another chip model. The
 * parser splits the text into lines and words and applies them in turn to a single
 * ScriptedAnswers; it stops at the first bad line and drops the half-filled script. ScriptedModel
 * then looks up each request there and passes on what the script leaves open.
 */
#include "ScriptedAnswers.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

// A byte written as decimal, 0x hexadecimal or 0b binary.
std::optional<uint8_t> parseByte(const std::string& text) {
    int base = 10;
    std::size_t start = 0;
    // A bare "0x" is too short for a prefix, is read as decimal and fails at the x. A leading zero
    // does not mean octal: "08" is 8.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        start = 2;
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) {
        base = 2;
        start = 2;
    }
    if (start >= text.size()) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        // 99 is above all three bases, so a character that is no digit fails the same test as a
        // digit too large for the base, such as 2 in binary.
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : 99;
        if (digit >= base) {
            return std::nullopt;
        }
        value = value * base + digit;
        // Testing after each digit keeps the value from overflowing, however long the text.
        if (value > 255) {
            return std::nullopt;
        }
    }
    return uint8_t(value);
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream stream(line.substr(0, line.find('#')));
    std::vector<std::string> result;
    for (std::string word; stream >> word;) {
        result.push_back(word);
    }
    return result;
}

// Applies one "cell" statement; returns what is wrong with it, or an empty text.
std::string applyCellStatement(const std::vector<std::string>& line, ScriptedAnswers& script) {
    if (line.size() < 4) {
        return "expected 'cell BLOCK COLUMN ROW' followed by INPUT=ANSWER pairs";
    }
    const std::optional<uint8_t> block = parseByte(line[1]);
    const std::optional<uint8_t> column = parseByte(line[2]);
    const std::optional<uint8_t> row = parseByte(line[3]);
    if (!block || (*block != 0x00 && *block != 0x80)) {
        return "block '" + line[1] + "' is neither 0x00 nor 0x80";
    }
    if (!column || !row) {
        return "column and row must be numbers from 0 to 255";
    }
    // Finds or creates the entry, so a later statement for the same address works on what earlier
    // ones left.
    ScriptedCell& cell = script.cells[{*block, *column, *row}];
    for (std::size_t i = 4; i < line.size(); ++i) {
        const std::string& pair = line[i];
        // The split is at the first '=', so "1=2=3" leaves "2=3" as the answer, which parseByte()
        // refuses.
        const std::size_t equals = pair.find('=');
        if (equals == std::string::npos) {
            return "expected INPUT=ANSWER or default=ANSWER, got '" + pair + "'";
        }
        const std::string key = pair.substr(0, equals);
        const std::optional<uint8_t> answer = parseByte(pair.substr(equals + 1));
        if (!answer) {
            return "answer in '" + pair + "' is not a number from 0 to 255";
        }
        if (key == "default") {
            cell.defaultAnswer = answer;
            continue;
        }
        const std::optional<uint8_t> input = parseByte(key);
        if (!input) {
            return "input in '" + pair + "' is not a number from 0 to 255";
        }
        // Indexed by value, so 3 and 0b11 name the same slot and the later one wins.
        cell.answers[*input] = answer;
    }
    return {};
}

} // namespace

std::optional<uint8_t> ScriptedAnswers::find(uint8_t block, uint8_t column, uint8_t row,
                                             uint8_t input) const {
    auto found = cells.find({block, column, row});
    if (found == cells.end()) {
        return std::nullopt;
    }
    const ScriptedCell& cell = found->second;
    // Both may be empty; the caller then gets none, just as for a cell not listed.
    return cell.answers[input] ? cell.answers[input] : cell.defaultAnswer;
}

std::optional<ScriptedAnswers>
parseScriptedAnswers(const std::string& text, const std::string& sourceName, std::string& error) {
    ScriptedAnswers script;
    std::istringstream stream(text);
    int lineNumber = 0;
    for (std::string line; std::getline(stream, line);) {
        // Blank and comment lines count too, so the number matches the line in the file.
        ++lineNumber;
        const std::vector<std::string> statement = words(line);
        if (statement.empty()) {
            continue;
        }
        std::string problem = statement[0] == "cell" ? applyCellStatement(statement, script)
                                                     : "unknown statement '" + statement[0] + "'";
        if (!problem.empty()) {
            error = sourceName + ":" + std::to_string(lineNumber) + ": " + problem;
            return std::nullopt;
        }
    }
    return script;
}

std::optional<ScriptedAnswers> loadScriptedAnswers(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses keep this from being read as a function declaration.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.is_open() || file.bad()) {
        error = path + ": cannot read the script";
        return std::nullopt;
    }
    return parseScriptedAnswers(text, path, error);
}

// The parameters hide the members of the same name, so code in the body would see the moved-from
// ones. The fallback must not be null, as answer() calls it unchecked.
ScriptedModel::ScriptedModel(ScriptedAnswers script, std::unique_ptr<ChipModel> fallback)
    : script(std::move(script)), fallback(std::move(fallback)) {}

uint8_t ScriptedModel::answer(uint8_t block, uint8_t column, uint8_t row, uint8_t input,
                              bool bicmOn) {
    const std::optional<uint8_t> scripted = script.find(block, column, row, input);
    if (!scripted) {
        return fallback->answer(block, column, row, input, bicmOn);
    }
    // With the switch off a scripted 0x06 becomes 0x07. The fallback is given bicmOn instead, and
    // its byte is not altered here.
    return bicmOn ? *scripted : uint8_t(*scripted | 1);
}
