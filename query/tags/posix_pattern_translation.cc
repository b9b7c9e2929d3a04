#include "query/tags/posix_pattern_translation.h"

#include <locale.h>
#include <regex.h>
#include <wctype.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "query/tags/anchor_context.h"

namespace {

// Largest repetition count the C library accepts.
constexpr long max_count = 0x7fff;
constexpr long bad_number = -2;
constexpr long no_number = -1;
constexpr char32_t max_code_point = 0x10ffff;

locale_t pattern_locale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

[[noreturn]] void refuse(int error_no) { throw Posix_Pattern_Error{error_no}; }

// The code point of the UTF-8 sequence at `i`, with `i` moved past it; an
// invalid sequence gives -1 and moves `i` past one byte.
long decode_utf8(const std::string& text, std::string::size_type& i) {
  const auto byte = [&](std::string::size_type k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int length = 0;
  long code = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code = lead & 0x07;
  } else {
    ++i;
    return -1;
  }
  if (i + length > text.size()) {
    ++i;
    return -1;
  }
  for (int k = 1; k < length; ++k) {
    const unsigned char next = byte(i + k);
    if ((next & 0xc0) != 0x80) {
      ++i;
      return -1;
    }
    code = (code << 6) | (next & 0x3f);
  }
  const long shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < shortest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
    ++i;
    return -1;
  }
  i += length;
  return code;
}

void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xe0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

char32_t upper(char32_t code) { return towupper_l(code, pattern_locale()); }

std::string code_point(char32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\x{%x}", static_cast<unsigned>(code));
  return buffer;
}

// The code point ranges of a named class of the locale, as the inside of a
// bracket of the matcher; the classes are looked up once per process.
const std::string& class_ranges(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, std::string> known;
  const std::lock_guard<std::mutex> lock(mutex);
  const auto found = known.find(name);
  if (found != known.end()) return found->second;
  // Only the standard classes, also where the locale knows more.
  static const std::set<std::string> standard = {"alnum", "alpha", "blank", "cntrl",
                                                  "digit", "graph", "lower", "print",
                                                  "punct", "space", "upper", "xdigit"};
  if (standard.count(name) == 0) refuse(REG_ECTYPE);
  const wctype_t type = wctype_l(name.c_str(), pattern_locale());
  std::string ranges;
  for (char32_t code = 0; code <= max_code_point; ++code) {
    if (!iswctype_l(code, type, pattern_locale())) continue;
    char32_t last = code;
    while (last < max_code_point && iswctype_l(last + 1, type, pattern_locale())) ++last;
    ranges += code_point(code);
    if (last > code) ranges += "-" + code_point(last);
    code = last;
  }
  return known.emplace(name, ranges).first->second;
}

// Reads the pattern as the C library's extended syntax does, writing the
// matcher's form of each piece.
class Translator {
 public:
  Translator(const std::string& pattern, bool fold_case) : p_(pattern), fold_(fold_case) {}

  Translated_Pattern run() {
    Pattern_Shape shape;
    const std::string out = "(?s)" + with_anchors(alternation(0, shape), shape);
    return {out, fold_ ? Text_Reading::upper_case_characters
                       : wide_ ? Text_Reading::characters : Text_Reading::bytes};
  }

 private:
  bool at_end() const { return i_ >= p_.size(); }
  char peek(std::string::size_type ahead = 0) const {
    return i_ + ahead < p_.size() ? p_[i_ + ahead] : '\0';
  }

  // Each function also describes what it read in `shape`, for placing
  // the anchors once the whole pattern is known.
  std::string alternation(int depth, Pattern_Shape& shape) {
    shape.kind = Pattern_Shape::choice;
    shape.parts.emplace_back();
    std::string out = branch(depth, shape.parts.back());
    while (!at_end() && peek() == '|') {
      ++i_;
      shape.parts.emplace_back();
      out += "|" + branch(depth, shape.parts.back());
    }
    return out;
  }

  std::string branch(int depth, Pattern_Shape& shape) {
    shape.kind = Pattern_Shape::sequence;
    std::string out;
    while (!at_end() && peek() != '|' && !(depth > 0 && peek() == ')')) {
      shape.parts.emplace_back();
      out += expression(depth, shape.parts.back());
    }
    return out;
  }

  // An anchor stands as a mark until its context is known.
  std::string anchor_mark(Pattern_Shape& shape, Pattern_Shape::Kind kind) {
    shape.kind = kind;
    shape.anchor = anchors_++;
    return "\x01" + std::to_string(shape.anchor) + "\x02";
  }

