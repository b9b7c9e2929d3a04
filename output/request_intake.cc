/*
 * Turns a request from standard input or a CGI call into text for the parsers. cgi_post_to_text
 * reads standard input to its end but keeps only a bounded start, recording the full length and
 * whether every byte was whitespace. autocomplete refuses empty, blank or over-long input and
 * wraps a bare XML fragment in a declaration and, if needed, an osm-script root. get_xml_cgi takes
 * the GET query text or else the POST body, decodes form-encoded parameters into a map, puts a
 * checked bbox into the request and passes "data" through autocomplete.
 */
#include "output/request_intake.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <vector>

#include "query/error_output.h"

Console_Input cgi_post_to_text(std::size_t keep) {
  Console_Input input;
  char buffer[65536];
  // Every line read gets a line feed, so the text is the input followed by
  // one more line feed.
  auto take = [&input, keep](const char* bytes, std::size_t count) {
    // Blankness and length are measured over every byte read, not only the kept ones, so both stay
    // exact when the text is cut.
    for (std::size_t i = 0; i < count; ++i) {
      if (!std::isspace(static_cast<unsigned char>(bytes[i])))
        input.blank = false;
    }
    if (input.text.size() < keep)
      input.text.append(bytes, std::min(count, keep - input.text.size()));
    input.length += count;
  };
  // A final short read sets the stream's fail state but still reports its bytes through gcount, so
  // the loop takes them before stopping.
  while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0)
    take(buffer, static_cast<std::size_t>(std::cin.gcount()));
  // The closing line feed counts toward the length and is kept only if room remains; being
  // whitespace, it leaves blank unchanged.
  take("\n", 1);
  return input;
}

// The held text is the whole input here, so its own size serves as the full length.
std::string autocomplete(std::string& input, Error_Output* error_output,
                         uint32_t max_input_size) {
  bool blank = true;
  for (char c : input)
    blank = blank && std::isspace(static_cast<unsigned char>(c));
  return autocomplete(input, error_output, max_input_size, input.size(), blank);
}

std::string autocomplete(std::string& input, Error_Output* error_output,
                         uint32_t max_input_size, uint64_t full_length, bool blank) {
  std::size_t i = 0;
  int line_number = 1;
  // Skips leading whitespace and counts its line feeds, so line_number is the line on which the
  // request starts; the remarks below report the shift from it.
  while (i < input.size() && std::isspace(static_cast<unsigned char>(input[i]))) {
    if (input[i] == '\n')
      ++line_number;
    ++i;
  }

  // The order of checks decides the message: an empty text always reports emptiness, even though
  // it is also blank.
  if (input.empty()) {
    if (error_output)
      error_output->add_encoding_error("Your input is empty.");
    return "";
  }
  if (blank) {
    if (error_output)
      error_output->add_encoding_error("Your input contains only whitespace.");
    return "";
  }
  // An over-long input gets the error but is returned as held, not wrapped; with a limit of
  // 1048576 the message states 1 MB.
  if (full_length > max_input_size) {
    if (error_output) {
      std::ostringstream megabytes;
      megabytes << max_input_size / 1048576.0;
      error_output->add_encoding_error("Input Input too long (length: " +
                                       std::to_string(full_length) +
                                       "). The maximum query length is " + megabytes.str() +
                                       " MB.");
    }
    return input;
  }
  // Input whose first non-blank character is not '<', or that already starts with "<?", needs no
  // completion.
  if (input[i] != '<' || input.compare(i, 2, "<?") == 0)
    return input;

  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // Any "<osm-script" anywhere counts as having the root, so only the declaration is prepended;
  // leading whitespace is dropped in both branches.
  if (input.find("<osm-script") != std::string::npos) {
    if (error_output)
      error_output->add_encoding_remark(
          "Your input contains an 'osm-script' tag. Thus, a line with the\n"
          "datatype declaration is added. This shifts line numbering by " +
          std::to_string(line_number - 2) + " line(s).");
    input = declaration + input.substr(i);
  } else {
    if (error_output)
      error_output->add_encoding_remark(
          "Your input starts with a tag but not the root tag. Thus, a line with the\n"
          "datatype declaration and a line with the root tag 'osm-script' is\n"
          "added. This shifts line numbering by " +
          std::to_string(line_number - 3) + " line(s).");
    input = declaration + "<osm-script>\n" + input.substr(i) + "\n</osm-script>\n";
  }
  return input;
}

