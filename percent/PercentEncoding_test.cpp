/*
 * Checks exact encodings, a round trip over all 256 byte values, and the rejection of broken
 * escapes.
 */
#include "PercentEncoding.h"

#include <gtest/gtest.h>

namespace {

TEST(PercentEncoding, BytesOutsideTheKeptSetAreEncodedAndEveryTextReadsBack) {
    EXPECT_EQ(percentEncoded("Az09._/:+-"), "Az09._/:+-");
    EXPECT_EQ(percentEncoded("a b=c%\n\xff"), "a%20b%3Dc%25%0A%FF");
    std::string every;
    for (int c = 0; c < 256; ++c) {
        every += static_cast<char>(c);
    }
    EXPECT_EQ(percentDecoded(percentEncoded(every)), every);
    EXPECT_EQ(percentDecoded("my%20board%2f"), "my board/");
}

TEST(PercentEncoding, AnEscapeWithoutTwoHexDigitsIsNoText) {
    // In "a%%20" the first '%' is followed by another '%', which is no hex digit.
    for (const char* bad : {"a%2", "%", "%zz", "%2g", "a%%20"}) {
        EXPECT_EQ(percentDecoded(bad), std::nullopt) << bad;
    }
}

} // namespace
