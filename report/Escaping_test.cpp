/*
 * Checks the text helpers of the report's output formats against fixed expected strings, one set
 * for CSV, JSON and HTML quoting and one for SVG numbers.
 */
#include "CsvTables.h"
#include "JsonReport.h"
#include "Svg.h"

#include <gtest/gtest.h>

namespace {

// Paths and names reach the files as given; each format must keep them intact.
TEST(Escaping, EachFormatKeepsTheTextIntact) {
    const struct {
        std::string text, csv, json, html;
    } cases[] = {
        {"C17#03_CxBI0&AI1", "C17#03_CxBI0&AI1", "\"C17#03_CxBI0&AI1\"", "C17#03_CxBI0&amp;AI1"},
        {"a,b", "\"a,b\"", "\"a,b\"", "a,b"},
        {"say \"x\"", "\"say \"\"x\"\"\"", "\"say \\\"x\\\"\"", "say &quot;x&quot;"},
        {"line\nend", "\"line\nend\"", "\"line\\u000aend\"", "line\nend"},
        {"<b>'\\", "<b>'\\", "\"<b>'\\\\\"", "&lt;b&gt;&#39;\\"},
    };
    // The trace names the input text in a failure, since the loop shares its expectations between
    // the cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(csvField(c.text), c.csv);
        EXPECT_EQ(jsonString(c.text), c.json);
        EXPECT_EQ(htmlEscape(c.text), c.html);
    }
}

// Two decimals are kept at most, and a tiny negative such as -0.001 comes out as 0 without its
// minus sign.
TEST(Escaping, SvgNumbersHaveNoTrailingZeros) {
    EXPECT_EQ(svgNumber(12), "12");
    EXPECT_EQ(svgNumber(12.5), "12.5");
    EXPECT_EQ(svgNumber(1.0 / 3), "0.33");
    EXPECT_EQ(svgNumber(-0.001), "0");
}

} // namespace
