/*
 * Parses the newer clause into a statement, either from QL as "newer:" followed by a quoted date
 * or from XML through its "than" attribute, and turns the date into a timestamp once. Executing
 * the statement does nothing. A query instead asks it for a Newer_Constraint on each call, and the
 * statement keeps every one of them alive. The dump methods write the date back as text, and the
 * compact form wraps the clause in "all" so that it reads as a whole statement.
 */
#include "query/edits/newer_statement.h"

#include "language/token_helpers.h"
#include "query/error_output.h"
#include "query/edits/newer_constraint.h"
#include "query/statement_factory.h"
#include "query/token_tree.h"
#include "storage/timestamp.h"

namespace {

const char* const ELEMENT = "newer";

class Criterion_Maker : public Statement::Criterion_Maker {
 public:
  Criterion_Maker() {
    // The static instance below registers itself at program start, so the QL parser finds this
    // maker under "newer".
    Statement::maker_by_ql_criterion().add(ELEMENT, this, "Newer_Statement::Criterion_Maker");
  }

  bool can_standalone(const std::string&) override { return false; }

  Statement* create_criterion(const Token_Node_Ptr& tree_it, const std::string&,
                              const std::string&, Statement::Factory&,
                              Parsed_Query& global_settings, Error_Output* error_output) override {
    // A clause without its date would let the query run unrestricted.
    if (tree_it->token != ":" || !tree_it->rhs) {
      if (error_output)
        error_output->add_parse_error("Date required after \"newer\" with colon",
                                      tree_it.line());
      return nullptr;
    }
    // The date token is still quoted JSON text; decoding it gives the bare date that the
    // constructor parses.
    return new Newer_Statement(tree_it.line(),
                               {{"than", decode_json(tree_it.rhs()->token, error_output)}},
                               global_settings);
  }
};

Generic_Statement_Maker<Newer_Statement> statement_maker(ELEMENT);
Criterion_Maker criterion_maker;

}  // namespace

Newer_Statement::Newer_Statement(int line_number, const Attributes& attributes, Parsed_Query&)
    : Statement(line_number) {
  Attributes allowed = {{"than", ""}};
  eval_attributes_array(ELEMENT, allowed, attributes);
  // A timestamp of 0 counts as unreadable text, as the error below states.
  than_ = Timestamp(allowed["than"]).timestamp;
  if (than_ == 0)
    add_static_error(
        "The attribute \"than\" must contain a timestamp exactly in the form "
        "yyyy-mm-ddThh:mm:ssZ.");
}

Query_Constraint* Newer_Statement::get_query_constraint() {
  constraints_.push_back(std::make_unique<Newer_Constraint>(than_));
  return constraints_.back().get();
}

std::string Newer_Statement::dump_xml(const std::string& indent) const {
  std::string result = indent + "<newer";
  if (than_ != Timestamp::NOW) result += " than=\"" + Timestamp(than_).str() + "\"";
  return result + "/>\n";
}

std::string Newer_Statement::dump_ql_in_query(const std::string&) const {
  std::string result = "(newer:";
  if (than_ != Timestamp::NOW) result += "\"" + Timestamp(than_).str() + "\"";
  return result + ")";
}

std::string Newer_Statement::dump_compact_ql(const std::string&) const {
  return "all" + dump_ql_in_query("") + ";";
}

std::string Newer_Statement::dump_pretty_ql(const std::string& indent) const {
  return indent + dump_compact_ql(indent);
}
