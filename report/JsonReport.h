// report.json: the report's data and summaries, as docs/report.md describes the schema.
#pragma once

#include "Report.h"

#include <string>

std::string reportJson(const Report& report);

// A JSON string literal of the text (quotes, backslashes and control characters escaped).
std::string jsonString(const std::string& text);
