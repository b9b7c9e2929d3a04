#ifndef TESSEL_QUERY_RECURSE_RECURSE_STATEMENT_H
#define TESSEL_QUERY_RECURSE_RECURSE_STATEMENT_H

// Walks membership from the elements of one set: down to the members of
// relations and the nodes of ways, up to the ways and relations holding
// them, or to the closures of both over relation membership.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "query/statement.h"

class Recurse_Statement : public Output_Statement {
 public:
  // The kinds; their order is fixed by the numbering of the printed forms.
  enum Kind {
    invalid = 0,
    relation_relation = 1,
    relation_backwards,
    relation_way,
    relation_node,
    relation_nwr,
    relation_nw,
    relation_wr,
    relation_nr,
    way_node,
    way_relation,
    node_relation,
    node_way,
    node_wr,
    down,
    down_rel,
    up,
    up_rel
  };

  Recurse_Statement(int line_number, const Attributes& attributes, Parsed_Query& global_settings);
  ~Recurse_Statement() override;

  std::string get_name() const override { return "recurse"; }
  void execute(Resource_Manager& rman) override;
  Query_Constraint* get_query_constraint() override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;
  std::string dump_ql_in_query(const std::string& indent) const override;

  static std::string to_target_type(int type);
  static std::string to_xml_representation(int type);
  static std::string to_ql_representation(int type);

  const std::string& get_input() const { return input; }
  int get_type() const { return type; }
  const std::string& get_role() const { return role; }
  bool restricted_to_role() const { return restrict_to_role; }
  // Null without a position list: every position counts.
  const std::vector<int>* get_pos() const { return pos.empty() ? nullptr : &pos; }

 private:
  void read_positions(const std::string& text);
  std::string restriction_ql() const;

  std::string input = "_";
  int type = invalid;
  std::string role;
  bool restrict_to_role = false;
  std::vector<int> pos;
  std::vector<std::unique_ptr<Query_Constraint>> constraints;
};

#endif
