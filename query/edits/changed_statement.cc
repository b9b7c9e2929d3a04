/*
 * Reads a changed clause, either as an XML element with since and until or as the criterion
 * changed, changed:date or changed:since,until, and checks its dates. Run as a statement, it
 * collects every node, way and relation the change log lists in its window into its output set.
 * Inside a query it hands out a Changed_Constraint reading the same window. Both take the window
 * from change_window, using the statement's dates and the request's dates at run time.
 */
#include "query/edits/changed_statement.h"

#include "elements/collect_listed_elements.h"
#include "elements/set.h"
#include "language/token_helpers.h"
#include "query/edits/change_log.h"
#include "query/edits/changed_constraint.h"
#include "query/error_output.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "query/token_tree.h"
#include "storage/timestamp.h"

namespace {

using namespace tessel::edits;

const char* const ELEMENT = "changed";

// "auto" and any text too short to be a date stand for no date.
uint64_t date_of(const std::string& text) {
  // A text of 19 or more characters is parsed; "init" is too short, so it also becomes NOW.
  return text.size() >= 19 ? Timestamp(text).timestamp : Timestamp::NOW;
}

std::string date_error(const std::string& attribute) {
  return "The attribute \"" + attribute +
         "\" must contain a timestamp exactly in the form \"yyyy-mm-ddThh:mm:ssZ\".";
}

class Criterion_Maker : public Statement::Criterion_Maker {
 public:
  Criterion_Maker() {
    // Registering in the constructor makes the static instance below known to the query-language
    // parser as soon as it is constructed.
    Statement::maker_by_ql_criterion().add(ELEMENT, this, "Changed_Statement::Criterion_Maker");
  }

  bool can_standalone(const std::string&) override { return false; }

  // "changed", "changed:date" (that one date) or "changed:since,until".
  Statement* create_criterion(const Token_Node_Ptr& tree_it, const std::string&,
                              const std::string&, Statement::Factory&,
                              Parsed_Query& global_settings, Error_Output* error_output) override {
    Statement::Attributes attributes = {{"since", "auto"}, {"until", "auto"}};
    // One date: since and until both get it, which change_window treats as a single date.
    if (tree_it->token == ":" && tree_it->rhs) {
      attributes["since"] = decode_json(tree_it.rhs()->token, error_output);
      attributes["until"] = attributes["since"];
    } else if (tree_it->token == "," && tree_it->lhs && tree_it->rhs &&
               tree_it.lhs()->token == ":" && tree_it.lhs()->rhs) {
      attributes["since"] = decode_json(tree_it.lhs().rhs()->token, error_output);
      attributes["until"] = decode_json(tree_it.rhs()->token, error_output);
    } else if (tree_it->token == ":") {
      if (error_output)
        error_output->add_parse_error("Date required after \"changed\" with colon",
                                      tree_it.line());
      return nullptr;
    } else if (tree_it->token != ELEMENT) {
      if (error_output)
        error_output->add_parse_error(
            "Unexpected token \"" + tree_it->token + "\" after \"changed\"", tree_it.line());
      return nullptr;
    }
    return new Changed_Statement(tree_it.line(), attributes, global_settings);
  }
};

// These static makers register the XML element and the criterion under the name changed.
Generic_Statement_Maker<Changed_Statement> statement_maker(ELEMENT);
Criterion_Maker criterion_maker;

template <typename Index, typename Skeleton>
void collect_changed(const Statement& stmt, const Change_Window& window, Resource_Manager& rman,
                     std::map<Index, std::vector<Skeleton>>& current,
                     std::map<Index, std::vector<Attic<Skeleton>>>& attic) {
  // Any_Id keeps every logged id; changed_ids returns them sorted and distinct.
  collect_listed_elements(changed_ids<Skeleton>(window, Any_Id(), *rman.get_transaction()), stmt,
                          rman, current, attic);
}

}  // namespace

