#include "query/number_to_text.h"

#include <ios>
#include <sstream>

template <typename T>
std::string to_string(T value) {
  std::ostringstream out;
  out.precision(14);
  out << value;
  return out.str();
}

template <typename T>
std::string fixed_to_string(T value, unsigned int precision) {
  std::ostringstream out;
  out.setf(std::ios::fixed, std::ios::floatfield);
  out.precision(precision);
  out << value;
  return out.str();
}

template std::string to_string<long long>(long long);
template std::string to_string<double>(double);
template std::string to_string<unsigned int>(unsigned int);
template std::string to_string<unsigned long long>(unsigned long long);
template std::string to_string<unsigned long>(unsigned long);
template std::string to_string<long>(long);
template std::string to_string<std::string>(std::string);
template std::string fixed_to_string<double>(double, unsigned int);
