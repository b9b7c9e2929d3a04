#ifndef TESSEL_TESTS_QUERY_UNPRINTED_STATEMENT_H
#define TESSEL_TESTS_QUERY_UNPRINTED_STATEMENT_H

#include <string>

// Statements made by tests are never printed back: every dump is empty.
template <typename Base>
class Unprinted : public Base {
 public:
  using Base::Base;
  std::string dump_xml(const std::string&) const override { return ""; }
  std::string dump_compact_ql(const std::string&) const override { return ""; }
  std::string dump_pretty_ql(const std::string&) const override { return ""; }
};

#endif
