#ifndef TESSEL_LANGUAGE_STATEMENT_DUMP_H
#define TESSEL_LANGUAGE_STATEMENT_DUMP_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "query/statement.h"

// A node of the light tree that the dump modes print back: only what the
// factory was asked for.
class Statement_Dump {
 public:
  class Factory;

  Statement_Dump(std::string name, std::map<std::string, std::string> attributes, int line)
      : name_(std::move(name)), attributes_(std::move(attributes)), line_(line) {}

  void add_statement(Statement_Dump* statement, const std::string&) {
    substatements_.emplace_back(statement);
  }
  std::string attribute(const std::string& key) const;
  int line() const { return line_; }

  std::string dump_xml() const;

 private:
  // Appends the subtree, every line led by two blanks per level: one pass,
  // so that a dump stays linear in the size of the request.
  void append_xml(std::string& out, std::size_t level) const;

  std::string name_;
  std::map<std::string, std::string> attributes_;
  std::vector<std::unique_ptr<Statement_Dump>> substatements_;
  int line_;
};

class Statement_Dump::Factory {
 public:
  explicit Factory(Statement::Factory& stmt_factory) : stmt_factory_(stmt_factory) {}
  // The caller owns the result; unknown names are accepted.
  Statement_Dump* create_statement(const std::string& name, int line,
                                   const std::map<std::string, std::string>& attributes) {
    return new Statement_Dump(name, attributes, line);
  }
  Statement::Factory& statement_factory() { return stmt_factory_; }

 private:
  Statement::Factory& stmt_factory_;
};

// Two blanks in front of every line.
std::string indent(const std::string& text);

#endif