  // The translation with each anchor's mark replaced by the matcher's
  // anchor for its context: at the end of the match only the text's own
  // end, beside matched characters a line break. Where an anchor can meet
  // both, the pattern is written out per context instead.
  std::string with_anchors(const std::string& marked, const Pattern_Shape& shape) const {
    if (anchors_ == 0) return marked;
    const std::vector<Anchor_Context> contexts = anchor_contexts(shape, anchors_);
    bool split_starts = false;
    bool split_ends = false;
    for (int anchor = 0; anchor < anchors_; ++anchor) {
      if (!contexts[anchor].at_match_end || !contexts[anchor].beside_matched) continue;
      (anchor_is_line_start_[anchor] ? split_starts : split_ends) = true;
    }
    // Written out per context, the pattern would have to be split for
    // both kinds at once.
    if (split_starts && split_ends) refuse(Posix_Pattern_Error::anchor_in_two_contexts);
    if (split_starts || split_ends) return expression_by_context(shape, contexts, split_starts);
    std::string out;
    std::string::size_type i = 0;
    while (i < marked.size()) {
      if (marked[i] != '\x01') {
        out += marked[i++];
        continue;
      }
      const std::string::size_type close = marked.find('\x02', i);
      const int anchor = std::stoi(marked.substr(i + 1, close - i - 1));
      i = close + 1;
      const Anchor_Context& context = contexts[anchor];
      const bool line_start = anchor_is_line_start_[anchor];
      if (context.beside_matched)
        out += line_start ? "(?m:^)" : "(?m:$)";
      else
        out += line_start ? "\\A" : "\\z";
    }
    return out;
  }

  // One atom and the repetitions that follow it. Anchors take none: a
  // repetition after them stands at the start of an expression, where it
  // is an error.
  std::string expression(int depth, Pattern_Shape& shape) {
    std::string atom;
    shape.kind = Pattern_Shape::character;
    const char c = peek();
    switch (c) {
      case '(': {
        ++i_;
        atom = "(?:" + alternation(depth + 1, shape);
        if (at_end()) refuse(REG_EPAREN);
        ++i_;
        atom += ")";
        break;
      }
      case '[':
        ++i_;
        atom = bracket();
        break;
      case '.':
        ++i_;
        atom = ".";
        break;
      case '^':
        ++i_;
        anchor_is_line_start_.push_back(true);
        return anchor_mark(shape, Pattern_Shape::line_start);
      case '$':
        ++i_;
        anchor_is_line_start_.push_back(false);
        return anchor_mark(shape, Pattern_Shape::line_end);
      case '*':
      case '+':
      case '?':
      case '{':
        refuse(REG_BADRPT);
      case '\\': {
        bool anchor = false;
        atom = escape(anchor);
        if (anchor) {
          shape.kind = Pattern_Shape::empty;
          shape.text = atom;
          return atom;
        }
        break;
      }
      default:
        atom = literal();
    }
    if (shape.kind == Pattern_Shape::character) shape.text = atom;
    while (!at_end()) {
      const char op = peek();
      Pattern_Shape repeated;
      repeated.kind = Pattern_Shape::repetition;
      if (op == '*' || op == '+' || op == '?') {
        ++i_;
        atom = "(?:" + atom + ")" + op;
        repeated.min = op == '+' ? 1 : 0;
        repeated.max = op == '?' ? 1 : -1;
      } else if (op == '{') {
        ++i_;
        atom = "(?:" + atom + ")" + interval(repeated.min, repeated.max);
      } else {
        break;
      }
      repeated.parts.push_back(std::move(shape));
      shape = std::move(repeated);
    }
    return atom;
  }

  std::string literal() {
    const long code = decode_utf8(p_, i_);
    if (code < 0) refuse(REG_BADPAT);
    return code_point(fold_ ? upper(code) : code);
  }

  std::string escape(bool& anchor) {
    ++i_;
    if (at_end()) refuse(REG_EESCAPE);
    const char c = peek();
    if (c >= '1' && c <= '9') refuse(Posix_Pattern_Error::back_reference);
    switch (c) {
      case 'b':
      case 'B':
      case '<':
      case '>':
        refuse(Posix_Pattern_Error::word_boundary);
      case '`':
        ++i_;
        anchor = true;
        return "\\A";
      case '\'':
        ++i_;
        anchor = true;
        return "\\z";
      case 'w':
      case 'W':
        ++i_;
        wide_ = true;
        return std::string(c == 'W' ? "[^" : "[") + class_ranges("alnum") + "_]";
      case 's':
      case 'S':
        ++i_;
        wide_ = true;
        return std::string(c == 'S' ? "[^" : "[") + class_ranges("space") + "]";
    }
    // An escaped single byte keeps its case also when case is folded; an
    // escaped multibyte character is folded like any other.
    if (static_cast<unsigned char>(c) < 0x80) {
      ++i_;
      return code_point(static_cast<unsigned char>(c));
    }
    return literal();
  }

