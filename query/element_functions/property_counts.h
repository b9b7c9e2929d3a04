/*
 * Declares the evaluator of count_tags and the other count_* functions. The kind of count and the
 * member filter are held as enums and printed through to_string.
 */
#ifndef TESSEL_QUERY_ELEMENT_FUNCTIONS_PROPERTY_COUNTS_H
#define TESSEL_QUERY_ELEMENT_FUNCTIONS_PROPERTY_COUNTS_H

// Counts of the element's tags and members: count_tags(),
// count_members(type), count_distinct_members(type), count_by_role(role,
// type) and count_distinct_by_role(role, type).

#include <string>

#include "query/evaluator.h"

class Evaluator_Properties_Count : public Evaluator {
 public:
  static constexpr const char* element_name = "eval-prop-count";

  // nothing marks an unknown type; the other names double as the values of the type attribute.
  enum Objects { nothing = 0, tags, members, distinct_members, by_role, distinct_by_role };
  // all means no filter; the others are compared with relation member type codes.
  enum Members_Type { all = 0, nodes, ways, relations };

  Evaluator_Properties_Count(int line_number, const Statement::Attributes& attributes,
                             Parsed_Query&);

  std::string get_name() const override { return element_name; }
  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string&) const override;
  Requested_Context request_context() const override;
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context& context,
                                             const std::string*) override;
  Eval_Return_Type return_type() const override { return string; }

  static std::string to_string(Objects objects);
  static std::string to_string(Members_Type type);

 private:
  // The two kinds that filter on a role and therefore need the role table.
  bool counts_by_role() const { return objects_ == by_role || objects_ == distinct_by_role; }

  Objects objects_ = nothing;
  Members_Type members_type_ = all;
  // The role name as written; its id is looked up only when a task is made.
  std::string role_;
};

#endif
