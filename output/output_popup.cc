/*
 * Turns the printed elements into an HTML page grouped under headings, with the headings and their
 * tag conditions read from the request. The generator parses each parenthesised category into a
 * Category_Filter that holds alternatives of Tag_Filters; each filter is compiled to a regular
 * expression and counted against the compile limits. While printing, Output_Popup hands every
 * element to its categories in configuration order, and the first category that accepts it appends
 * an escaped paragraph to its own buffer. write_footer emits all buffers after the page head, and
 * the dump functions print the configuration back in the syntax the parser reads.
 */
#include "output/output_popup.h"

#include <iostream>

#include "language/ql_literal.h"
#include "language/token_helpers.h"
#include "output/configured_format.h"
#include "output/web_output.h"
#include "query/compile_limits.h"
#include "query/error_output.h"
#include "query/escaping.h"

namespace {

// Compares at most prefix.size() characters from the start; a text shorter than the prefix
// compares unequal and yields false.
bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// One filter "[" key [operator value] "]"; null when its value does not
// compile, which is reported at the filter's line.
std::unique_ptr<Tag_Filter> parse_filter(Tokenizer_Wrapper& token, Error_Output* error_output) {
  ++token;
  // Taken before the key is read, so every later error of this filter points at its start.
  const int line = token.line();
  std::string key = get_text_token(token, error_output, "Key");
  // The checks below read the current token, so this call is expected to stop on the operator or
  // the bracket rather than consume it.
  clear_until_after(token, error_output, {"!", "~", "=", "!=", "]"}, false);
  bool negated = false;
  if (token.good() && *token == "!") {
    ++token;
    // "!=" is its own token, so a bare "!" negates whatever follows: "~", "=", or nothing before
    // "]".
    clear_until_after(token, error_output, "~", "=", "]", false);
    negated = true;
  }
  // Without an operator the filter only tests the key: ["shop"] becomes has_key and ["shop"!]
  // becomes lacks_key.
  Tag_Filter::Form form = negated ? Tag_Filter::lacks_key : Tag_Filter::has_key;
  std::string value;
  if (token.good() && (*token == "!=" || *token == "=" || *token == "~")) {
    // Example: ["name"!~"^A"] gives not_matches_pattern. Both "!=" and "!" followed by "=" give
    // not_equals.
    if (*token == "~")
      form = negated ? Tag_Filter::not_matches_pattern : Tag_Filter::matches_pattern;
    else
      form = negated || *token == "!=" ? Tag_Filter::not_equals : Tag_Filter::equals;
    ++token;
    value = get_text_token(token, error_output, "Value");
  }
  // Skips whatever is left up to and including the closing bracket, so stray tokens do not leak
  // into the next filter.
  clear_until_after(token, error_output, "]");
  // The format belongs to the request's root statement.
  compile_limits().check_time("osm-script", line);
  // Stays null when the pattern fails to compile, and the caller then drops the filter.
  std::unique_ptr<Tag_Filter> filter;
  try {
    filter = std::make_unique<Tag_Filter>(std::move(key), form, value);
  } catch (const Regular_Expression_Error&) {
    // Without an error sink, the invalid filter is dropped silently.
    if (error_output)
      error_output->add_parse_error("Invalid regular expression \"" + value + "\" in filter.",
                                    line);
  }
  // Only compiled filters are counted, each with the size of its compiled expression.
  if (filter) compile_limits().count(filter->compiled_bytes(), "osm-script", line);
  return filter;
}

std::unique_ptr<Category_Filter> parse_category(Tokenizer_Wrapper& token,
                                                Error_Output* error_output) {
  ++token;
  auto category = std::make_unique<Category_Filter>();
  category->set_title(get_text_token(token, error_output, "title"));
  clear_until_after(token, error_output, ";", ")");
  // Each run of bracketed filters up to a ";" forms one alternative. Filters that failed to
  // compile are left out, so an alternative can end up empty, and an empty one never matches.
  while (token.good() && *token == "[") {
    std::vector<std::unique_ptr<Tag_Filter>> alternative;
    while (token.good() && *token == "[") {
      if (std::unique_ptr<Tag_Filter> filter = parse_filter(token, error_output))
        alternative.push_back(std::move(filter));
    }
    clear_until_after(token, error_output, ";");
    category->add_filter(std::move(alternative));
  }
  // Any other token before ")" names the tag whose value replaces the default element title.
  if (token.good() && *token != ")") {
    category->set_title_key(get_text_token(token, error_output, "title key"));
    clear_until_after(token, error_output, ";");
  }
  clear_until_after(token, error_output, ")");
  return category;
}

class Output_Popup_Generator : public Configured_Output_Handler_Parser {
 public:
  Output_Popup_Generator() : Configured_Output_Handler_Parser("popup", "Output_Popup_Generator") {}
  Output_Handler* new_output_handler(const std::map<std::string, std::string>&,
                                     Tokenizer_Wrapper* token,
                                     Error_Output* error_output) override {
    // No configuration is the page without categories, which is also what
    // the empty configuration text of such a page reads back as.
    std::vector<std::unique_ptr<Category_Filter>> categories;
    // A null tokenizer means the format came with no configuration text.
    if (!token)
      return new Output_Popup(std::move(categories));
    clear_until_after(*token, error_output, "(", "]", false);
    // Each "(" opens one category. Categories keep their written order, which is also their order
    // on the page.
    while (token->good() && **token == "(")
      categories.push_back(parse_category(*token, error_output));
    return new Output_Popup(std::move(categories));
  }
};

Output_Popup_Generator popup_generator;

// Literal-escaped so that the dumped configuration parses back to the same title, key or value.
std::string quoted(const std::string& text) { return "\"" + escape_ql_literal(text) + "\""; }

// An empty link yields no anchor. Otherwise the address is XML-escaped for the attribute and opens
// in a new browsing context.
std::string opening_link(const std::string& link) {
  return link.empty() ? "" : "<a href=\"" + xml_escaper(link) + "\" target=\"_blank\">";
}

std::string closing_link(const std::string& link) { return link.empty() ? "" : "</a>"; }

}  // namespace

