// Reads one item of a make or convert list in the compact notation:
// key=value, "quoted key"=value, ::id=value, ::geom=value, ::=value,
// set::=value and !key. Outside those lists "=" and "!" mean other things,
// so the maker declines there without a word.

#include "language/token_helpers.h"
#include "query/derived/set_prop_statement.h"
#include "query/error_output.h"
#include "query/statement_factory.h"
#include "query/token_tree.h"

namespace {

// Registered for both "=" and "!", it builds a Set_Prop_Statement only for make and convert items.
class Set_Prop_Item_Maker : public Statement::Evaluator_Maker {
 public:
  Set_Prop_Item_Maker() {
    Statement::maker_by_token()["="].push_back(this);
    Statement::maker_by_token()["!"].push_back(this);
  }

  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context context,
                              Statement::Factory& factory, Parsed_Query& global_settings,
                              Error_Output* error_output) override {
    if (context != Statement::make_item && context != Statement::convert_item)
      return nullptr;
    const int line = tree_it.line();
    // Errors are written only when an error output is given; without one, the maker still returns
    // nullptr or a statement that is missing parts.
    auto report = [&](const std::string& message) {
      if (error_output)
        error_output->add_parse_error(message, line);
    };

    // "!key" becomes a tag property without any value substatement, which is how it prints back as
    // "!key".
    if (tree_it->token == "!" && tree_it->rhs)
      return new Set_Prop_Statement(
          line, {{"k", decode_json(tree_it.rhs()->token, error_output)}, {"keytype", "tag"}},
          global_settings);

    if (!tree_it->lhs) {
      report("To set a property it must have a name to the left of the equal sign");
      return nullptr;
    }
    if (!tree_it->rhs) {
      report("To set a property it must have a value to the right of the equal sign");
      return nullptr;
    }

    Statement::Attributes attributes;
    Statement::Eval_Return_Type kind = Statement::string;
    const Token_Node_Ptr name = tree_it.lhs();
    // ::geom and ::id give the special properties, name::= a generic property reading keys from
    // the set name, and a bare ::= a generic property over the input of a convert.
    if (name->token == "::") {
      if (name->rhs) {
        const std::string& special = name.rhs()->token;
        if (special == "geom") {
          attributes = {{"keytype", "geometry"}};
          kind = Statement::geometry;
        } else if (special == "id") {
          attributes = {{"keytype", "id"}};
        } else {
          // The error is reported, yet the statement below is still built with no attributes, so
          // it falls to tag mode with an empty key and its constructor adds a second error.
          report("The only allowed special properties are \"id\" and \"geometry\"");
        }
      } else if (name->lhs) {
        attributes = {{"keytype", "generic"}, {"from", name.lhs()->token}};
      } else if (context == Statement::convert_item) {
        attributes = {{"keytype", "generic"}};
      } else {
        report("The generic tag set property can only be called from convert");
      }
    } else if (name->lhs || name->rhs) {
      report("if special character \"" + name->token +
             "\" is present in property name then the property name must be in quotes");
      return nullptr;
    } else {
      attributes = {{"k", decode_json(name->token, error_output)}, {"keytype", "tag"}};
    }

    auto* result = new Set_Prop_Statement(line, attributes, global_settings);
    // make values are evaluated once and convert values per element; the value must give a
    // geometry for ::geom and a string otherwise.
    Statement* value = factory.create_evaluator(
        tree_it.rhs(), context == Statement::make_item ? Statement::once : Statement::elem_eval,
        Statement::Single_Return_Type_Checker(kind));
    // Without a value the statement is returned anyway, holding no evaluator.
    if (value)
      result->add_statement(value, "");
    else
      report("Property assignment needs a right-hand-side value");
    return result;
  }
};

// This static instance registers the maker for both tokens when the program starts.
const Set_Prop_Item_Maker set_prop_item_maker;

}  // namespace
