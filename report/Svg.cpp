/*
 * Builds the SVG, HTML and CSS text of the pictures as plain strings. Coordinates pass through
 * svgNumber, and visible text through htmlEscape, which first runs validUtf8, so svgRect, svgText
 * and svgLegend share one way of writing each. Class names and the extra attributes go in as
 * given, so callers must pass text that is already valid inside a tag. The colour constants feed
 * both statusColour and paletteCss, which ties an element's class to its rule in the style.
 */
#include "Svg.h"

#include <cstdio>

const StatusColour& statusColour(bool byVoltage, bool byCurrent) {
    // The double case must come first: with the single tests ahead of it, a defect found by both
    // methods would be coloured as found by voltage only.
    if (byVoltage && byCurrent)
        return bothColour;
    if (byVoltage)
        return voltageOnlyColour;
    if (byCurrent)
        return currentOnlyColour;
    return neitherColour;
}

const std::vector<PictureMarks>& pictureMarks() {
    // Built at the first call and kept for the whole run, so the returned reference stays valid.
    // The pointers lead to the header's inline constants, which also live that long.
    static const std::vector<PictureMarks> pictures = {
        {"class bars", {&voltageOnlyColour, &currentOnlyColour, &bothColour, &neitherColour}},
        {"detection matrix",
         {&voltageOnlyColour, &currentOnlyColour, &bothColour, &notDetectedColour}},
        {"chip map",
         {&voltageOnlyColour, &currentOnlyColour, &bothColour, &neitherColour, &referenceColour,
          &untestedColour, &otherColour}},
        {"lot map",
         {&voltageOnlyColour, &currentOnlyColour, &bothColour, &neitherColour, &untestedColour}},
        {"coverage curves",
         {&voltageOnlyColour, &currentOnlyColour, &eitherColour, &backgroundColour}},
    };
    return pictures;
}

std::string paletteCss() {
    std::string css;
    for (const StatusColour* colour :
         {&voltageOnlyColour, &currentOnlyColour, &bothColour, &neitherColour, &notDetectedColour,
          &referenceColour, &otherColour})
        css += "." + std::string(colour->cssClass) + " { fill: " + colour->colour + "; }\n";
    // White needs an outline to show on a white page, so this class is written apart from the
    // loop. The s-none rule here only adds a thin stroke to the fill the loop has already given
    // it.
    css += ".s-untested { fill: " + std::string(untestedColour.colour) +
           "; stroke: #999; }\n.s-none { stroke: #ccc; stroke-width: 0.5; }\n";
    css += ".c-voltage, .k-voltage { stroke: " + std::string(voltageOnlyColour.colour) + "; }\n";
    css += ".c-current, .k-current { stroke: " + std::string(currentOnlyColour.colour) + "; }\n";
    // The dash patterns set these curves apart by more than colour: 5 3 here, 2 2 for the
    // reference line.
    css += ".c-either, .k-either { stroke: " + std::string(eitherColour.colour) +
           "; stroke-dasharray: 5 3; }\n";
    css += ".c-reference, .k-reference { stroke: " + std::string(neitherColour.colour) +
           "; stroke-dasharray: 2 2; }\n";
    css += ".venn-a { fill: " + std::string(voltageOnlyColour.colour) +
           "; fill-opacity: 0.35; }\n.venn-b { fill: " + currentOnlyColour.colour +
           "; fill-opacity: 0.35; }\n.venn-c { fill: " + bothColour.colour +
           "; fill-opacity: 0.35; }\n";
    return css;
}

std::string validUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Plain char may be signed, in which case 0xC2 would read as negative and fail the range tests
    // below.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // No step in the loop header: a valid sequence advances by its length, a bad byte by one.
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = byte(i);
        size_t length = 0;
        unsigned low = 0x80, high = 0xBF; // the range of the second byte
        if (c < 0x80)
            length = 1;
        else if (c >= 0xC2 && c <= 0xDF)
            length = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // After 0xE0 a second byte under 0xA0 would be an overlong form; after 0xED one over
            // 0x9F would encode a surrogate.
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            // The same for four bytes: 0xF0 needs at least 0x90 to avoid overlong forms, and 0xF4
            // at most 0x8F to stay within U+10FFFF.
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        }
        // Length is still 0 for a stray continuation byte, 0xC0, 0xC1 or anything above 0xF4. The
        // second test catches a sequence cut off by the end of the text before its bytes are read.
        bool valid = length > 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = byte(i + k);
            valid = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        }
        if (valid) {
            out.append(text, i, length);
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Only the first byte is given up, and the next is judged afresh. E2 82 41 becomes two
            // replacement characters and then A, so the good letter survives.
            ++i;
        }
    }
    return out;
}

std::string htmlEscape(const std::string& raw) {
    const std::string text = validUtf8(raw);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string svgNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string out = text;
    // Two decimals are always printed for a finite number, so the stripping stops at the point at
    // the latest: 100.00 becomes 100. and then 100, while 1.50 becomes 1.5.
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
    // A small negative such as -0.001 prints as -0.00 and is stripped to -0.
    return out == "-0" ? "0" : out;
}

std::string svgRect(double x, double y, double width, double height, const std::string& cssClass,
                    const std::string& hover) {
    std::string out = "<rect class=\"" + cssClass + "\" x=\"" + svgNumber(x) + "\" y=\"" +
                      svgNumber(y) + "\" width=\"" + svgNumber(width) + "\" height=\"" +
                      svgNumber(height) + "\"";
    if (hover.empty())
        return out + "/>";
    return out + "><title>" + htmlEscape(hover) + "</title></rect>";
}

std::string svgText(double x, double y, const std::string& text, const std::string& extra) {
    return "<text x=\"" + svgNumber(x) + "\" y=\"" + svgNumber(y) + "\"" +
           (extra.empty() ? "" : " " + extra) + ">" + htmlEscape(text) + "</text>";
}

std::string svgLegend(double x, double y,
                      std::initializer_list<std::pair<std::string, std::string>> entries) {
    std::string out = "<g class=\"legend\">";
    for (const auto& [cssClass, label] : entries) {
        // y is the text baseline, so the swatch spans y - 9 to y + 1 beside the label.
        out += svgRect(x, y - 9, 10, 10, cssClass);
        out += svgText(x + 14, y, label);
        // The width is an estimate of 6.5 units per char plus 28 for swatch and gaps: "both" moves
        // the next entry on by 54.
        x += 28 + 6.5 * static_cast<double>(label.size());
    }
    return out + "</g>";
}
