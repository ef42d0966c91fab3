// Small pieces of SVG and HTML text shared by the pictures of the page.
#pragma once

#include <string>
#include <vector>

// Colours of the ways a defect or a cell can fare, shared by every picture, its legend and the
// page's style: the Okabe-Ito palette and three greys, chosen so that every pair of marks that
// share a picture stays at least 15 CIEDE2000 apart under simulated protanopia, deuteranopia
// and tritanopia (Palette_test computes it).
struct StatusColour {
    const char* cssClass;
    const char* label;
    const char* colour;
};
inline constexpr StatusColour voltageOnlyColour = {"s-voltage", "voltage only", "#D55E00"};
inline constexpr StatusColour currentOnlyColour = {"s-current", "current only", "#56B4E9"};
inline constexpr StatusColour bothColour = {"s-both", "both", "#0072B2"};
inline constexpr StatusColour neitherColour = {"s-neither", "neither", "#5A5A5A"};
inline constexpr StatusColour notDetectedColour = {"s-none", "not detected", "#E0E0E0"};
inline constexpr StatusColour referenceColour = {"s-reference", "reference cell", "#000000"};
inline constexpr StatusColour untestedColour = {"s-untested", "not tested", "#FFFFFF"};
inline constexpr StatusColour otherColour = {"s-other", "other circuits", "#8C8C8C"};
inline constexpr StatusColour eitherColour = {"s-either", "either", "#000000"};
inline constexpr StatusColour backgroundColour = {"s-background", "page", "#FFFFFF"};

// The marks each picture sets side by side (its legend), for the colour test.
struct PictureMarks {
    const char* picture;
    std::vector<const StatusColour*> marks;
};
const std::vector<PictureMarks>& pictureMarks();

// The page's CSS rules for every colour above (fills, and strokes for the curves).
std::string paletteCss();

// The colour of a defect by the methods that detect it.
const StatusColour& statusColour(bool byVoltage, bool byCurrent);

// The one HTML escape of the project's pages: & < > " and ', with any byte that is not part
// of valid UTF-8 made U+FFFD, so that a page is valid UTF-8 whatever the bytes of a path.
std::string htmlEscape(const std::string& text);

// The text with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string validUtf8(const std::string& text);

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