Changed_Statement::Changed_Statement(int line_number, const Attributes& attributes,
                                     Parsed_Query&)
    : Output_Statement(line_number) {
  // Defaults: output set "_" and no dates.
  Attributes allowed = {{"into", "_"}, {"since", "auto"}, {"until", "auto"}};
  eval_attributes_array(ELEMENT, allowed, attributes);
  set_output(allowed["into"]);

  const std::string& since = allowed["since"];
  const std::string& until = allowed["until"];
  since_is_init_ = since == "init";
  // Skipped for "init", which may stand with or without an until.
  if (!since_is_init_ && (since == "auto") != (until == "auto"))
    add_static_error(
        "The attributes \"since\" and \"until\" must be set either both or none.");

  // Worked case: since "init" with until d gives since_ NOW, so change_window starts at NOW + 1,
  // which wraps to 0, and ends at d + 1.
  since_ = date_of(since);
  until_ = date_of(until);
  if (!since_is_init_) {
    // A given date that parses to 0 or NOW counts as malformed.
    if (since != "auto" && (since_ == 0 || since_ == Timestamp::NOW))
      add_static_error(date_error("since"));
    if (until != "auto" && (until_ == 0 || until_ == Timestamp::NOW))
      add_static_error(date_error("until"));
  }
  // A window that ends before it starts would silently select nothing.
  if (since_ != 0 && until_ != 0 && since_ != Timestamp::NOW && until_ != Timestamp::NOW &&
      until_ < since_)
    add_static_error("The attribute \"since\" must not be later than the attribute \"until\".");
}

// The request's dates are read at run time, so the same statement gives different windows under
// different request settings.
Change_Window Changed_Statement::window(Resource_Manager& rman) const {
  return change_window(since_, until_, rman.get_desired_timestamp(),
                       rman.get_diff_from_timestamp(), rman.get_diff_to_timestamp());
}

Query_Constraint* Changed_Statement::get_query_constraint() {
  // Each call adds a new constraint; constraints_ owns it for the statement's lifetime, and the
  // constraint keeps a reference back to this statement.
  constraints_.push_back(std::make_unique<Changed_Constraint>(*this));
  return constraints_.back().get();
}

void Changed_Statement::execute(Resource_Manager& rman) {
  const Change_Window changes = window(rman);
  // Filled kind by kind from the same window, then handed over as the statement's output.
  Set into;
  collect_changed(*this, changes, rman, into.nodes, into.attic_nodes);
  collect_changed(*this, changes, rman, into.ways, into.attic_ways);
  collect_changed(*this, changes, rman, into.relations, into.attic_relations);
  transfer_output(rman, into);
  rman.health_check(*this, 0, 0);
}

// "init" is printed back as given: read again without it, a lone `until`
// would be refused.
std::string Changed_Statement::dump_xml(const std::string& indent) const {
  std::string result = indent + "<changed";
  if (since_is_init_)
    result += " since=\"init\"";
  else if (since_ != Timestamp::NOW)
    result += " since=\"" + Timestamp(since_).str() + "\"";
  // A single date prints as both since and until, which reads back as the same single date.
  if (until_ != Timestamp::NOW) result += " until=\"" + Timestamp(until_).str() + "\"";
  return result + dump_xml_result_name() + "/>\n";
}

std::string Changed_Statement::dump_compact_ql(const std::string&) const {
  std::string result = "(changed";
  if (since_is_init_)
    result += ":\"init\"";
  else if (since_ != Timestamp::NOW)
    result += ":\"" + Timestamp(since_).str() + "\"";
  // An until without a since only occurs together with "init".
  if (until_ != Timestamp::NOW) result += ",\"" + Timestamp(until_).str() + "\"";
  return result + ")" + dump_ql_result_name();
}

std::string Changed_Statement::dump_pretty_ql(const std::string& indent) const {
  // The compact form is also the pretty one; indent is not used.
  return dump_compact_ql(indent);
}