// positive_ is true for has_key, equals and matches_pattern. For these, a matching tag accepts the
// element; for the three negated forms it rejects it.
Tag_Filter::Tag_Filter(std::string key, Form form, std::string value)
    : key_(std::move(key)),
      form_(form),
      value_(std::move(value)),
      positive_(form == has_key || form == equals || form == matches_pattern) {
  // Key-only forms use ".", which matches any value of at least one character, so only the key
  // decides.
  std::string pattern = ".";
  // equals and not_equals anchor the value at both ends: "Main" becomes "^Main$", a whole-value
  // match rather than a substring match.
  if (form == equals || form == not_equals)
    pattern = "^" + value_ + "$";
  else if (form == matches_pattern || form == not_matches_pattern)
    pattern = value_;
  expression_ = std::make_unique<Regular_Expression>(pattern, true);
}

bool Tag_Filter::matches(const Output_Handler::Tags* tags, Match_Pacer& pacer) const {
  // Null tags give false for every form, including the negated ones.
  if (!tags)
    return false;
  // The first tag with the key whose value matches settles the answer. Example: lacks_key on tags
  // {name: X} returns false at that tag; on tags without name the loop ends and the method returns
  // true.
  for (const auto& [key, value] : *tags) {
    if (key == key_ && pacer.matches(*expression_, value))
      return positive_;
  }
  return !positive_;
}

std::string Tag_Filter::dump() const {
  // Indexed by Form, so this order must match the enum. has_key prints no operator and lacks_key
  // prints a trailing "!", as in ["shop"!], which the parser reads back.
  const char* const operators[] = {"", "=", "!=", "~", "! ~", "!"};
  const bool has_value = form_ != has_key && form_ != lacks_key;
  return "[" + quoted(key_) + operators[form_] + (has_value ? quoted(value_) : "") + "]";
}

// Restarts output_ with the heading and discards any paragraphs collected so far, so it belongs
// before the first consider.
void Category_Filter::set_title(const std::string& title) {
  title_ = title;
  output_ = "\n<h2>" + xml_escaper(title) + "</h2>";
}

void Category_Filter::add_filter(std::vector<std::unique_ptr<Tag_Filter>> alternative) {
  alternatives_.push_back(std::move(alternative));
}

