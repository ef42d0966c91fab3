// Answers fixed by a test script, per cell address and input byte.
//
// Text format, one statement per line, '#' starts a comment:
//   cell BLOCK COLUMN ROW [default=ANSWER] [INPUT=ANSWER ...]
// Numbers are decimal, 0x hexadecimal or 0b binary. A listed cell answers INPUT with ANSWER,
// any other input with its default; without a default those inputs, and every cell not
// listed, answer as the model behind the script. Later statements for a cell add to or
// override earlier ones.
#pragma once

#include "ChipModel.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

struct ScriptedCell {
    std::optional<uint8_t> defaultAnswer;
    std::array<std::optional<uint8_t>, 256> answers;
};

// Cell address: block, column, row.
using CellAddress = std::tuple<uint8_t, uint8_t, uint8_t>;

struct ScriptedAnswers {
    std::map<CellAddress, ScriptedCell> cells;

    // The scripted answer, or none when the script leaves it to the model.
    std::optional<uint8_t> find(uint8_t block, uint8_t column, uint8_t row, uint8_t input) const;
};

// Parses a script. On failure returns none and puts "NAME:LINE: what is wrong" into `error`.
std::optional<ScriptedAnswers>
parseScriptedAnswers(const std::string& text, const std::string& sourceName, std::string& error);

// Reads and parses a script file; a file that cannot be read is an error too.
std::optional<ScriptedAnswers> loadScriptedAnswers(const std::string& path, std::string& error);

// A chip whose scripted cells answer from the script and all others from `fallback`. The
// scripted byte is what the cell gives with the BiCM switch on; while it is off, the pass bit
// reads 1, as on a real board.
class ScriptedModel : public ChipModel {
  public:
    ScriptedModel(ScriptedAnswers script, std::unique_ptr<ChipModel> fallback);
    uint8_t answer(uint8_t block, uint8_t column, uint8_t row, uint8_t input, bool bicmOn) override;

  private:
    ScriptedAnswers script;
    std::unique_ptr<ChipModel> fallback;
};
