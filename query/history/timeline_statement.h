#ifndef TESSEL_QUERY_HISTORY_TIMELINE_STATEMENT_H
#define TESSEL_QUERY_HISTORY_TIMELINE_STATEMENT_H

// Lists the versions of one node, way or relation as derived elements of
// the type "timeline": which element and version each describes, when it
// was made and when the next version replaced it.

#include <cstdint>
#include <string>

#include "query/statement.h"

class Timeline_Statement : public Output_Statement {
 public:
  Timeline_Statement(int line_number, const Attributes& attributes, Parsed_Query& global_settings);

  std::string get_name() const override { return "timeline"; }
  void execute(Resource_Manager& rman) override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;

 private:
  std::string type_name() const;
  std::string version_suffix(const std::string& separator) const;

  int type_ = 0;  // 1 node, 2 way, 4 relation, 0 when refused
  uint64_t ref_ = 0;
  int32_t version_ = 0;  // 0 for every version
};

#endif
