#ifndef TESSEL_QUERY_DERIVED_SET_PROP_STATEMENT_H
#define TESSEL_QUERY_DERIVED_SET_PROP_STATEMENT_H

// One property of the elements a make or convert statement creates: a tag
// with a fixed key, the id, the geometry, or a whole family of tags whose
// keys come from the source element or from a named set. It never runs by
// itself; its owner asks it for a task per execution.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "query/derived/set_prop_tasks.h"
#include "query/evaluator.h"

class Parsed_Query;

class Set_Prop_Statement : public Statement {
 public:
  using Mode = Set_Prop_Task::Mode;

  Set_Prop_Statement(int line_number, const Statement::Attributes& attributes, Parsed_Query&);

  void add_statement(Statement* statement, std::string text) override;
  std::string get_name() const override { return "set-prop"; }
  std::string get_result_name() const override { return ""; }
  void execute(Resource_Manager&) override {}
  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string&) const override { return dump_compact_ql(""); }

  // The data the value needs; tags of the named set, or of the owner's
  // input (left pending for the owner to bind) when no set is named.
  Requested_Context request_context() const;
  std::unique_ptr<Set_Prop_Task> get_task(Prepare_Task_Context& context,
                                          const std::vector<std::string>& declared) const;

  Mode mode() const { return mode_; }
  // Only tag properties, declarations included, have a key.
  const std::optional<std::string>& key() const { return key_; }

 private:
  std::string input_;
  std::optional<std::string> key_;
  Mode mode_ = Set_Prop_Task::tag;
  Evaluator* evaluator_ = nullptr;
};

#endif
