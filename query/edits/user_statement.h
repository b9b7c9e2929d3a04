#ifndef TESSEL_QUERY_EDITS_USER_STATEMENT_H
#define TESSEL_QUERY_EDITS_USER_STATEMENT_H

// Selects the elements whose version was last edited by one of the given
// users, named or by id; as a clause of a query, keeps only those.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "query/statement.h"
#include "storage/geometry_values.h"

class User_Statement : public Output_Statement {
 public:
  User_Statement(int line_number, const Attributes& attributes, Parsed_Query& global_settings);

  std::string get_name() const override { return "user"; }
  void execute(Resource_Manager& rman) override;
  // Each call hands out another constraint; the statement owns them all.
  Query_Constraint* get_query_constraint() override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;
  std::string dump_ql_in_query(const std::string& indent) const override;

  // The users' ids; names are looked up in the request's user names, as
  // the user file may have changed between requests.
  std::set<Uint32_Index> user_ids(Resource_Manager& rman) const;

 private:
  void add_user_id(const std::string& key, const std::string& text);

  std::set<Uint32_Index> user_ids_;
  std::set<std::string> user_names_;
  std::string type_;
  const Bbox_Double* global_bbox_;
  std::vector<std::unique_ptr<Query_Constraint>> constraints_;
};

#endif
