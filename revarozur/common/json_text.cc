/*
 * Turns a JsonValue into JSON text: texts are quoted and escaped by append_json_string, numbers
 * and booleans are written directly, and objects are written member by member in the map's sorted
 * key order, recursing into nested values.
 */
#include "revarozur/common/json_text.h"

#include <cmath>
#include <cstdio>

namespace revarozur {

void append_json_string(std::string& out, const std::string& text) {
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c <= 0x1f) {
          char escaped[8];
          std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
          out += escaped;
        } else if (c == 0xe2 && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
          // Line and paragraph separators break JavaScript readers.
          out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
          // Skips the two continuation bytes that the escape above already stands for.
          i += 2;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

std::string JsonValue::dump() const {
  std::string out;
  dump(out);
  return out;
}

void JsonValue::dump(std::string& out) const {
  if (const auto* text = std::get_if<std::string>(&value_)) {
    append_json_string(out, *text);
  } else if (const auto* number = std::get_if<int>(&value_)) {
    out += std::to_string(*number);
  } else if (const auto* real = std::get_if<double>(&value_)) {
    // JSON has no NaN or infinity, so these are written as null.
    if (!std::isfinite(*real)) {
      out += "null";
      return;
    }
    char buffer[32];
    // Seventeen significant digits let any double be read back as the same value.
    std::snprintf(buffer, sizeof(buffer), "%.17g", *real);
    out += buffer;
  } else if (const auto* flag = std::get_if<bool>(&value_)) {
    out += *flag ? "true" : "false";
  } else {
    // Any alternative not matched above is the object pointer, which both object constructors
    // fill.
    const JsonObject& object = *std::get<std::shared_ptr<JsonObject>>(value_);
    out += '{';
    bool first = true;
    for (const auto& [key, member] : object) {
      if (!first) out += ", ";
      first = false;
      append_json_string(out, key);
      out += ": ";
      member.dump(out);
    }
    out += '}';
  }
}

}  // namespace revarozur
