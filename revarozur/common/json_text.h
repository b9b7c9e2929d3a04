// A small JSON value for log records: objects, texts, numbers and booleans,
// written the way the log collector expects (keys sorted, ", " and ": ").
#pragma once

#include <map>
#include <memory>
#include <string>
#include <variant>

namespace revarozur {

class JsonValue;
using JsonObject = std::map<std::string, JsonValue>;

class JsonValue {
 public:
  JsonValue() : value_(std::make_shared<JsonObject>()) {}
  JsonValue(const char* text) : value_(std::string(text)) {}
  JsonValue(std::string text) : value_(std::move(text)) {}
  JsonValue(int number) : value_(number) {}
  JsonValue(double number) : value_(number) {}
  JsonValue(bool flag) : value_(flag) {}
  JsonValue(JsonObject object) : value_(std::make_shared<JsonObject>(std::move(object))) {}

  std::string dump() const;
  void dump(std::string& out) const;

 private:
  // The object is held by pointer because JsonObject is incomplete here.
  std::variant<std::string, int, double, bool, std::shared_ptr<JsonObject>> value_;
};

// Appends `text` as a quoted JSON string.
void append_json_string(std::string& out, const std::string& text);

}  // namespace revarozur
