#ifndef TESSEL_QUERY_LOCALIZE_LOCALIZE_STATEMENT_H
#define TESSEL_QUERY_LOCALIZE_LOCALIZE_STATEMENT_H

// "local": turns the nodes, ways and relations of a set into derived
// elements that describe the local network without database ids: a vertex
// per node, a link per way section between vertices, a trigraph per step of
// a relation's member list. Mode "llb" adds the database ids as tags, "ll"
// and "llb" also keep elements without geometry.

#include <string>

#include "query/localize/nwr_context.h"
#include "query/statement.h"

class Parsed_Query;

class Localize_Statement : public Output_Statement {
 public:
  enum Mode { plain = 0, loose = 1, with_refs = 2 };

  Localize_Statement(int line_number, const Statement::Attributes& attributes, Parsed_Query&);

  std::string get_name() const override { return "localize"; }
  void execute(Resource_Manager& rman) override;
  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override {
    return dump_compact_ql(indent);
  }

 private:
  std::string input_;
  Mode mode_ = plain;
  // South above 90 means that no box was given.
  double south_ = 100.0, north_ = 0.0, west_ = 0.0, east_ = 0.0;
};

#endif
