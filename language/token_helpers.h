#ifndef TESSEL_LANGUAGE_TOKEN_HELPERS_H
#define TESSEL_LANGUAGE_TOKEN_HELPERS_H

#include <string>
#include <vector>

#include "language/tokenizer.h"

class Error_Output;

// Reading helpers of the compact syntax. Every one reports through the
// error output (null: nothing is reported) with the current token's line
// and leaves the stream where parsing can go on.

// A quoted literal (decoded), a word, a number or a negative number; else
// reports "<label> expected - '<token>' found." and consumes nothing.
std::string get_text_token(Tokenizer_Wrapper& token, Error_Output* error_output,
                           const std::string& label);
// A token that begins with a letter or "_"; else as above.
std::string get_identifier_token(Tokenizer_Wrapper& token, Error_Output* error_output,
                                 const std::string& label);

void process_after(Tokenizer_Wrapper& token, Error_Output* error_output, bool consume);

// Skips to the first of the expected tokens (reporting the token found in
// its place) and consumes it when asked.
void clear_until_after(Tokenizer_Wrapper& token, Error_Output* error_output,
                       const std::vector<std::string>& expected, bool consume);
void clear_until_after(Tokenizer_Wrapper& token, Error_Output* error_output,
                       const std::string& a, bool consume = true);
void clear_until_after(Tokenizer_Wrapper& token, Error_Output* error_output,
                       const std::string& a, const std::string& b, bool consume = true);
void clear_until_after(Tokenizer_Wrapper& token, Error_Output* error_output,
                       const std::string& a, const std::string& b, const std::string& c,
                       bool consume = true);

// The expectation message for the expected tokens and the token found.
std::string expectation_message(const std::vector<std::string>& expected,
                                const std::string& found);

// "->" "." name: the name, or "_" when there is no such clause.
std::string probe_into(Tokenizer_Wrapper& token, Error_Output* error_output);
// "." name: the name, or "_" when there is no such prefix.
std::string probe_from(Tokenizer_Wrapper& token, Error_Output* error_output);

// Decodes a quoted literal without its `first` outer characters at each
// end; a text that is not quoted is returned unchanged.
std::string decode_json(const std::string& text, Error_Output* error_output,
                        unsigned int first = 1);
// The UTF-8 bytes of the "\u" escape whose backslash stands at `pos`; `pos`
// moves past its hexadecimal digits.
std::string decode_to_utf8(const std::string& text, std::string::size_type& pos,
                           Error_Output* error_output);

#endif
