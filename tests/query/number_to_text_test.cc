#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "query/number_to_text.h"

namespace {

TEST(Number_To_Text, doubles_have_at_most_fourteen_significant_digits) {
  const std::pair<double, const char*> cases[] = {
      {0.1, "0.1"},       {1.0, "1"},          {0.0001, "0.0001"},
      {0.00001, "1e-05"}, {-0.00000025, "-2.5e-07"}, {1e13, "10000000000000"},
      {1e14, "1e+14"},    {1.0 / 3.0, "0.33333333333333"}};
  for (const auto& [value, text] : cases)
    EXPECT_EQ(to_string(value), text) << value;
}

TEST(Number_To_Text, integers_print_every_digit) {
  EXPECT_EQ(to_string(static_cast<long long>(-9223372036854775807LL - 1)),
            "-9223372036854775808");
  EXPECT_EQ(to_string(18446744073709551615ULL), "18446744073709551615");
  EXPECT_EQ(to_string(std::string("text")), "text");
}

TEST(Number_To_Text, fixed_decimals_round_and_keep_the_sign) {
  EXPECT_EQ(fixed_to_string(1.0, 3), "1.000");
  EXPECT_EQ(fixed_to_string(52.5, 7), "52.5000000");
  EXPECT_EQ(fixed_to_string(-0.0001, 3), "-0.000");
}

// glibc's printf writes the exact decimal value of the double, correctly
// rounded: every value must come out as it does, whether it lies on the
// grid of stored coordinates, near a half of the last digit or far off.
TEST(Number_To_Text, fixed_decimals_match_printf) {
  std::vector<double> values = {0.0,        -0.0,       0.00000004, -0.00000004, 0.00000005,
                                -0.00000005, 0.00000015, 1.00000025, -179.9999999, 180.0,
                                0.0005,     -0.0005,    0.0015,     2.675,       1e9,
                                -1e15,      1e300,      5e-324,     43.7384176,  7.4246158};
  // Coordinates as they are decoded from stored integers.
  for (int64_t stored = 0; stored < 1810000000LL; stored += 7654321) {
    values.push_back(static_cast<double>(stored) / 10000000.0 - 91.0);
    values.push_back(static_cast<double>(static_cast<int32_t>(stored - 905000000)) / 10000000.0);
  }
  // Values near halves of the last digit, and spread ones.
  for (int i = 0; i < 2000; ++i) {
    values.push_back((i + 0.5) / 10000000.0 + i * 0.01);
    values.push_back(-(i + 0.5) / 1000.0);
    values.push_back(std::sin(i) * std::pow(10.0, i % 12));
  }
  for (const unsigned int precision : {0u, 3u, 7u, 9u}) {
    for (const double value : values) {
      std::vector<char> expected(400);
      std::snprintf(expected.data(), expected.size(), "%.*f", static_cast<int>(precision), value);
      EXPECT_EQ(fixed_to_string(value, precision), std::string(expected.data()))
          << value << " " << precision;
    }
  }
}

}  // namespace