  // A count "{n}", "{n,}", "{,m}" or "{n,m}" after its "{"; "{,}" is "*".
  std::string interval(long& least, long& most) {
    char stop = '\0';
    long low = number(stop);
    if (low == no_number) {
      if (stop != ',') refuse(REG_BADBR);
      low = 0;
    }
    long high = bad_number;
    if (low != bad_number) {
      if (stop == '}')
        high = low;
      else if (stop == ',')
        high = number(stop);
    }
    if (low == bad_number || high == bad_number) refuse(stop == '\0' ? REG_EBRACE : REG_BADBR);
    if ((high != no_number && low > high) || stop != '}') refuse(REG_BADBR);
    if ((high == no_number ? low : high) > max_count) refuse(REG_ESIZE);
    least = low;
    most = high == no_number ? -1 : high;
    if (high == no_number) return "{" + std::to_string(low) + ",}";
    return "{" + std::to_string(low) + "," + std::to_string(high) + "}";
  }

  // Digits up to a "}" or ",", which ends in `stop` ('\0' at the end of
  // the pattern): no_number without digits, bad_number with anything else.
  long number(char& stop) {
    long value = no_number;
    while (true) {
      if (at_end()) {
        stop = '\0';
        return bad_number;
      }
      char c = p_[i_++];
      bool plain = true;
      if (c == '\\') {
        if (at_end()) refuse(REG_EESCAPE);
        c = p_[i_++];
        // Escapes with a meaning of their own are no digits.
        plain = std::string("123456789wWsSbB<>`'").find(c) == std::string::npos;
      } else if (c == '}') {
        stop = '}';
        return value;
      }
      if (c == ',') {
        stop = ',';
        return value;
      }
      if (!plain || c < '0' || c > '9' || value == bad_number)
        value = bad_number;
      else
        value = value == no_number ? c - '0' : std::min(max_count + 1, value * 10 + (c - '0'));
    }
  }

  // One bracket element: a character (its code point in `code`) or a
  // class (its ranges in `ranges`, `code` -1). Classes cannot end ranges.
  struct Element {
    long code = -1;
    std::string ranges;
    bool range_endpoint = true;
  };

  Element element(bool accept_hyphen) {
    if (at_end()) refuse(REG_EBRACK);
    Element result;
    const char c = peek();
    if (c == '[' && i_ + 1 < p_.size() &&
        (p_[i_ + 1] == ':' || p_[i_ + 1] == '=' || p_[i_ + 1] == '.')) {
      const char delimiter = p_[i_ + 1];
      const std::string::size_type close = p_.find(std::string(1, delimiter) + "]", i_ + 2);
      if (close == std::string::npos) refuse(REG_EBRACK);
      const std::string name = p_.substr(i_ + 2, close - (i_ + 2));
      // Names longer than this fail in the C library's buffer.
      if (name.size() >= 32) refuse(REG_EBRACK);
      i_ = close + 2;
      if (delimiter == ':') {
        const bool folded = fold_ && (name == "upper" || name == "lower");
        result.ranges = class_ranges(folded ? "alpha" : name);
        result.range_endpoint = false;
        wide_ = true;
        return result;
      }
      // Without collation rules, only single bytes name an element; without
      // regard to case the name is read in upper case, so a letter that
      // folds to an ASCII one names that.
      const long named = single_byte_name(name);
      if (named < 0) refuse(REG_ECOLLATE);
      result.code = named;
      result.range_endpoint = delimiter == '.';
      return result;
    }
    if (c == '-' && !accept_hyphen && peek(1) != ']') refuse(REG_ERANGE);
    const long code = decode_utf8(p_, i_);
    if (code < 0) refuse(REG_BADPAT);
    if (code >= 0x80) wide_ = true;
    result.code = fold_ ? upper(code) : code;
    // Without collation rules a range takes only single bytes as ends,
    // read in upper case when case is folded.
    result.range_endpoint = result.code < 0x80;
    return result;
  }

  // The byte a collating or equivalence name stands for, -1 when it is
  // not one byte (after folding, when case is folded).
  long single_byte_name(const std::string& name) const {
    std::string::size_type k = 0;
    if (name.empty()) return -1;
    const long code = decode_utf8(name, k);
    if (code < 0 || k != name.size()) return -1;
    const long folded = fold_ ? long(upper(code)) : code;
    if (folded >= 0x80 || (!fold_ && name.size() != 1)) return -1;
    return folded;
  }

