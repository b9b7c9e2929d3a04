#include "common/json_writer.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace json_writer {

Value::Value() : kind_(Kind::Null) {}
Value::Value(bool b) : kind_(Kind::Bool), bool_(b) {}
Value::Value(int i) : kind_(Kind::Int), int_(i) {}
Value::Value(double d) : kind_(Kind::Double), double_(d) {}
Value::Value(const char* text) : kind_(Kind::Text), text_(text ? text : "") {}
Value::Value(std::string text) : kind_(Kind::Text), text_(std::move(text)) {}
Value::Value(Object members) : kind_(Kind::Object), object_(std::move(members)) {}

void dump_string(const std::string& text, std::string& out) {
  out += '"';
  for (size_t i = 0; i < text.size(); i++) {
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    switch (ch) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (ch <= 0x1f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", ch);
          out += buf;
        } else if (ch == 0xe2 && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
          // Line and paragraph separators break JavaScript string literals.
          out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out += static_cast<char>(ch);
        }
    }
  }
  out += '"';
}

void Value::dump(std::string& out) const {
  char buf[32];
  switch (kind_) {
    case Kind::Null:
      out += "null";
      break;
    case Kind::Bool:
      out += bool_ ? "true" : "false";
      break;
    case Kind::Int:
      std::snprintf(buf, sizeof buf, "%d", int_);
      out += buf;
      break;
    case Kind::Double:
      if (std::isfinite(double_)) {
        std::snprintf(buf, sizeof buf, "%.17g", double_);
        out += buf;
      } else {
        out += "null";
      }
      break;
    case Kind::Text:
      dump_string(text_, out);
      break;
    case Kind::Object: {
      out += '{';
      bool first = true;
      for (const auto& member : object_) {
        if (!first) out += ", ";
        first = false;
        dump_string(member.first, out);
        out += ": ";
        member.second.dump(out);
      }
      out += '}';
      break;
    }
  }
}

std::string Value::dump() const {
  std::string out;
  dump(out);
  return out;
}

}  // namespace json_writer
