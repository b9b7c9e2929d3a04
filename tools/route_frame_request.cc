#include "tools/route_frame_request.h"

#include "query/escaping.h"

#include <sstream>

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string quoted_literal(const std::string& text)
{
  return '"' + escape_cstr(text) + '"';
}

// A name or a run of digits: the query tokenizer reads it as one token that
// stands for itself.
bool is_plain_word(const std::string& text)
{
  if (text.empty())
    return false;
  bool all_digits = true;
  bool name_chars = true;
  for (char c : text)
  {
    all_digits = all_digits && is_ascii_digit(c);
    name_chars = name_chars && (is_ascii_letter(c) || is_ascii_digit(c) || c == '_');
  }
  return all_digits || (name_chars && !is_ascii_digit(text[0]));
}

std::string tag_text(const std::string& text)
{
  return is_plain_word(text) ? text : quoted_literal(text);
}

// Whether the query tokenizer reads the text as exactly one number token:
// an optional minus, digits, an optional fraction and an optional exponent
// with an optional minus.
bool is_number_token(const std::string& text)
{
  std::size_t pos = 0;
  const auto skip_digits = [&]() { while (pos < text.size() && is_ascii_digit(text[pos])) ++pos; };
  const bool negative = pos < text.size() && text[pos] == '-';
  if (negative)
    ++pos;
  if (pos == text.size() || !(is_ascii_digit(text[pos]) || (negative && text[pos] == '.')))
    return false;
  skip_digits();
  if (pos < text.size() && text[pos] == '.')
  {
    ++pos;
    skip_digits();
  }
  if (pos < text.size() && text[pos] == 'e')
  {
    ++pos;
    if (pos < text.size() && text[pos] == '-')
      ++pos;
    skip_digits();
  }
  return pos == text.size();
}

std::string brim_text(double brim)
{
  std::ostringstream out;
  out << brim;
  std::string text = out.str();
  // The query tokenizer knows no "+" in an exponent: 1.5e+06 would be read
  // as 1.5e, + and 06, a radius of 0.
  const std::size_t plus = text.find("e+");
  if (plus != std::string::npos)
    text.erase(plus + 1, 1);
  // inf and nan are no numbers to the tokenizer; as literals they still
  // reach the radius check unchanged.
  return is_number_token(text) ? text : quoted_literal(text);
}

}  // namespace

std::string route_frame_request(const Route_Frame_Settings& settings)
{
  std::string request;
  // A list of networks must equal the whole tag; a single name is matched
  // as one member of the relation's network list.
  if (settings.network.find(';') != std::string::npos)
    request += "rel[network=" + quoted_literal(settings.network) + "]";
  else
    request += "rel(if:lrs_in(" + quoted_literal(settings.network) + ", t[\"network\"]))";
  request += "[ref=" + quoted_literal(settings.reference) + "]";
  if (!settings.operator_name.empty())
    request += "[operator=" + quoted_literal(settings.operator_name) + "]";
  request += ";\n";
  request += "node(r)->.stops;\n";

  if (settings.brim == 0)
  {
    request += "( ._; .stops; );\n";
    request += "out;\n";
    return request;
  }

  const std::string around = "node(around.stops:" + brim_text(settings.brim) + ")";
  request += "(\n";
  request += "  " + around + "[railway];\n";
  request += "  " + around + "[highway];\n";
  request += "  " + around + "[public_transport];\n";
  request += "  " + around + "[amenity=ferry_terminal];\n";
  request += ");\n";
  request += "( ._; rel(bn);\n";
  for (const Display_Class& display : settings.display_classes)
    request += around + "[" + tag_text(display.k) + "=" + tag_text(display.v) + "];\n";
  request += "\n";
  request += ");\n";
  request += "out;\n";
  return request;
}
