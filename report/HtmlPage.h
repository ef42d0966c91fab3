// report.html: one self-contained page (inline CSS and SVG, no script, nothing loaded from
// elsewhere) that opens from file:// and prints on paper.
#pragma once

#include "Report.h"

#include <string>

// More vectors than this are shown in the detection matrix in groups of consecutive vectors.
inline constexpr int matrixColumnLimit = 64;

std::string reportHtml(const Report& report);

// A whole page with the report's style: the title as <title> and <h1>, the body, a footer.
std::string htmlDocument(const std::string& title, const std::string& body,
                         const std::string& footer);

// <section id=...><h2>title</h2>body</section>
std::string pageSection(const std::string& id, const std::string& title, const std::string& body);
