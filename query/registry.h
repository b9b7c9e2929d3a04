#ifndef TESSEL_QUERY_REGISTRY_H
#define TESSEL_QUERY_REGISTRY_H

// A table from names to the makers that registered under them before main
// runs. Two makers under one name are a mistake in the build, never a
// choice: the second registration throws, which ends the program at
// start-up with both makers named.

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

class Registry_Error : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The readable name of a class, for messages about the build.
template <typename T>
std::string class_name() {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : typeid(T).name();
}

template <typename Maker>
class Unique_Registry {
 public:
  // `what` names the registry in messages, e.g. "statement".
  explicit Unique_Registry(std::string what) : what_(std::move(what)) {}
  Unique_Registry(const Unique_Registry&) = delete;
  Unique_Registry& operator=(const Unique_Registry&) = delete;

  void add(const std::string& name, Maker* maker, const std::string& maker_name) {
    auto [it, added] = entries_.emplace(name, Entry{maker, maker_name});
    if (!added)
      throw Registry_Error("The " + what_ + " name \"" + name + "\" is registered twice: by " +
                           it->second.maker_name + " and by " + maker_name + ".");
  }

  // Null when nothing registered under the name.
  Maker* find(const std::string& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : it->second.maker;
  }

  std::vector<std::string> names() const {
    std::vector<std::string> result;
    for (const auto& entry : entries_) result.push_back(entry.first);
    return result;
  }

 private:
  struct Entry {
    Maker* maker;
    std::string maker_name;
  };
  std::string what_;
  std::map<std::string, Entry> entries_;
};

#endif
