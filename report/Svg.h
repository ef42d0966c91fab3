// Small pieces of SVG and HTML text shared by the pictures of the page.
#pragma once

#include <string>

// Colours of the four ways a defect can fare, shared by every picture and its legend.
struct StatusColour {
    const char* cssClass;
    const char* label;
    const char* colour;
};
inline constexpr StatusColour voltageOnlyColour = {"s-voltage", "voltage only", "#1f77b4"};
inline constexpr StatusColour currentOnlyColour = {"s-current", "current only", "#ff7f0e"};
inline constexpr StatusColour bothColour = {"s-both", "both", "#6a3d9a"};
inline constexpr StatusColour neitherColour = {"s-neither", "neither", "#d9d9d9"};

// The colour of a defect by the methods that detect it.
const StatusColour& statusColour(bool byVoltage, bool byCurrent);

std::string htmlEscape(const std::string& text);

// A number for an SVG attribute, without trailing zeros.
std::string svgNumber(double value);

// <rect> with the given class, place and optional hover text (its <title>).
std::string svgRect(double x, double y, double width, double height, const std::string& cssClass,
                    const std::string& hover = {});

// <text> at (x, y); `extra` holds further attributes (anchor, transform).
std::string svgText(double x, double y, const std::string& text, const std::string& extra = {});

// A legend: one swatch and label per entry, laid out in a row from (x, y).
std::string svgLegend(double x, double y,
                      std::initializer_list<std::pair<std::string, std::string>> entries);
