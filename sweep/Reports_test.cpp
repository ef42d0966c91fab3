#include "Reports.h"

#include <gtest/gtest.h>

namespace {

TEST(Reports, CoverageLineOfAResultFile) {
    EXPECT_EQ(coverageOf(".FAULTS\n\nXX11\n\n.COVERAGE\n\n53 / 126 = 42.063492 %\n"),
              "53 / 126 = 42.063492 %");
    EXPECT_EQ(coverageOf(".PATTERNS\n\n00H\n"), "");
    EXPECT_EQ(coverageOf(".COVERAGE\n"), "");
}

TEST(Reports, IndexHasACircuitByMethodTableLinkingEachReport) {
    const std::string page =
        indexPage({{11, "NA2", {"3 / 18 = 16.666667 %", ""}, "reports/c11/report.html"},
                   {16, "C17<x>", {"1 / 2 = 50.000000 %", "2 / 2 = 100.000000 %"}, ""}},
                  {Method::voltage, Method::current}, "all defects");
    EXPECT_NE(page.find("<th>voltage</th><th>current</th>"), std::string::npos);
    EXPECT_NE(page.find("<td>3 / 18 = 16.666667 %</td><td>&ndash;</td>"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"reports/c11/report.html\">report</a>"), std::string::npos);
    EXPECT_NE(page.find("C17&lt;x&gt;"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

} // namespace
