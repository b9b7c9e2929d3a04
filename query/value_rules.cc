#include "query/value_rules.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {

// The "C" locale, made once: a request never reads "1,5" as a number because
// the process runs in a locale with a decimal comma.
locale_t c_locale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

bool read_integer(const std::string& text, int64_t& value) {
  if (text.empty())
    return false;
  char* end = nullptr;
  errno = 0;
  value = strtoll_l(text.c_str(), &end, 0, c_locale());
  return end == text.data() + text.size();
}

bool read_number(const std::string& text, double& value) {
  if (text.empty())
    return false;
  char* end = nullptr;
  errno = 0;
  value = strtod_l(text.c_str(), &end, c_locale());
  return end == text.data() + text.size();
}

bool read_leading_number(const std::string& text, double& value, std::size_t& end) {
  char* stop = nullptr;
  errno = 0;
  value = strtod_l(text.c_str(), &stop, c_locale());
  end = static_cast<std::size_t>(stop - text.c_str());
  return errno == 0 && end > 0;
}

bool is_true(const std::string& text) {
  double value = 0;
  if (!read_number(text, value))
    return !text.empty();
  return !(value == 0);
}