std::string get_xml_console(Error_Output* error_output, uint32_t max_input_size) {
  if (error_output)
    error_output->add_encoding_remark("Please enter your query and terminate it with CTRL+D.");
  // The length and blankness from the whole read are passed on, so refusal reports the true size,
  // not the kept one.
  Console_Input input = cgi_post_to_text(std::size_t(max_input_size) + 1);
  return autocomplete(input.text, error_output, max_input_size, input.length, input.blank);
}

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool is_blank(const std::string& text) {
  for (char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c)))
      return false;
  }
  return true;
}

std::string::size_type first_non_blank(const std::string& text) {
  std::string::size_type i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  return i;
}

// A box given as west,south,east,north: four numbers, each within its
// range. Anything else would be pasted into the request text unchecked.
bool read_bbox(const std::string& value, std::string& box) {
  // Splitting at every comma makes "1,2,3" and "1,2,3,4,5" fail the count of four.
  std::vector<std::string> pieces;
  std::string::size_type start = 0;
  while (true) {
    const std::string::size_type comma = value.find(',', start);
    // At the last piece the length npos takes the rest of the text.
    pieces.push_back(value.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
  if (pieces.size() != 4)
    return false;
  const double limits[4] = {180, 90, 180, 90};
  for (int i = 0; i < 4; ++i) {
    const char* begin = pieces[i].c_str();
    char* end = nullptr;
    // A piece with leading space, trailing text, or a NaN fails the checks, because NaN makes both
    // comparisons false.
    const double number = std::strtod(begin, &end);
    if (pieces[i].empty() || std::isspace(static_cast<unsigned char>(pieces[i][0])) ||
        *end != '\0' || !(number >= -limits[i] && number <= limits[i]))
      return false;
  }
  // Reorders to south,west,north,east: "8,50,9,51" becomes "50,8,51,9".
  box = pieces[1] + "," + pieces[0] + "," + pieces[3] + "," + pieces[2];
  return true;
}

void replace_bbox(std::string& request, const std::string& box) {
  const std::string round = "(" + box + ")";
  // Each search resumes after the inserted text, so every "(bbox)" is replaced once; only the
  // first "[bbox]" is replaced, with a box "50,8,51,9" giving "[bbox:50,8,51,9]".
  for (std::string::size_type pos = request.find("(bbox)"); pos != std::string::npos;
       pos = request.find("(bbox)", pos + round.size()))
    request.replace(pos, 6, round);
  const std::string::size_type square = request.find("[bbox]");
  if (square != std::string::npos)
    request.replace(square, 6, "[bbox:" + box + "]");
}

void remark(Error_Output* error_output, const std::string& message) {
  if (error_output)
    error_output->add_encoding_remark(message);
}

void error(Error_Output* error_output, const std::string& message) {
  if (error_output)
    error_output->add_encoding_error(message);
}

}  // namespace

std::string cgi_get_to_text() {
  const std::string method = environment("REQUEST_METHOD");
  // A POST or any other method yields empty text, which sends get_xml_cgi to read the body.
  if (method == "GET" || method == "OPTIONS" || method == "HEAD")
    return environment("QUERY_STRING");
  return "";
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  // Valid digits are 0 to 15, so 16 marks any other character.
  return 16;
}

std::string replace_cgi(const std::string& value) {
  std::string result;
  result.reserve(value.size());
  for (std::string::size_type i = 0; i < value.size(); ++i) {
    if (value[i] == '+') {
      result += ' ';
    } else if (value[i] == '%' && i + 2 < value.size() && hex_digit(value[i + 1]) < 16 && hex_digit(value[i + 2]) < 16) {
      result += static_cast<char>(16 * hex_digit(value[i + 1]) + hex_digit(value[i + 2]));
      i += 2;
    } else {
      result += value[i];
    }
  }
  return result;
}

std::map<std::string, std::string> decode_cgi_to_plain(const std::string& text) {
  std::map<std::string, std::string> result;
  std::string::size_type pos = 0;
  // Pieces without '=' are skipped and keys are not decoded; a repeated key keeps its last value.
  // Empty text runs the loop once and only sets "data".
  do {
    std::string::size_type end = text.find('&', pos);
    if (end == std::string::npos)
      end = text.size();
    const std::string::size_type equals = text.find('=', pos);
    if (equals != std::string::npos && equals < end) {
      std::string value = text.substr(equals + 1, end - equals - 1);
      // Trailing whitespace is stripped from the raw value before decoding, so an encoded trailing
      // space survives.
      while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
        value.pop_back();
      result[text.substr(pos, equals - pos)] = replace_cgi(value);
    }
    // Stepping past the '&' lets a trailing '&' end the loop.
    pos = end + 1;
  } while (pos < text.size());
  auto data = result.find("data");
  // Without a usable "data" parameter, the whole undecoded text becomes the request.
  if (data == result.end() || data->second.empty())
    result["data"] = text;
  return result;
}

std::map<std::string, std::string> get_xml_cgi(Error_Output* error_output,
                                               uint32_t max_input_size, Http_Methods& method,
                                               std::string& allow_headers, bool& has_origin) {
  const std::string request_method = environment("REQUEST_METHOD");
  // Only HEAD and OPTIONS set the method; otherwise the caller's value stays.
  if (request_method == "HEAD")
    method = http_head;
  else if (request_method == "OPTIONS")
    method = http_options;
  allow_headers = environment("HTTP_ACCESS_CONTROL_REQUEST_HEADERS");
  has_origin = !environment("HTTP_ORIGIN").empty();

  std::string input = cgi_get_to_text();
  if (is_blank(input)) {
    // An OPTIONS call without query text gets a trivial request, so no body is read.
    if (method == http_options)
      return {{"data", "out;"}};
    remark(error_output,
           input.empty()
               ? "No input found from GET method. Trying to retrieve input by POST method."
               : "Only whitespace found from GET method. Trying to retrieve input by POST "
                 "method.");
    // Like the console, only the start of a body is kept; the rest is
    // counted, and a body cut so is refused with its full length.
    Console_Input body = cgi_post_to_text(std::size_t(max_input_size) + 1);
    if (body.text.empty() || body.blank) {
      error(error_output, body.text.empty() ? "Your input is empty."
                                            : "Your input contains only whitespace.");
      return {{"data", body.text}};
    }
    // The kept text holds one byte more than the limit, so any longer body is over the limit, and
    // autocomplete only adds the too-long error.
    if (body.length > body.text.size()) {
      autocomplete(body.text, error_output, max_input_size, body.length, false);
      return {{"data", body.text}};
    }
    input = body.text;
  } else {
    remark(error_output, "Found input from GET method. Thus, any input from POST is ignored.");
  }

  std::map<std::string, std::string> result;
  std::string request = input;
  // The input is not blank here, so the first non-blank index is inside the text.
  if (input[first_non_blank(input)] != '<') {
    remark(error_output, "The server now removes the CGI character escaping.");
    result = decode_cgi_to_plain(input);
    // Creates "jsonp" with an empty value when it is absent, so the caller always finds the key.
    result["jsonp"];
    request = result["data"];
    const std::string& bbox = result["bbox"];
    if (!bbox.empty()) {
      std::string box;
      if (read_bbox(bbox, box))
        replace_bbox(request, box);
      else
        error(error_output,
              "Parameter \"bbox\" must be four numbers: west (-180 to 180), south (-90 to 90), "
              "east (-180 to 180), north (-90 to 90), separated by commas.");
    }
  } else {
    remark(error_output,
           "The first non-whitespace character is '<'. Thus, your input will be interpreted "
           "verbatim.");
  }
  // This overload measures the decoded request itself, so the limit applies to the text after
  // decoding.
  result["data"] = autocomplete(request, error_output, max_input_size);
  return result;
}
