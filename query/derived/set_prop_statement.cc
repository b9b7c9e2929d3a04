/*
 * Implements set-prop, the property substatement of make and convert: the constructor maps keytype
 * to a mode and checks k and from, add_statement takes a single evaluator, and the owner then
 * calls request_context and get_task once per execution to turn it into a tag, id, geometry or
 * generic task. The dumps print it back as XML or in the item notation of the compact form.
 */
#include "query/derived/set_prop_statement.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "language/ql_literal.h"
#include "query/escaping.h"
#include "query/set_walk.h"
#include "query/statement_factory.h"

namespace {

const Generic_Statement_Maker<Set_Prop_Statement> set_prop_maker("set-prop");

// Letters, digits and underscores, not starting with a digit: highway passes, while 2lanes and
// name:en fail and are quoted by key_ql.
bool is_plain_identifier(const std::string& text) {
  if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_'))
    return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

// Keys such as "name:en" are quoted so that the printed item reads back.
std::string key_ql(const std::string& key) {
  return is_plain_identifier(key) ? key : "\"" + escape_ql_literal(key) + "\"";
}

const char* mode_name(Set_Prop_Task::Mode mode) {
  switch (mode) {
    case Set_Prop_Task::id: return "id";
    case Set_Prop_Task::geometry: return "geometry";
    case Set_Prop_Task::generic: return "generic";
    // The tag mode falls to the default.
    default: return "tag";
  }
}

}  // namespace

Set_Prop_Statement::Set_Prop_Statement(int line_number, const Statement::Attributes& attributes,
                                       Parsed_Query&)
    : Statement(line_number) {
  // k is needed only in tag mode, and from is accepted only in generic mode.
  Statement::Attributes allowed = {{"k", ""}, {"keytype", "tag"}, {"from", ""}};
  eval_attributes_array(get_name(), allowed, attributes);
  const std::string& keytype = allowed["keytype"];
  if (keytype == "tag") {
    if (!allowed["k"].empty())
      key_ = allowed["k"];
    else
      add_static_error(
          "For the statement \"set-prop\" in mode \"keytype\"=\"tag\", the attribute \"k\" must "
          "be nonempty.");
  } else if (keytype == "id") {
    mode_ = Set_Prop_Task::id;
  } else if (keytype == "geometry") {
    mode_ = Set_Prop_Task::geometry;
  } else if (keytype == "generic") {
    mode_ = Set_Prop_Task::generic;
  } else {
    // After this error the mode stays tag and no key is set.
    add_static_error(
        "For the attribute \"keytype\" of the element \"set-prop\" the only allowed values are "
        "\"tag\", \"id\", \"geometry\", or \"generic\".");
  }
  if (!allowed["from"].empty()) {
    if (keytype == "generic")
      input_ = allowed["from"];
    else
      add_static_error(
          "The attribute \"from\" of the element \"set-prop\" can only be set to a non-empty "
          "value if \"keytype\" is \"generic\".");
  }
}

void Set_Prop_Statement::add_statement(Statement* statement, std::string) {
  auto* evaluator = dynamic_cast<Evaluator*>(statement);
  // Only evaluators count; a second one is reported and ignored, and the first is kept.
  if (!evaluator)
    substatement_error(get_name(), statement);
  else if (evaluator_)
    add_static_error("set-prop must have exactly one evaluator substatement.");
  else
    evaluator_ = evaluator;
}

Requested_Context Set_Prop_Statement::request_context() const {
  Requested_Context result = evaluator_ ? evaluator_->request_context() : Requested_Context();
  // With a named set, that set's tags are requested by name; otherwise the unnamed tag request is
  // left for the owner to bind, as convert does. A property with from but no evaluator takes the
  // second branch.
  if (!input_.empty() && evaluator_)
    result.add_usage(input_, Set_Usage::TAGS);
  else
    result.add_usage(Set_Usage::TAGS);
  return result;
}

std::unique_ptr<Set_Prop_Task> Set_Prop_Statement::get_task(
    Prepare_Task_Context& context, const std::vector<std::string>& declared) const {
  // The generic task gets one string task per key that appears in the tags of the named set's
  // elements and is not declared by a tag property of the same owner, in the sorted order of
  // std::set. Example: declared {name} and element tags name, ref, ref give the keys {ref}.
  if (!input_.empty()) {
    std::vector<std::pair<std::string, std::unique_ptr<Eval_Task>>> keys;
    const Set_With_Context* prepared = context.get_set(input_);
    // Without a value there is nothing to give the keys: the property adds
    // no tags at all.
    if (evaluator_ && prepared && prepared->set) {
      std::set<std::string> found;
      for_each_element(*prepared->set, [&](const auto& index, const auto& element) {
        const auto data = prepared->get_context(index, element);
        if (data.tags)
          for (const auto& tag : *data.tags)
            if (!std::binary_search(declared.begin(), declared.end(), tag.first))
              found.insert(tag.first);
      });
      for (const std::string& key : found)
        keys.emplace_back(key, evaluator_->get_string_task(context, &key));
    }
    return make_generic_task(std::move(keys), context.value_watch());
  }
  if (mode_ == Set_Prop_Task::geometry)
    return make_geometry_task(evaluator_ ? evaluator_->get_geometry_task(context) : nullptr);
  // The id mode and a generic property without from have no key, so key stays "" and the task gets
  // nullptr as the key pointer.
  const std::string key = key_ ? *key_ : "";
  return make_plain_task(
      evaluator_ ? evaluator_->get_string_task(context, key_ ? &key : nullptr) : nullptr, key,
      mode_, context.value_watch());
}

std::string Set_Prop_Statement::dump_xml(const std::string& indent) const {
  std::string attributes = " keytype=\"" + std::string(mode_name(mode_)) + "\"";
  if (key_)
    attributes += " k=\"" + xml_escaper(*key_) + "\"";
  if (!input_.empty())
    attributes += " from=\"" + xml_escaper(input_) + "\"";
  // Properties without a value print their own mode, so that they read back
  // as what they are.
  if (!evaluator_)
    return indent + "<set-prop" + attributes + "/>\n";
  return indent + "<set-prop" + attributes + ">\n" + evaluator_->dump_xml(indent + "  ") +
         indent + "</set-prop>\n";
}

std::string Set_Prop_Statement::dump_compact_ql(const std::string&) const {
  std::string prefix;
  // The prefix follows the mode: ::id=, ::geom=, from::= (just ::= when no set is named), or key=;
  // a tag property without a value prints as !key.
  if (mode_ == Set_Prop_Task::id)
    prefix = "::id=";
  else if (mode_ == Set_Prop_Task::geometry)
    prefix = "::geom=";
  else if (mode_ == Set_Prop_Task::generic)
    prefix = input_ + "::=";
  else if (!evaluator_)
    return "!" + key_ql(key_ ? *key_ : "");
  else
    prefix = key_ql(key_ ? *key_ : "") + "=";
  // A property with a special mode but no value prints as its prefix alone.
  return evaluator_ ? prefix + evaluator_->dump_compact_ql("") : prefix;
}
