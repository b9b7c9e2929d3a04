#include "language/statement_dump.h"

#include <cctype>

#include "language/ql_literal.h"
#include "query/escaping.h"
#include "query/output_handler.h"
#include "query/parsed_query.h"
#include "query/token_tree.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits, a point with digits, an "e" with a "-" and digits, from `i` on,
// as the tokenizer reads a number; the offset after it.
std::size_t number_end(const std::string& value, std::size_t i) {
  while (i < value.size() && is_digit(value[i])) ++i;
  if (i < value.size() && value[i] == '.')
    for (++i; i < value.size() && is_digit(value[i]);) ++i;
  if (i < value.size() && value[i] == 'e') {
    ++i;
    if (i < value.size() && value[i] == '-') ++i;
    while (i < value.size() && is_digit(value[i])) ++i;
  }
  return i;
}

// A setting value prints bare only when the tokenizer reads it back as one
// token that the value reader takes unchanged: a word, or a number that
// begins with a digit (after a "-" for a negative one). ".5", "-.5" and
// "1.2.3" are quoted.
bool is_plain_token(const std::string& value) {
  if (value.empty())
    return false;
  const unsigned char first = static_cast<unsigned char>(value[0]);
  if (std::isalpha(first) || first == '_') {
    for (const char c : value)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
        return false;
    return true;
  }
  const std::size_t start = value[0] == '-' ? 1 : 0;
  return start < value.size() && is_digit(value[start]) && number_end(value, start) == value.size();
}

std::string quoted(const std::string& value) { return "\"" + escape_ql_literal(value) + "\""; }

std::string setting_value(const std::string& value) {
  return is_plain_token(value) ? value : quoted(value);
}

// A bbox value holds up to four values joined by ","; the reader joins at
// most four, so pieces beyond the third stay together in the last value.
std::string bbox_value(const std::string& value) {
  std::string result;
  std::string::size_type start = 0;
  for (int i = 0; i < 3; ++i) {
    const std::string::size_type comma = value.find(',', start);
    if (comma == std::string::npos)
      break;
    result += setting_value(value.substr(start, comma - start)) + ",";
    start = comma + 1;
  }
  return result + setting_value(value.substr(start));
}

bool takes_bbox(const std::string& name) {
  return name == "query" || name == "union" || name == "difference" || name == "for" ||
         name == "foreach" || name == "complete" || name == "if";
}

}  // namespace

std::string Statement_Dump::attribute(const std::string& key) const {
  auto it = attributes_.find(key);
  return it == attributes_.end() ? "" : it->second;
}

Statement* Statement_Dump::create_non_dump_stmt(Statement::Factory& stmt_factory) {
  if (statement_)
    return statement_;
  statement_ = stmt_factory.create_statement(name_, line_, attributes_);
  if (!statement_)
    return nullptr;
  for (const auto& child : substatements_)
    if (Statement* real = child->create_non_dump_stmt(stmt_factory))
      statement_->add_statement(real, "");
  return statement_;
}

std::string Statement_Dump::dump_xml() const {
  std::string result;
  append_xml(result, "");
  return result;
}

// Written into one text with the indentation passed down, so a deep tree
// costs its output size and not the size times its depth.
void Statement_Dump::append_xml(std::string& result, const std::string& indentation) const {
  if (statement_) {
    const std::string text = statement_->dump_xml("");
    std::string::size_type start = 0;
    while (start < text.size()) {
      const std::string::size_type end = text.find('\n', start);
      result += indentation;
      result.append(text, start, end == std::string::npos ? std::string::npos : end - start + 1);
      start = end == std::string::npos ? text.size() : end + 1;
    }
    return;
  }
  result += indentation + "<" + name_;
  // Keys are escaped as well as values: a key can come from request text.
  for (const auto& [key, value] : attributes_)
    result += " " + xml_escaper(key) + "=\"" + xml_escaper(value) + "\"";
  if (substatements_.empty()) {
    result += "/>\n";
    return;
  }
  result += ">\n";
  const std::string inner = indentation + "  ";
  for (const auto& child : substatements_)
    child->append_xml(result, inner);
  result += indentation + "</" + name_ + ">\n";
}

std::string Statement_Dump::dump_compact_map_ql(Statement::Factory& stmt_factory) {
  return dump_map_ql(stmt_factory, Notation::compact, true);
}

