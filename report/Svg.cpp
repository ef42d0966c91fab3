#include "Svg.h"

#include <cstdio>

const StatusColour& statusColour(bool byVoltage, bool byCurrent) {
    if (byVoltage && byCurrent)
        return bothColour;
    if (byVoltage)
        return voltageOnlyColour;
    if (byCurrent)
        return currentOnlyColour;
    return neitherColour;
}

std::string htmlEscape(const std::string& text) {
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
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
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
        out += svgRect(x, y - 9, 10, 10, cssClass);
        out += svgText(x + 14, y, label);
        x += 28 + 6.5 * static_cast<double>(label.size());
    }
    return out + "</g>";
}
