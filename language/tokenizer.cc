/*
 * Reads bytes through three pull stages, each calling get on the one before: the first counts
 * lines and columns and turns comments into a blank, the second merges whitespace runs into one
 * blank, and the third buffers characters with their positions and cuts words, numbers, quoted
 * text, operators and UTF-8 sequences. The first two stages each hold at most one look-ahead byte.
 * Their Delivery state says whether the next get returns that byte and whether it still passes
 * quote tracking. Tokenizer_Wrapper owns the chain and records each token's position before
 * cutting it.
 */
#include "language/tokenizer.h"

#include <algorithm>
#include <cstring>

namespace {

bool is_quote(char c) { return c == '\'' || c == '"'; }

// Bytes of 128 and above are never whitespace, letters or digits.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_word_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

// Byte count of a UTF-8 sequence from its lead byte; ASCII, continuation bytes and 0xF8 and above
// count as one, so a stray byte becomes a token of its own.
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xC0 && lead <= 0xDF)
    return 2;
  if (lead >= 0xE0 && lead <= 0xEF)
    return 3;
  if (lead >= 0xF0 && lead <= 0xF7)
    return 4;
  return 1;
}

// The characters that follow an operator character to make a two-character
// operator ("::", "==", "!=", "||", "&&", "<<", "<=", ">>", ">="), or null
// when the character starts none.
const char* operator_pairs(char c) {
  switch (c) {
    case ':': return ":";
    case '=': return "=";
    case '!': return "=";
    case '|': return "|";
    case '&': return "&";
    case '<': return "<=";
    case '>': return ">=";
    default: return nullptr;
  }
}

}  // namespace

void Comment_Replacer::advance(char c) {
  if (c == '\n') {
    ++position_.first;
    position_.second = 1;
  } else {
    ++position_.second;
  }
}

void Comment_Replacer::get(char& c) {
  // A byte held after a backslash is handed over without passing Quote_State, so an escaped quote
  // does not close the quoted text.
  if (state_ == Delivery::escaped_pending) {
    c = pending_;
    state_ = Delivery::from_pending;
    advance(c);
    return;
  }
  if (state_ == Delivery::pending) {
    c = pending_;
    state_ = Delivery::from_pending;
  } else {
    state_ = Delivery::direct;
    if (!read(c))
      return;
  }
  advance(c);

  const bool was_quoted = quotes_.inside();
  if (quotes_.escapes_next(c)) {
    char next;
    if (read(next)) {
      pending_ = next;
      state_ = Delivery::escaped_pending;
    } else {
      // The look-ahead hit the end; the backslash itself is still due.
      state_ = Delivery::from_pending;
    }
    return;
  }
  if (was_quoted || quotes_.inside() || c != '/')
    return;

  char next;
  // from_pending keeps ended() false although the stream has failed, so the '/' is still
  // delivered; the next call reads nothing and ends.
  if (!read(next)) {
    state_ = Delivery::from_pending;
    return;
  }
  if (next == '/') {
    while (read(next) && next != '\n') {
    }
    // advance never saw the skipped bytes or the newline, so the line moves here; comment and
    // newline become one blank, and "a // x\nb" gives a, blank, blank, b before compression.
    ++position_.first;
    position_.second = 1;
    c = ' ';
    state_ = Delivery::from_pending;
  } else if (next == '*') {
    skip_block_comment(c);
  } else {
    // Not a comment: the '/' goes out now and the look-ahead byte waits, so in "a/b" the 'b' comes
    // on the next call.
    pending_ = next;
    state_ = Delivery::pending;
  }
}

// Called after "/*"; the opening star cannot close the comment.
void Comment_Replacer::skip_block_comment(char& c) {
  const uint32_t start_line = position_.first;
  advance('*');
  char previous = 0;
  char next;
  while (read(next)) {
    advance(next);
    if (previous == '*' && next == '/') {
      c = ' ';
      state_ = Delivery::from_pending;
      return;
    }
    previous = next;
  }
  // The rest of the input was swallowed; the parse entry reports it.
  unterminated_line_ = start_line;
  // With direct state and a failed stream, ended() is now true, so the '/' left in c is not
  // delivered.
  state_ = Delivery::direct;
}

void Whitespace_Compressor::get(char& c) {
  if (state_ == Delivery::escaped_pending) {
    c = pending_;
    state_ = Delivery::from_pending;
    return;
  }
  if (state_ == Delivery::pending) {
    c = pending_;
    state_ = Delivery::from_pending;
  } else {
    state_ = Delivery::direct;
    source_.get(c);
    if (source_.ended())
      return;
  }

  const bool was_quoted = quotes_.inside();
  if (quotes_.escapes_next(c)) {
    // The replacer's position is that of its next byte, so taking it before the read gives the
    // escaped byte's position.
    pending_position_ = source_.position();
    char next;
    source_.get(next);
    state_ = source_.ended() ? Delivery::from_pending : Delivery::escaped_pending;
    pending_ = next;
    return;
  }
  if (was_quoted || quotes_.inside() || !is_space(c))
    return;

  // Swallows the rest of the run, blanks that stand for comments included, and holds the first
  // other byte with its position; "a \n\t b" yields a, blank, b, and a run at the end still yields
  // one blank.
  while (true) {
    const Text_Position position = source_.position();
    char next;
    source_.get(next);
    if (source_.ended()) {
      state_ = Delivery::from_pending;
      break;
    }
    if (!is_space(next)) {
      pending_ = next;
      pending_position_ = position;
      state_ = Delivery::pending;
      break;
    }
  }
  c = ' ';
}