bool Category_Filter::consider(const std::string& kind, uint64_t id,
                               const Output_Handler::Tags* tags, Match_Pacer& pacer) {
  bool accepted = false;
  // Alternatives, and the filters within them, are tried in order; the first matching filter ends
  // both loops.
  for (const auto& alternative : alternatives_) {
    for (const auto& filter : alternative) {
      if (filter->matches(tags, pacer)) {
        accepted = true;
        break;
      }
    }
    if (accepted)
      break;
  }
  if (!accepted)
    return false;

  const std::string link = popup_link(tags);
  // The default title is kind and id, for example "Way 42". The kind comes from this file's
  // callers and is not escaped.
  std::string title = "<strong>" + kind + " " + std::to_string(id) + "</strong>";
  if (tags && !title_key_.empty()) {
    for (const auto& [key, value] : *tags) {
      // The first tag with the title key wins. Its value is escaped because it comes from the
      // data.
      if (key == title_key_) {
        title = "<strong>" + xml_escaper(value) + "</strong>";
        break;
      }
    }
  }
  output_ += "\n<p>" + opening_link(link) + title + closing_link(link) + "<br/>\n";
  if (tags) {
    for (const auto& [key, value] : *tags)
      output_ += xml_escaper(key) + ": " + xml_escaper(value) + "<br/>\n";
  }
  // A closing tag, not "<p/>": the page is XHTML and must stay well-formed.
  output_ += "</p>\n";
  return true;
}

std::string Category_Filter::dump() const {
  // Writes the grammar that parse_category reads: "(", the title, ";", each alternative's filters
  // followed by ";", the title key with ";" when set, then ")".
  std::string result = "(" + quoted(title_) + ";";
  for (const auto& alternative : alternatives_) {
    for (const auto& filter : alternative)
      result += filter->dump();
    result += ";";
  }
  if (!title_key_.empty())
    result += quoted(title_key_) + ";";
  return result + ")";
}

std::string popup_link(const Output_Handler::Tags* tags) {
  if (!tags)
    return "";
  std::string link;
  for (const auto& tag : *tags) {
    if (starts_with(tag.second, "www."))
      link = "http://" + tag.second;
  }
  for (const char* scheme : {"http://", "https://"}) {
    for (const auto& tag : *tags) {
      if (starts_with(tag.second, scheme))
        link = tag.second;
    }
  }
  return link;
}

bool Output_Popup::write_http_headers() {
  std::cout << "Content-type: text/html; charset=utf-8\n";
  return true;
}

void Output_Popup::write_payload_header(const std::string&, const std::string&,
                                        const std::string&) {
  std::cout << html_page_head() << "<body>\n";
}

// Categories are printed only now, in configuration order, because consider only fills each
// category's buffer.
void Output_Popup::write_footer() {
  for (const auto& category : categories_)
    std::cout << category->output();
  std::cout << "\n</body>\n</html>\n";
}

void Output_Popup::consider(const std::string& kind, uint64_t id, const Tags* tags) {
  // An element goes into at most the first category that accepts it. An element that no category
  // accepts appears nowhere on the page.
  for (const auto& category : categories_) {
    if (category->consider(kind, id, tags, pacer_))
      return;
  }
}

void Output_Popup::print_item(const Node_Skeleton& skel, const Opaque_Geometry&,
                              const Tags* tags, const Node_Meta*, const Users*, Output_Mode,
                              const Feature_Action&, const Node_Skeleton*,
                              const Opaque_Geometry*, const Tags*, const Node_Meta*) {
  // Only the old skeleton's id and tags are used; the new version and the geometry are ignored.
  consider("Node", skel.id.value, tags);
}

void Output_Popup::print_item(const Way_Skeleton& skel, const Opaque_Geometry&, const Tags* tags,
                              const Way_Meta*, const Users*, Output_Mode, const Feature_Action&,
                              const Way_Skeleton*, const Opaque_Geometry*, const Tags*,
                              const Way_Meta*) {
  consider("Way", skel.id.value, tags);
}

void Output_Popup::print_item(const Relation_Skeleton& skel, const Opaque_Geometry&,
                              const Tags* tags, const Relation_Meta*, const Roles*,
                              const Users*, Output_Mode, const Feature_Action&,
                              const Relation_Skeleton*, const Opaque_Geometry*, const Tags*,
                              const Relation_Meta*) {
  consider("Relation", skel.id.value, tags);
}

// The categories as the generator reads them; without any the text is
// empty, as the compact syntax then writes the format name alone.
std::string Output_Popup::dump_config() const {
  // Concatenated without separators, since each category's dump is enclosed in its own
  // parentheses.
  std::string result;
  for (const auto& category : categories_)
    result += category->dump();
  return result;
}
