#include "language/statement_dump.h"

#include "query/escaping.h"

std::string Statement_Dump::attribute(const std::string& key) const {
  auto it = attributes_.find(key);
  return it == attributes_.end() ? "" : it->second;
}

std::string Statement_Dump::dump_xml() const {
  std::string result = "<" + name_;
  // Keys are escaped as well as values: a key can come from request text.
  for (const auto& [key, value] : attributes_)
    result += " " + xml_escaper(key) + "=\"" + xml_escaper(value) + "\"";
  if (substatements_.empty())
    return result + "/>\n";
  result += ">\n";
  for (const auto& child : substatements_)
    result += indent(child->dump_xml());
  return result + "</" + name_ + ">\n";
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
