/*
 * Checks the two text functions behind the campaign's index, coverageOf() and indexPage(), on
 * strings alone. No campaign folder is needed and kerbitreport is not run.
 */
#include "Reports.h"

#include <gtest/gtest.h>

namespace {

TEST(Reports, CoverageLineOfAResultFileAndNothingElse) {
    EXPECT_EQ(coverageOf(".FAULTS\n\nXX11\n\n.COVERAGE\n\n53 / 126 = 42.063492 %\n"),
              "53 / 126 = 42.063492 %");
    EXPECT_EQ(coverageOf(".PATTERNS\n\n00H\n"), "");
    // The keyword is there, but only white space follows it.
    EXPECT_EQ(coverageOf(".COVERAGE\n"), "");
    // A doctored file cannot put markup on the page.
    EXPECT_EQ(coverageOf(".COVERAGE\n\n<script>1</script>\n"), "");
}

TEST(Reports, IndexHasPerChipACircuitByMethodTableLinkingEachReport) {
    // Circuit 11 lacks a current result and circuit 16 a report, so both kinds of gap occur. Chip
    // lot4-07 has no rows, yet still gets its heading and a table.
    const std::string page =
        indexPage({{"kerbit0",
                    {{11, "NA2", {"3 / 18 = 16.666667 %", ""}, "reports/kerbit0/c11/report.html"},
                     {16, "C17", {"1 / 2 = 50.000000 %", "2 / 2 = 100.000000 %"}, ""}}},
                   {"lot4-07", {}}},
                  {Method::voltage, Method::current}, "all defects", true);
    EXPECT_NE(page.find("<a href=\"reports/index.html\">The campaign's report</a>"),
              std::string::npos);
    EXPECT_NE(page.find("<h2>Chip kerbit0</h2>\n<table>\n"), std::string::npos);
    EXPECT_NE(page.find("<h2>Chip lot4-07</h2>"), std::string::npos);
    EXPECT_NE(page.find("<th>voltage</th><th>current</th>"), std::string::npos);
    // The empty second entry becomes a dash under "current", which keeps the columns in line.
    EXPECT_NE(page.find("<td>3 / 18 = 16.666667 %</td><td>&ndash;</td>"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"reports/kerbit0/c11/report.html\">report</a>"),
              std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST(Reports, APoolCampaignHasOneTableWithoutAChipHeading) {
    const std::string page =
        indexPage({{"", {{11, "NA2", {""}, ""}}}}, {Method::voltage}, "stuck-at cells", false);
    // The empty chip name suppresses the heading, and the false flag the link to the campaign's
    // report.
    EXPECT_EQ(page.find("<h2>"), std::string::npos);
    EXPECT_EQ(page.find("reports/index.html"), std::string::npos);
    // The first dash is the missing coverage, the second the missing report.
    EXPECT_NE(page.find("<tr><td>11</td><td>NA2</td><td>&ndash;</td><td>&ndash;</td></tr>"),
              std::string::npos);
}

} // namespace
