// Defect names of every circuit's cells, cell 1 first (cell 0, the reference cell, has none).
// Each list reads as the chip documentation gives it, so it can be checked name by name.
#pragma once

namespace cellnames {

// Kept in the documentation's flowing layout, not aligned into columns.
// clang-format off

// Circuit 0, "NO42", cells 1 to 44.
inline constexpr const char* no42Names[] = {
    "A/B", "A/C", "A/D", "A/gnd", "A/n1", "A/C/D/n1/n2", "A/n3", "A/Q", "A/vdd", "B/C", "B/D",
    "B/gnd", "B/n1", "B/C/n1/n2", "B/n3", "B/Q", "B/vdd", "C/D", "C/gnd", "C/n1", "C/n1/n2",
    "C/B/n3", "C/Q", "C/vdd", "D/gnd", "D/n1", "D/C/n1/n2", "D/n3", "D/Q", "D/vdd", "n1/gnd",
    "n1/n2", "n1/n3", "n1/Q", "n1/vdd", "n2/gnd", "n2/n3", "n2/Q", "n2/vdd", "n3/gnd", "n3/n2/Q",
    "n3/vdd", "Q/gnd", "Q/vdd",
};

// Circuit 1, "ON1", cells 1 to 27.
inline constexpr const char* on1Names[] = {
    "A/B", "A/C", "A/D", "A/gnd", "A/n1", "A/Q", "A/vdd", "B/C", "B/D", "B/gnd", "B/Q/n1", "B/Q",
    "B/vdd", "C/D", "C/gnd", "C/n1", "C/Q", "C/vdd", "D/gnd", "D/n1", "D/Q", "D/vdd", "n1/gnd",
    "n1/D/vdd", "Q/gnd", "n1/Q", "Q/vdd",
};

// Circuit 2, "ON3", cells 1 to 27.
inline constexpr const char* on3Names[] = {
    "A/B", "A/C", "A/D", "A/gnd", "A/Q/n1", "A/Q", "A/vdd", "B/C", "B/D", "B/gnd", "B/n1", "B/Q",
    "B/vdd", "C/D", "C/gnd", "C/Q/n1", "C/Q", "C/vdd", "D/gnd", "D/Q/n1", "D/Q", "D/vdd", "n1/gnd",
    "n1/B/vdd", "Q/gnd", "n1/Q", "Q/vdd",
};

// Circuit 3, "AN1", cells 1 to 27.
inline constexpr const char* an1Names[] = {
    "A/B", "A/C", "A/D", "A/gnd", "A/n1", "A/Q", "A/vdd", "B/C", "B/D", "B/gnd", "B/n1", "B/Q",
    "B/vdd", "C/D", "C/gnd", "C/n1", "C/Q", "C/vdd", "D/gnd", "D/n1", "D/Q", "D/vdd", "n1/B/gnd",
    "n1/vdd", "Q/gnd", "n1/Q", "Q/vdd",
};

// Circuit 4, "AN3", cells 1 to 27.
inline constexpr const char* an3Names[] = {
    "A/B", "A/C", "A/D", "A/gnd", "A/n1", "A/Q", "A/vdd", "B/C", "B/D", "B/gnd", "B/n1", "B/Q",
    "B/vdd", "C/D", "C/gnd", "C/n1", "C/Q", "C/vdd", "D/gnd", "D/n1", "D/Q", "D/vdd", "n1/A/gnd",
    "n1/vdd", "Q/gnd", "n1/Q", "Q/vdd",
};

// Circuit 5, "NA4", cells 1 to 20.
inline constexpr const char* na4Names[] = {
    "A/B", "A/C", "A/D", "A/gnd", "A/Q", "A/vdd", "B/C", "B/D", "B/gnd", "B/Q", "B/vdd", "C/D",
    "C/gnd", "C/Q", "C/vdd", "D/gnd", "D/Q", "D/vdd", "Q/gnd", "Q/vdd",
};

// Circuit 6, "NO4", cells 1 to 20.
inline constexpr const char* no4Names[] = {
    "A/B", "A/C", "A/D", "A/gnd", "A/Q", "A/vdd", "B/C", "B/D", "B/gnd", "B/Q", "B/vdd", "C/D",
    "C/gnd", "C/Q", "C/vdd", "D/gnd", "D/Q", "D/vdd", "Q/gnd", "Q/vdd",
};

// Circuit 7, "NO3", cells 1 to 14.
inline constexpr const char* no3Names[] = {
    "A/B", "A/C", "A/gnd", "A/Q", "A/vdd", "B/C", "B/gnd", "B/Q", "B/vdd", "C/gnd", "C/Q", "C/vdd",
    "Q/gnd", "Q/vdd",
};

// Circuit 8, "NA3", cells 1 to 14.
inline constexpr const char* na3Names[] = {
    "A/B", "A/C", "A/gnd", "A/Q", "A/vdd", "B/C", "B/gnd", "B/Q", "B/vdd", "C/gnd", "C/Q", "C/vdd",
    "Q/gnd", "Q/vdd",
};

// Circuit 9, "EO1", cells 1 to 27.
inline constexpr const char* eo1Names[] = {
    "A/B", "A/gnd", "A/n1", "A/n2", "A/B/n3", "A/Q", "A/vdd", "B/gnd", "B/n1", "B/n2", "B/n3",
    "B/Q", "B/vdd", "n1/gnd", "n1/n2", "n1/n3", "n1/vdd", "n2/B/n1/Q/gnd", "n2/n3", "n2/vdd",
    "n3/B/n1/gnd", "n3/vdd", "Q/gnd", "n1/Q", "n2/Q", "n3/B/Q", "Q/vdd",
};

// Circuit 10, "EN1", cells 1 to 20.
inline constexpr const char* en1Names[] = {
    "A/B", "A/gnd", "A/n1", "A/n1/n2", "A/Q", "A/vdd", "B/gnd", "B/n1", "B/A/n1/n2", "B/Q", "B/vdd",
    "n1/gnd", "n1/n2", "n1/vdd", "n2/gnd", "n2/n1/A/Q/vdd", "Q/gnd", "n1/Q", "n2/Q", "Q/vdd",
};

// Circuit 11, "NA2", cells 1 to 9.
inline constexpr const char* na2Names[] = {
    "A/B", "A/gnd", "A/Q", "A/vdd", "B/gnd", "B/Q", "B/vdd", "Q/gnd", "Q/vdd",
};

// Circuit 12, "NA2" with opens, cells 1 to 13.
inline constexpr const char* na2OpensNames[] = {
    "NA2_01", "NA2_02", "NA2_03", "NA2_04", "NA2_05", "NA2_06", "NA2_07", "NA2_08", "NA2_09",
    "NA2_10", "NA2_11", "NA2_12", "NA2_13",
};

// Circuit 13, "NO2", cells 1 to 9.
inline constexpr const char* no2Names[] = {
    "A/B", "A/gnd", "A/Q", "A/vdd", "B/gnd", "B/Q", "B/vdd", "Q/gnd", "Q/vdd",
};

// Circuit 14, "IN1", cells 1 to 5.
inline constexpr const char* in1Names[] = {
    "A/gnd", "A/vdd", "A/Q", "Q/gnd", "Q/vdd",
};

// Circuit 15, "CB1", cells 1 to 85.
inline constexpr const char* cb1Names[] = {
    "I1/gnd", "I1/I2", "I1/I3", "I1/I4", "I1/K1", "I1/K2", "I1/N1", "I1/N2", "I1/N3", "I1/N4",
    "I1/N5", "I1/N6", "I1/O1", "I1/O2", "I1/vdd", "I2/gnd", "I2/I3", "I2/I4", "I2/K1", "I2/K2",
    "I2/N1", "I2/N2", "I2/N3", "I2/N4", "I2/N5", "I2/N6", "I2/O1", "I2/O2", "I2/vdd", "I3/gnd",
    "I3/I4", "I3/K1", "I2/K2", "I3/N1", "I3/N2", "I3/N3", "I3/N4", "I3/vdd", "I4/gnd", "I4/K1",
    "I4/K2", "I4/N1", "I4/N2", "I4/N3", "I4/N4", "I4/vdd", "K1/gnd", "K1/K2", "K1/N1", "K1/N2",
    "K1/N3", "K1/N4", "K1/N5", "K1/N6", "K1/O1", "K1/O2", "K1/vdd", "K2/gnd", "K2/N4", "K2/N5",
    "K2/N6", "K2/O1", "K2/O2", "K2/vdd", "N1/gnd", "N1/N2", "N1/N3", "N1/vdd", "N2/gnd", "N2/N3",
    "N2/N4", "N2/vdd", "N3/gnd", "N3/vdd", "N4/gnd", "N5/O1", "N5/vdd", "N6/O1", "N6/O2", "N6/vdd",
    "O1/gnd", "O1/O2", "O1/vdd", "O2/gnd", "O2/vdd",
};

// Circuit 16, "C17", cells 1 to 63.
inline constexpr const char* c17ShortsNames[] = {
    "A/B", "A/C", "A/C/D", "A/E", "A/n1", "A/n2", "Y1/Y2", "A/n2/n4", "n4/vdd", "n4/gnd", "A/gnd",
    "A/vdd", "B/C", "B/D", "B/E", "B/n2/n1", "B/n2", "B/n3", "B/n4", "n4/Y2", "n3/vdd", "B/gnd",
    "B/vdd", "C/D", "C/E", "C/n1", "C/n2", "Y1/gnd", "Y1/vdd", "n3/gnd", "C/n2/n4", "n3/Y2",
    "n3/Y1", "C/gnd", "C/vdd", "D/C/A/E", "D/n2/n1", "D/n2", "n3/n4", "D/n2/n4", "n2/vdd", "n2/gnd",
    "D/gnd", "D/vdd", "E/n1", "E/n2", "E/n4/n3", "E/n4", "n2/n4/Y2", "E/n4/Y2", "E/gnd", "E/vdd",
    "n1/n2", "n1/n3", "n1/n4", "n1/Y1", "Y2/gnd", "Y2/vdd", "n1/Y2", "n1/gnd", "n1/vdd", "n2/n3",
    "n2/n4",
};

// Circuit 17, "C17" with opens, cells 1 to 95.
inline constexpr const char* c17OpensNames[] = {
    "C17#01_AxAI0", "C17#02_BxAI2", "C17#03_CxBI0&AI1", "C17#04_C&AI1xBI0", "C17#05_C&BI0xAI1",
    "C17#06_DxBI1", "C17#07_ExBI3", "C17#08_QI1xBI2&AI3", "C17#09_QI1&BI2xAI3",
    "C17#10_QI1&AI3xBI2", "C17#11_QI0xAI4", "C17#12_QI2xBI4&AI5", "C17#13_QI2&BI4xAI5",
    "C17#14_QI2&AI5xBI4", "C17#15_QI3xBI5", "C17#16_QI4xY1", "C17#17_QI5xY2", "C17#18_I0#01",
    "C17#19_I0#02", "C17#20_I0#03", "C17#21_I0#04", "C17#22_I0#05", "C17#23_I0#06", "C17#24_I0#07",
    "C17#25_I0#08", "C17#26_I0#09", "C17#27_I0#10", "C17#28_I0#11", "C17#29_I0#12", "C17#30_I0#13",
    "C17#31_I1#01", "C17#32_I1#02", "C17#33_I1#03", "C17#34_I1#04", "C17#35_I1#05", "C17#36_I1#06",
    "C17#37_I1#07", "C17#38_I1#08", "C17#39_I1#09", "C17#40_I1#10", "C17#41_I1#11", "C17#42_I1#12",
    "C17#43_I1#13", "C17#44_I2#01", "C17#45_I2#02", "C17#46_I2#03", "C17#47_I2#04", "C17#48_I2#05",
    "C17#49_I2#06", "C17#50_I2#07", "C17#51_I2#08", "C17#52_I2#09", "C17#53_I2#10", "C17#54_I2#11",
    "C17#55_I2#12", "C17#56_I2#13", "C17#57_I3#01", "C17#58_I3#02", "C17#59_I3#03", "C17#60_I3#04",
    "C17#61_I3#05", "C17#62_I3#06", "C17#63_I3#07", "C17#64_I3#08", "C17#65_I3#09", "C17#66_I3#10",
    "C17#67_I3#11", "C17#68_I3#12", "C17#69_I3#13", "C17#70_I4#01", "C17#71_I4#02", "C17#72_I4#03",
    "C17#73_I4#04", "C17#74_I4#05", "C17#75_I4#06", "C17#76_I4#07", "C17#77_I4#08", "C17#78_I4#09",
    "C17#79_I4#10", "C17#80_I4#11", "C17#81_I4#12", "C17#82_I4#13", "C17#83_I5#01", "C17#84_I5#02",
    "C17#85_I5#03", "C17#86_I5#04", "C17#87_I5#05", "C17#88_I5#06", "C17#89_I5#07", "C17#90_I5#08",
    "C17#91_I5#09", "C17#92_I5#10", "C17#93_I5#11", "C17#94_I5#12", "C17#95_I5#13",
};

// clang-format on

} // namespace cellnames
