#include "Catalogue.h"

#include <gtest/gtest.h>

TEST(Catalogue, HoldsEighteenCircuits) { EXPECT_EQ(circuitCount(), 18); }
