#ifndef TESSEL_QUERY_TAGS_HAS_KV_STATEMENT_H
#define TESSEL_QUERY_TAGS_HAS_KV_STATEMENT_H

// One tag filter inside a query: a key or key pattern, optionally a value
// or value pattern, possibly negated or without regard to case. It does
// nothing itself; the query sorts it into its filter lists.

#include <memory>
#include <string>

#include "query/statement.h"
#include "query/tags/regular_expression.h"

class Has_Kv_Statement : public Statement {
 public:
  Has_Kv_Statement(int line_number, const Attributes& attributes, Parsed_Query& global_settings);

  std::string get_name() const override { return "has-kv"; }
  std::string get_result_name() const override { return ""; }
  void execute(Resource_Manager&) override {}

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override {
    return dump_compact_ql(indent);
  }

  const std::string& get_key() const { return key_text; }
  // The plain value: empty when a pattern stands for the value.
  std::string get_value() const { return value_pattern ? "" : value_text; }
  const Regular_Expression* get_key_regex() const { return key_pattern.get(); }
  // The pattern the value is tested with: the request's, or one made for a
  // plain value compared without regard to case, or, for a negation
  // without value, one that matches every value ("key absent").
  const Regular_Expression* get_value_regex() const {
    return value_pattern ? value_pattern.get() : derived_pattern.get();
  }
  bool get_negation() const { return negated; }

 private:
  std::unique_ptr<Regular_Expression> compile(const std::string& pattern, bool match_case);

  std::string key_text;
  std::string value_text;
  std::unique_ptr<Regular_Expression> value_pattern;
  std::unique_ptr<Regular_Expression> key_pattern;
  std::unique_ptr<Regular_Expression> derived_pattern;
  bool negated = false;
  bool ignore_case = false;
};

#endif
