#include "language/statement_dump.h"

#include "query/escaping.h"

std::string Statement_Dump::attribute(const std::string& key) const {
  auto it = attributes_.find(key);
  return it == attributes_.end() ? "" : it->second;
}

std::string Statement_Dump::dump_xml() const {
  std::string result;
  append_xml(result, 0);
  return result;
}

void Statement_Dump::append_xml(std::string& out, std::size_t level) const {
  out.append(2 * level, ' ');
  out += "<" + name_;
  // Keys are escaped as well as values: a key can come from request text.
  for (const auto& [key, value] : attributes_)
    out += " " + xml_escaper(key) + "=\"" + xml_escaper(value) + "\"";
  if (substatements_.empty()) {
    out += "/>\n";
    return;
  }
  out += ">\n";
  for (const auto& child : substatements_)
    child->append_xml(out, level + 1);
  out.append(2 * level, ' ');
  out += "</" + name_ + ">\n";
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