Text_Position Tokenizer::next_position() const {
  return source_.has_pending() ? source_.pending_position() : replacer_.position();
}

void Tokenizer::grow_buffer(std::size_t n) {
  while (size() < n) {
    // The position is recorded before the read, so at end of input one entry stands without a byte
    // and front_position gives where the input ended.
    positions_.push_back(next_position());
    char c = 0;
    source_.get(c);
    if (source_.ended())
      return;
    buffer_ += c;
  }
}

void Tokenizer::drop_front(std::size_t length) {
  head_ += std::min(length, size());
  // Compacts only once at least 4096 bytes are consumed and they make half the buffer: head 5000
  // of 9000 bytes erases, of 12000 it waits.
  if (head_ >= 4096 && head_ * 2 >= buffer_.size()) {
    buffer_.erase(0, head_);
    positions_.erase(positions_.begin(), positions_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
}

void Tokenizer::clear_space() {
  grow_buffer(1);
  // A blank is dropped only as the sole buffered byte; the second grow_buffer loads the next
  // token's first byte so get can read at(0).
  if (size() == 1 && at(0) == ' ') {
    drop_front(1);
    grow_buffer(1);
  }
}

void Tokenizer::cut(std::string& token, std::size_t length) {
  length = std::min(length, size());
  token.assign(buffer_, head_, length);
  drop_front(length);
  clear_space();
}

void Tokenizer::probe(std::string& token, const char* second_chars) {
  grow_buffer(2);
  // The test at(1) != '\0' is needed because strchr also finds the terminating null, which would
  // pair any operator with a NUL byte.
  const bool pair = size() >= 2 && at(1) != '\0' && std::strchr(second_chars, at(1));
  cut(token, pair ? 2 : 1);
}

std::size_t Tokenizer::scan_digits(std::size_t i) {
  while (true) {
    grow_buffer(i + 1);
    if (i < size() && is_digit(at(i)))
      ++i;
    else
      return i;
  }
}

// Digits, an optional "." with digits, an optional lower-case "e" with an
// optional "-" and digits; every run may be empty.
std::size_t Tokenizer::number_length(std::size_t start) {
  // For "-1.5e-3" from 1: digits end at 2, '.' and digits at 4, 'e' at 5, '-' at 6, digits at 7,
  // so 7 bytes; "1E5" stops after "1", since only lower-case e counts.
  std::size_t i = scan_digits(start);
  grow_buffer(i + 1);
  if (i < size() && at(i) == '.')
    i = scan_digits(i + 1);
  grow_buffer(i + 1);
  if (i < size() && at(i) == 'e') {
    ++i;
    grow_buffer(i + 1);
    if (i < size() && at(i) == '-')
      ++i;
    i = scan_digits(i);
  }
  return i;
}

// Length up to and including the closing quote; 0 when the input ends first.
std::size_t Tokenizer::quoted_length() {
  const char quote = at(0);
  std::size_t i = 1;
  while (true) {
    grow_buffer(i + 1);
    if (i >= size())
      return 0;
    // A backslash skips the byte after it, so in "a\"b" the index runs 1, 2, 4, 5 and the closing
    // quote gives length 6.
    if (at(i) == '\\')
      i += 2;
    else if (at(i) == quote)
      return i + 1;
    else
      ++i;
  }
}

void Tokenizer::get(std::string& token) {
  if (buffer_empty())
    return;
  const char c = at(0);
  if (is_letter(c) || c == '_') {
    std::size_t i = 1;
    while (true) {
      grow_buffer(i + 1);
      if (i < size() && is_word_char(at(i)))
        ++i;
      else
        break;
    }
    cut(token, i);
  } else if (is_digit(c)) {
    cut(token, number_length(0));
  } else if (c == '-') {
    grow_buffer(2);
    if (size() >= 2 && (is_digit(at(1)) || at(1) == '.'))
      cut(token, number_length(1));
    else
      probe(token, ">");
  } else if (is_quote(c)) {
    const std::size_t length = quoted_length();
    if (length > 0) {
      cut(token, length);
      return;
    }
    // Unterminated: the rest of the input is the token.
    const std::size_t rest = size();
    token.assign(buffer_, head_, rest);
    drop_front(rest);
  } else if (const char* second_chars = operator_pairs(c)) {
    probe(token, second_chars);
  } else {
    const std::size_t length = utf8_length(static_cast<unsigned char>(c));
    grow_buffer(length);
    cut(token, size() >= length ? length : 1);
  }
}

// Members are declared replacer, compressor, tokenizer, so each is built before the stage holding
// a reference to it; clear_space drops a leading blank and ++ reads the first token.
Tokenizer_Wrapper::Tokenizer_Wrapper(std::istream& in)
    : replacer_(in), compressor_(replacer_), tokenizer_(compressor_, replacer_) {
  tokenizer_.clear_space();
  ++*this;
}

Tokenizer_Wrapper& Tokenizer_Wrapper::operator++() {
  if (tokenizer_.has_position())
    line_col_ = tokenizer_.front_position();
  else if (compressor_.has_pending())
    line_col_ = compressor_.pending_position();
  else
    line_col_ = replacer_.position();
  // Decided before the cut: false once nothing is buffered and the compressor has ended, and then
  // get leaves head_ unchanged.
  good_ = !(tokenizer_.buffer_empty() && compressor_.ended());
  tokenizer_.get(head_);
  return *this;
}
