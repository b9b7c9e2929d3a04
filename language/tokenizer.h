#ifndef TESSEL_LANGUAGE_TOKENIZER_H
#define TESSEL_LANGUAGE_TOKENIZER_H

#include <cstdint>
#include <deque>
#include <istream>
#include <string>
#include <utility>

// Line and column, both counted from 1; every byte is one column.
using Text_Position = std::pair<uint32_t, uint32_t>;

// How the last character of a stage was delivered, and what waits.
enum class Delivery { direct, from_pending, pending, escaped_pending };

// First stage: reads bytes, counts positions, turns each comment into one
// blank. Quoted text is passed through untouched.
class Comment_Replacer {
 public:
  explicit Comment_Replacer(std::istream& in) : in_(in) {}
  void get(char& c);
  bool ended() const { return state_ == Delivery::direct && in_.fail(); }
  Text_Position position() const { return position_; }
  // Set when the input ended inside a block comment; the line it began on.
  bool comment_unterminated() const { return unterminated_line_ != 0; }
  uint32_t unterminated_comment_line() const { return unterminated_line_; }

 private:
  void advance(char c);
  void skip_block_comment(char& c);

  std::istream& in_;
  char pending_ = 0;
  Delivery state_ = Delivery::direct;
  char quote_ = 0;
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
  char quote_ = 0;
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
  void probe(std::string& token, const std::string& first, const std::string& second);

  bool buffer_empty() const { return buffer_.empty(); }
  bool has_position() const { return !positions_.empty(); }
  Text_Position front_position() const { return positions_.front(); }

 private:
  Text_Position next_position() const;
  std::size_t scan_digits(std::size_t i);
  std::size_t number_length(std::size_t start);
  std::size_t quoted_length();
  void cut(std::string& token, std::size_t length);

  Whitespace_Compressor& source_;
  Comment_Replacer& replacer_;
  std::string buffer_;
  std::deque<Text_Position> positions_;
};

// The first `n` characters of `buffer` (fewer when it is shorter) move into
// `token`.
void pop_front(std::string& token, std::string& buffer, std::size_t n);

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