  std::string bracket() {
    std::string out = "[";
    if (peek() == '^') {
      ++i_;
      out += "^";
      wide_ = true;
    }
    bool first = true;
    while (true) {
      if (at_end()) refuse(REG_EBRACK);
      if (peek() == ']' && !first) {
        ++i_;
        break;
      }
      const Element start = element(first);
      first = false;
      if (peek() == '-' && i_ + 1 < p_.size() && p_[i_ + 1] != ']') {
        ++i_;
        const Element end = element(true);
        if (!start.range_endpoint || !end.range_endpoint) {
          refuse(start.code < 0 || end.code < 0 ? REG_ERANGE : REG_ECOLLATE);
        }
        if (start.code > end.code) refuse(REG_ERANGE);
        out += code_point(start.code) + "-" + code_point(end.code);
        wide_ = true;
        continue;
      }
      if (peek() == '-' && i_ + 1 >= p_.size()) refuse(REG_EBRACK);
      out += start.code >= 0 ? code_point(start.code) : start.ranges;
      // A hyphen that follows an element and is not a range's is only
      // allowed right before the closing bracket.
      if (peek() == '-' && peek(1) == ']') {
        ++i_;
        out += code_point('-');
      }
    }
    return out + "]";
  }

  const std::string& p_;
  const bool fold_;
  std::string::size_type i_ = 0;
  int anchors_ = 0;
  std::vector<bool> anchor_is_line_start_;
  // Set by what makes the C library read texts as characters: negated
  // brackets, ranges, classes and non-ASCII characters in brackets.
  bool wide_ = false;
};

// The length of the character the C library's reader takes at `i`, and its
// code point in `code`; 0 for a byte that starts none. Besides UTF-8 proper
// it takes sequences of up to six bytes, for code points beyond U+10FFFF,
// but no overlong forms and no surrogates.
int library_character(const std::string& text, std::string::size_type i, long& code) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  int length = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  if (lead >= 0xc2 && lead <= 0xdf) length = 2;
  else if (lead >= 0xe0 && lead <= 0xef) length = 3;
  else if (lead >= 0xf0 && lead <= 0xf7) length = 4;
  else if (lead >= 0xf8 && lead <= 0xfb) length = 5;
  else if (lead >= 0xfc && lead <= 0xfd) length = 6;
  else return 0;
  if (i + length > text.size()) return 0;
  code = lead & (0x7f >> length);
  for (int k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xc0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3f);
  }
  const long shortest[] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
  if (code < shortest[length] || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return length;
}

// The length of the sequence that the C library's byte-wise "." takes at
// `i`: as above, but surrogates count and only the second byte is checked
// against overlong forms. 0 for a byte that starts none.
int library_byte_sequence(const std::string& text, std::string::size_type i) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return 1;
  if (lead < 0xc2 || lead > 0xfd || i + 1 >= text.size()) return 0;
  const unsigned char second = static_cast<unsigned char>(text[i + 1]);
  int length = 2;
  if (lead >= 0xfc) length = 6;
  else if (lead >= 0xf8) length = 5;
  else if (lead >= 0xf0) length = 4;
  else if (lead >= 0xe0) length = 3;
  const unsigned char lowest_second[] = {0, 0, 0x80, 0xa0, 0x90, 0x88, 0x84};
  const unsigned char first_lead[] = {0, 0, 0xc2, 0xe0, 0xf0, 0xf8, 0xfc};
  if (lead == first_lead[length] && length > 2 && second < lowest_second[length]) return 0;
  if (i + length > text.size()) return 0;
  for (int k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return 0;
  return length;
}

// What stands in the prepared text for a character the matcher cannot
// hold (beyond U+10FFFF): an encoded surrogate, which the reader never
// leaves otherwise, and which "." and negated brackets match but no class.
const char stand_in[] = "\xed\xa0\x80";
// What stands for a byte that the C library's reader takes as no
// character: nothing in a translated pattern matches it.
constexpr char no_character = '\xff';

}  // namespace

Translated_Pattern translate_posix_pattern(const std::string& pattern, bool fold_case) {
  return Translator(pattern, fold_case).run();
}

std::string prepared_text(const std::string& text, Text_Reading reading) {
  std::string out;
  out.reserve(text.size());
  std::string::size_type i = 0;
  while (i < text.size()) {
    long code = 0;
    int length = 0;
    if (reading == Text_Reading::bytes) {
      length = library_byte_sequence(text, i);
      // The matcher's "." takes the sequences with leads up to F4 as they
      // are, surrogates and overlong forms beyond the second byte included.
      const bool taken_as_is = length > 0 && (length <= 3 || (length == 4 && static_cast<unsigned char>(text[i]) <= 0xf4));
      if (taken_as_is) {
        out.append(text, i, length);
        i += length;
        continue;
      }
    } else {
      length = library_character(text, i, code);
    }
    if (length == 0) {
      out += no_character;
      ++i;
      continue;
    }
    if (reading != Text_Reading::bytes && code <= long(max_code_point))
      append_utf8(out, reading == Text_Reading::upper_case_characters ? upper(code) : code);
    else
      out += stand_in;
    i += length;
  }
  return out;
}
