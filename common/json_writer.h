#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

// A minimal JSON value for log records. Only what records hold is supported:
// null, booleans, ints, doubles, texts and objects. Objects keep their members
// in ascending key order, which is the order the log collector expects.
namespace json_writer {

class Value {
 public:
  using Object = std::map<std::string, Value>;

  Value();
  Value(bool b);
  Value(int i);
  Value(double d);
  Value(const char* text);
  Value(std::string text);
  Value(Object members);

  bool is_object() const { return kind_ == Kind::Object; }
  const Object& object_items() const { return object_; }

  // Writes the value in the collector's text form: ": " after keys, ", "
  // between members, doubles with 17 significant digits.
  std::string dump() const;
  void dump(std::string& out) const;

 private:
  enum class Kind { Null, Bool, Int, Double, Text, Object };
  Kind kind_;
  bool bool_ = false;
  int int_ = 0;
  double double_ = 0;
  std::string text_;
  Object object_;
};

// Append values in the same text form, for writers that build a record
// without Value objects: `text` as a quoted JSON string, a double with 17
// significant digits (null when not finite), an int.
void dump_string(const std::string& text, std::string& out);
void dump_string(const char* text, size_t size, std::string& out);
void dump_double(double d, std::string& out);
void dump_int(int i, std::string& out);

}  // namespace json_writer
