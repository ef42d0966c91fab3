// report.json: the report's data and summaries, as docs/report.md describes the schema.
#pragma once

#include "Report.h"

#include <string>

#include "TextOut.h"

std::string reportJson(const Report& report);
void writeReportJson(const Report& report, TextOut& out);

// A JSON string literal of the text (quotes, backslashes and control characters escaped),
// always valid JSON: a byte that is not part of valid UTF-8 becomes U+FFFD.
std::string jsonString(const std::string& text);

// The text's bytes as a JSON string of their base64 encoding (RFC 4648), so that a path that
// is not valid UTF-8 is kept exactly.
std::string jsonBase64(const std::string& bytes);
