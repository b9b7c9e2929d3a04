#ifndef TESSEL_LANGUAGE_STATEMENT_DUMP_H
#define TESSEL_LANGUAGE_STATEMENT_DUMP_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "query/statement.h"
#include "query/statement_factory.h"

// A node of the light tree that the dump modes print back: only what the
// factory was asked for. Expressions and query criteria are real objects of
// the real factory, wrapped in a node named "universal_dump".
class Statement_Dump {
 public:
  class Factory;

  Statement_Dump(std::string name, std::map<std::string, std::string> attributes, int line,
                 Statement* statement = nullptr)
      : name_(std::move(name)), attributes_(std::move(attributes)), line_(line),
        statement_(statement) {}

  void add_statement(Statement_Dump* statement, const std::string&) {
    substatements_.emplace_back(statement);
  }
  std::string attribute(const std::string& key) const;
  const std::string& name() const { return name_; }
  int line() const { return line_; }

  // The real statement of this node (and of everything below it), built on
  // the first call; null when the real factory makes none.
  Statement* create_non_dump_stmt(Statement::Factory& stmt_factory);

  std::string dump_xml() const;
  std::string dump_compact_map_ql(Statement::Factory& stmt_factory);
  std::string dump_bbox_map_ql(Statement::Factory& stmt_factory);
  std::string dump_pretty_map_ql(Statement::Factory& stmt_factory);

 private:
  enum class Notation { compact, bbox, pretty };
  std::string dump_map_ql(Statement::Factory& stmt_factory, Notation notation, bool top_level);
  std::string dump_settings(Statement::Factory& stmt_factory, Notation notation) const;
  void append_xml(std::string& result, const std::string& indentation) const;

  std::string name_;
  std::map<std::string, std::string> attributes_;
  std::vector<std::unique_ptr<Statement_Dump>> substatements_;
  int line_;
  // Owned by the real factory, never by the node.
  Statement* statement_;
};

class Statement_Dump::Factory {
 public:
  explicit Factory(Statement::Factory& stmt_factory) : stmt_factory_(stmt_factory) {}
  // The caller owns the results; unknown names are accepted.
  Statement_Dump* create_statement(const std::string& name, int line,
                                   const std::map<std::string, std::string>& attributes) {
    return new Statement_Dump(name, attributes, line);
  }
  Statement_Dump* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context context,
                                   const Statement::Return_Type_Checker& checker);
  Statement_Dump* create_criterion(const Token_Node_Ptr& tree_it, const std::string& type,
                                   bool& can_standalone, const std::string& into);
  Statement::Factory& statement_factory() { return stmt_factory_; }

 private:
  Statement::Factory& stmt_factory_;
};

// Two blanks in front of every line.
std::string indent(const std::string& text);

#endif
