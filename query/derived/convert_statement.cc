/*
 * Builds one derived element of the given type for each element of the input set, running the
 * property list's tasks with that element as context, and stores the result under the output name.
 * The tasks are prepared once per run, after the pending tag request of the properties has been
 * bound to the input set.
 */
#include "query/derived/convert_statement.h"

#include "elements/set.h"
#include "query/derived/make_statement.h"
#include "query/derived_ids.h"
#include "query/escaping.h"
#include "query/resource_manager.h"
#include "query/set_walk.h"
#include "query/statement_factory.h"

namespace {
const Generic_Statement_Maker<Convert_Statement> convert_maker("convert");
}  // namespace

Convert_Statement::Convert_Statement(int line_number, const Statement::Attributes& attributes,
                                     Parsed_Query&)
    : Output_Statement(line_number) {
  // from and into default to "_"; type defaults to empty, which checked_type reports as an error.
  Statement::Attributes allowed = {{"from", "_"}, {"into", "_"}, {"type", ""}};
  eval_attributes_array(get_name(), allowed, attributes);
  set_output(allowed["into"]);
  input_ = allowed["from"];
  type_ = checked_type(*this, allowed["type"]);
}

void Convert_Statement::add_statement(Statement* statement, std::string) {
  properties_.add(*this, statement);
}

void Convert_Statement::execute(Resource_Manager& rman) {
  const std::vector<std::string> declared = properties_.declared_keys();
  Requested_Context requested = properties_.request_context();
  // Property requests that name no set are left pending, and binding them here makes the context
  // fetch the input set's tags.
  requested.bind(input_);
  Prepare_Task_Context context(requested, *this, rman);
  const auto tasks = properties_.tasks(context, declared);

  Set result;
  const Set_With_Context* input = context.get_set(input_);
  if (input && input->set) {
    std::vector<Derived_Structure>& made = result.deriveds[Uint31_Index(0u)];
    made.reserve(element_count(*input->set));
    Derived_Build_Pacer pacer(rman, *this);
    for_each_element(*input->set, [&](const auto& index, const auto& element) {
      // The id 0 is kept only until a task sets the id or a fresh one is drawn below.
      Derived_Structure derived(type_, Uint64(uint64_t(0)), {}, nullptr);
      bool id_set = false;
      // The values made for the element so far count while the next ones
      // are made. The context is taken anew for each task: a geometry it
      // hands out is valid only until the next call.
      {
        Derived_Tags_Held building(context.value_watch());
        for (const auto& task : tasks) {
          task->process(input->get_context(index, element), declared, derived, id_set);
          building.made(derived);
        }
      }
      // Only when no task set the id does the element take the next id from next_derived_id.
      if (!id_set)
        derived.id = Uint64(next_derived_id(rman));
      made.push_back(std::move(derived));
      pacer.built(made.back());
    });
    // An input without elements leaves no empty bucket behind, so the result holds no index at
    // all.
    if (made.empty())
      result.deriveds.clear();
  }
  transfer_output(rman, result);
  rman.health_check(*this, 0, 0);
}

std::string Convert_Statement::dump_xml(const std::string& indent) const {
  std::string head = indent + "<convert";
  // from is printed only when it is not the default "_".
  if (input_ != "_")
    head += " from=\"" + xml_escaper(input_) + "\"";
  head += dump_xml_result_name() + " type=\"" + xml_escaper(type_);
  if (properties_.empty())
    return head + "\"/>\n";
  return head + "\">\n" + properties_.dump_xml(indent) + "</convert>\n";
}

std::string Convert_Statement::head_ql(const std::string& indent) const {
  return indent + (input_ == "_" ? "" : "." + input_ + " ") + "convert " + type_;
}

std::string Convert_Statement::dump_compact_ql(const std::string& indent) const {
  return head_ql(indent) + properties_.dump_compact_ql() + dump_ql_result_name() + ";";
}

std::string Convert_Statement::dump_pretty_ql(const std::string& indent) const {
  return head_ql(indent) + properties_.dump_pretty_ql(indent) + dump_ql_result_name() + ";";
}
