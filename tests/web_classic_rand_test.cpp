// web_classic_rand_test.cpp: the browser build's rand() draws the native C
// library's numbers for every seed, so a seed places the same ring of dots.
#include <gtest/gtest.h>

#include <cstdlib>

#include "classic_rand.h"

namespace {

class ClassicRand : public ::testing::TestWithParam<unsigned> {};

TEST_P(ClassicRand, DrawsTheCLibrarysNumbers)
{
    std::srand(GetParam());
    classic_srand(GetParam());
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(classic_rand(), std::rand()) << "number " << i;
}

// 0 seeds as 1; the top bit set makes the first word negative.
INSTANTIATE_TEST_SUITE_P(Seeds, ClassicRand, ::testing::Values(0u, 1u, 7u, 1999u, 123456789u, 0x80000000u, 0xFFFFFFFFu));

}  // namespace
