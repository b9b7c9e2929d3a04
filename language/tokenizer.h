#ifndef TESSEL_LANGUAGE_TOKENIZER_H
#define TESSEL_LANGUAGE_TOKENIZER_H

#include <cstdint>
#include <vector>
#include <istream>
#include <string>
#include <utility>

// Line and column, both counted from 1; every byte is one column.
using Text_Position = std::pair<uint32_t, uint32_t>;

// How the last character of a stage was delivered, and what waits.
enum class Delivery { direct, from_pending, pending, escaped_pending };

// Where a stage stands towards quoted text; all three stages follow it by
// the same rule, each on its own.
class Quote_State {
 public:
  bool inside() const { return quote_ != 0; }
  // Follows one character; true when it is a backslash in quoted text, so
  // that the character after it is taken unchanged.
  bool escapes_next(char c) {
    if (!quote_) {
      if (c == '\'' || c == '"')
        quote_ = c;
      return false;
    }
    if (c == quote_)
      quote_ = 0;
    return c == '\\';
  }

 private:
  char quote_ = 0;
};

// First stage: reads bytes, counts positions, turns each comment into one
// blank. Quoted text is passed through untouched.
class Comment_Replacer {
 public:
  explicit Comment_Replacer(std::istream& in) : in_(*in.rdbuf()) {}
  void get(char& c);
  bool ended() const { return state_ == Delivery::direct && failed_; }
  Text_Position position() const { return position_; }
  // Set when the input ended inside a block comment; the line it began on.
  bool comment_unterminated() const { return unterminated_line_ != 0; }
  uint32_t unterminated_comment_line() const { return unterminated_line_; }

 private:
  void advance(char c);
  void skip_block_comment(char& c);
  // One byte from the stream; false (for good) once it has ended.
  bool read(char& c) {
    const auto next = in_.sbumpc();
    if (next == std::char_traits<char>::eof()) {
      failed_ = true;
      return false;
    }
    c = static_cast<char>(next);
    return true;
  }

  // Read through the buffer directly: a request is read byte by byte.
  std::streambuf& in_;
  bool failed_ = false;
  char pending_ = 0;
  Delivery state_ = Delivery::direct;
  Quote_State quotes_;
  Text_Position position_{1, 1};
  uint32_t unterminated_line_ = 0;
};

// Second stage: every whitespace run outside quoted text becomes one blank.
class Whitespace_Compressor {
 public:
  explicit Whitespace_Compressor(Comment_Replacer& source) : source_(source) {}
  void get(char& c);
  bool ended() const { return state_ == Delivery::direct && source_.ended(); }
  bool has_pending() const {
    return state_ == Delivery::pending || state_ == Delivery::escaped_pending;
  }
  Text_Position pending_position() const { return pending_position_; }

 private:
  Comment_Replacer& source_;
  char pending_ = 0;
  Text_Position pending_position_{1, 1};
  Delivery state_ = Delivery::direct;
  Quote_State quotes_;
};

// Third stage: cuts tokens from a look-ahead buffer that keeps the position
// of every buffered character.
class Tokenizer {
 public:
  Tokenizer(Whitespace_Compressor& source, Comment_Replacer& replacer)
      : source_(source), replacer_(replacer) {}
  void get(std::string& token);
  void grow_buffer(std::size_t n);
  void clear_space();
  // Cuts a two-character token when the second character is one of
  // `second_chars`, else a one-character token.
  void probe(std::string& token, const char* second_chars);

  bool buffer_empty() const { return head_ == buffer_.size(); }
  bool has_position() const { return head_ < positions_.size(); }
  Text_Position front_position() const { return positions_[head_]; }

 private:
  Text_Position next_position() const;
  std::size_t scan_digits(std::size_t i);
  std::size_t number_length(std::size_t start);
  std::size_t quoted_length();
  void cut(std::string& token, std::size_t length);
  void drop_front(std::size_t length);
  std::size_t size() const { return buffer_.size() - head_; }
  char at(std::size_t i) const { return buffer_[head_ + i]; }

  Whitespace_Compressor& source_;
  Comment_Replacer& replacer_;
  // Characters and positions before `head_` are consumed; they are dropped
  // in batches, so cutting a token costs its own length only.
  std::string buffer_;
  std::vector<Text_Position> positions_;
  std::size_t head_ = 0;
};

// The token stream that every parser of the compact syntax reads.
class Tokenizer_Wrapper {
 public:
  explicit Tokenizer_Wrapper(std::istream& in);
  Tokenizer_Wrapper(const Tokenizer_Wrapper&) = delete;
  Tokenizer_Wrapper& operator=(const Tokenizer_Wrapper&) = delete;

  Tokenizer_Wrapper& operator++();
  const std::string& operator*() const { return head_; }
  bool good() const { return good_; }
  Text_Position line_col() const { return line_col_; }
  int line() const { return static_cast<int>(line_col_.first); }

  bool comment_unterminated() const { return replacer_.comment_unterminated(); }
  uint32_t unterminated_comment_line() const { return replacer_.unterminated_comment_line(); }

 private:
  std::string head_;
  bool good_ = false;
  Comment_Replacer replacer_;
  Whitespace_Compressor compressor_;
  Tokenizer tokenizer_;
  Text_Position line_col_{1, 1};
};

#endif
