#include <gtest/gtest.h>

#include <cmath>
#include <string>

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

}  // namespace