std::string Statement_Dump::dump_bbox_map_ql(Statement::Factory& stmt_factory) {
  return dump_map_ql(stmt_factory, Notation::bbox, true);
}

std::string Statement_Dump::dump_pretty_map_ql(Statement::Factory& stmt_factory) {
  return dump_map_ql(stmt_factory, Notation::pretty, true);
}

std::string Statement_Dump::dump_settings(Statement::Factory& stmt_factory,
                                          Notation notation) const {
  const std::string end = notation == Notation::pretty ? "\n" : "";
  std::string result;
  Output_Handler* handler = stmt_factory.global_settings().get_output_handler();
  // The bounding-box notation always carries a time limit; it stands where
  // a written one would, so that the text reads back to itself.
  std::map<std::string, std::string> attributes = attributes_;
  if (notation == Notation::bbox)
    attributes.emplace("timeout", "1");
  for (const auto& [key, value] : attributes) {
    if (key == "bbox")
      result += "[bbox:" + bbox_value(value) + "]" + end;
    else if (key == "element-limit")
      result += "[maxsize:" + setting_value(value) + "]" + end;
    // The format stands at its own place also when it comes from an XML
    // root, which has no handler yet: a compact request and its XML dump
    // then print their settings in the same order.
    else if (key == "output" && !value.empty())
      result += "[out:" + setting_value(value) +
                (handler ? handler->dump_config() : attribute("output-config")) + "]" + end;
    else if (key == "timeout")
      result += "[timeout:" + setting_value(value) + "]" + end;
  }

  const bool has_from = attributes_.count("from") > 0;
  const bool has_date = attributes_.count("date") > 0;
  if (has_from) {
    const bool adiff = attribute("augmented") == "deletions";
    result += std::string(adiff ? "[adiff:" : "[diff:") + quoted(attribute("from"));
    if (has_date)
      result += "," + quoted(attribute("date"));
    result += "]" + end;
  } else if (has_date) {
    result += "[date:" + quoted(attribute("date")) + "]" + end;
  }
  return result;
}

std::string Statement_Dump::dump_map_ql(Statement::Factory& stmt_factory, Notation notation,
                                        bool top_level) {
  if (name_ == "osm-script") {
    std::string result = dump_settings(stmt_factory, notation);
    const bool printed = !result.empty();
    // A root whose settings print nothing needs no ";": it would read back
    // as an empty statement.
    if (notation == Notation::bbox || (notation == Notation::compact && printed))
      result += ";";
    else if (notation == Notation::pretty && printed)
      result += ";\n";
    for (const auto& child : substatements_) {
      result += child->dump_map_ql(stmt_factory, notation, true);
      if (notation == Notation::pretty)
        result += "\n";
    }
    return result;
  }
  Statement* real = create_non_dump_stmt(stmt_factory);
  if (!real)
    return "(" + name_ + ":)";
  if (notation == Notation::pretty)
    return real->dump_pretty_ql("");
  if (notation == Notation::bbox && top_level && takes_bbox(name_))
    return real->dump_compact_ql("(bbox)");
  return real->dump_compact_ql("");
}

Statement_Dump* Statement_Dump::Factory::create_evaluator(
    const Token_Node_Ptr& tree_it, Statement::QL_Context context,
    const Statement::Return_Type_Checker& checker) {
  Statement* real = stmt_factory_.create_evaluator(tree_it, context, checker);
  if (!real)
    return nullptr;
  return new Statement_Dump("universal_dump", {}, tree_it.line(), real);
}

Statement_Dump* Statement_Dump::Factory::create_criterion(const Token_Node_Ptr& tree_it,
                                                          const std::string& type,
                                                          bool& can_standalone,
                                                          const std::string& into) {
  Statement* real = stmt_factory_.create_criterion(tree_it, type, can_standalone, into);
  if (!real)
    return nullptr;
  return new Statement_Dump("universal_dump", {}, tree_it.line(), real);
}

std::string indent(const std::string& text) {
  std::string result;
  std::string::size_type start = 0;
  while (start < text.size()) {
    std::string::size_type end = text.find('\n', start);
    if (end == std::string::npos) {
      result += "  " + text.substr(start);
      break;
    }
    result += "  " + text.substr(start, end - start + 1);
    start = end + 1;
  }
  return result;
}
