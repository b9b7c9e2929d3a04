/*
 * Builds one has-kv tag filter from its attributes and prints it back as XML or compact QL. The
 * constructor checks how the attributes combine, reports each bad mix with add_static_error, and
 * compiles any key or value pattern through compile. compile turns a failed compilation into an
 * error message and returns a null pointer. The value pattern the query later uses comes from the
 * request, or from the constructor when case is ignored or a negation has no value.
 */
#include "query/tags/has_kv_statement.h"

#include "language/ql_literal.h"
#include "query/compile_limits.h"
#include "query/escaping.h"
#include "query/statement_factory.h"

namespace {

Generic_Statement_Maker<Has_Kv_Statement> has_kv_maker("has-kv");

}  // namespace

Has_Kv_Statement::Has_Kv_Statement(int line_number, const Attributes& attributes,
                                   Parsed_Query&)
    : Statement(line_number) {
  // Defaults of the attributes: every one empty except "case", which is "sensitive" unless the
  // request sets it.
  Attributes allowed = {{"k", ""},    {"regk", ""}, {"v", ""},
                        {"regv", ""}, {"modv", ""}, {"case", "sensitive"}};
  eval_attributes_array(get_name(), allowed, attributes);

  key_text = allowed["k"];
  value_text = allowed["v"];
  const std::string& regk = allowed["regk"];
  const std::string& regv = allowed["regv"];

  // Only a key missing in both forms is rejected here; giving both "k" and "regk" is rejected
  // below.
  if (allowed["k"].empty() && regk.empty())
    add_static_error(
        "For the attribute \"k\" of the element \"has-kv\" the only allowed values are non-empty "
        "strings.");

  if (allowed["case"] == "ignore")
    ignore_case = true;
  else if (allowed["case"] != "sensitive")
    add_static_error(
        "For the attribute \"case\" of the element \"has-kv\" the only allowed values are "
        "\"sensitive\" or \"ignore\".");

  if (!regk.empty()) {
    if (!allowed["k"].empty())
      add_static_error(
          "In the element \"has-kv\" only one of the attributes \"k\" and \"regk\" can be "
          "nonempty.");
    if (regv.empty())
      add_static_error(
          "In the element \"has-kv\" the attribute \"regk\" must be combined with \"regv\".");
    // With regk, key_text holds the pattern text, and key_pattern being set is what makes dump_xml
    // and dump_compact_ql print it as a pattern.
    key_pattern = compile(regk, !ignore_case);
    key_text = regk;
  }

  if (!regv.empty()) {
    if (!value_text.empty())
      add_static_error(
          "In the element \"has-kv\" only one of the attributes \"v\" and \"regv\" can be "
          "nonempty.");
    value_pattern = compile(regv, !ignore_case);
    // value_text now holds the pattern text; get_value hides it by returning an empty string while
    // value_pattern is set.
    value_text = regv;
  }

  const std::string& modv = allowed["modv"];
  if (modv == "not") {
    // Kept despite the error, so that the statement prints back as written.
    negated = true;
    if (!regk.empty())
      add_static_error(
          "In the element \"has-kv\" regular expressions on keys cannot be combined with "
          "negation.");
  } else if (!modv.empty()) {
    add_static_error(
        "In the element \"has-kv\" the attribute \"modv\" can only be empty or std::set to "
        "\"not\".");
  }

  // With case ignored, a plain value becomes a pattern that matches that text exactly, compiled
  // without case, e.g. v="Main" then also matches "MAIN". A negation without any value gets ".*",
  // which matches every value, so it means the key is absent.
  if (!value_pattern && !value_text.empty() && ignore_case)
    derived_pattern = compile(Regular_Expression::exact_pattern(value_text), false);
  else if (negated && !value_pattern && value_text.empty())
    derived_pattern = std::make_unique<Regular_Expression>(".*", true);
}

std::unique_ptr<Regular_Expression> Has_Kv_Statement::compile(const std::string& pattern,
                                                                bool match_case) {
  // The time check runs before each compilation, and only a pattern that compiled has its size
  // counted.
  compile_limits().check_time(get_name(), get_line_number());
  std::unique_ptr<Regular_Expression> compiled;
  try {
    compiled = std::make_unique<Regular_Expression>(pattern, match_case);
  } catch (const Regular_Expression_Error& error) {
    // Known error codes get their own message; any other code gets the generic "Invalid regular
    // expression".
    if (error.error_no == Regular_Expression_Error::back_reference)
      add_static_error("Back-references are not supported in regular expressions: \"" + pattern +
                       "\"");
    else if (error.error_no == Regular_Expression_Error::word_boundary)
      add_static_error("Word boundaries are not supported in regular expressions: \"" + pattern +
                       "\"");
    else if (error.error_no == Regular_Expression_Error::anchor_in_two_contexts)
      add_static_error("A ^ and a $ that may each stand both at an end of the match and beside "
                       "matched characters are not supported together in regular expressions: \"" +
                       pattern + "\"");
    else if (error.error_no == Regular_Expression_Error::too_large)
      add_static_error("The regular expression is too large (repetition counts up to 1000, " +
                       std::to_string(pattern_memory_budget >> 20) + " MB to compile): \"" +
                       pattern + "\"");
    else
      add_static_error("Invalid regular expression: \"" + pattern + "\"");
  }
  if (compiled) compile_limits().count(compiled->compiled_bytes(), get_name(), get_line_number());
  return compiled;
}

// Prints only the attributes that differ from their defaults, so "case" appears only as "ignore".
std::string Has_Kv_Statement::dump_xml(const std::string& indent) const {
  std::string result = indent + "<has-kv";
  if (!key_text.empty())
    result += (key_pattern ? " regk=\"" : " k=\"") + xml_escaper(key_text) + "\"";
  if (!value_text.empty())
    result += (value_pattern ? " regv=\"" : " v=\"") + xml_escaper(value_text) + "\"";
  if (negated) result += " modv=\"not\"";
  if (ignore_case) result += " case=\"ignore\"";
  return result + "/>\n";
}

std::string Has_Kv_Statement::dump_compact_ql(const std::string&) const {
  // A negation without a value and one of the pattern ".*" both mean "key
  // absent" and print alike, so that the text reads back to itself.
  const bool any_value = value_pattern && value_text == ".*" && !ignore_case;
  // Without a key pattern, a negation with no value and one with the case-sensitive pattern ".*"
  // both print as [!"key"]. For example, [ "name"!~".*" ] prints as [!"name"].
  if (negated && !key_pattern && (value_text.empty() || any_value)) return "[!\"" + escape_ql_literal(key_text) + "\"]";
  std::string result = "[";
  result += (key_pattern ? "~\"" : "\"") + escape_ql_literal(key_text) + "\"";
  if (!value_text.empty()) {
    // The "!" put before "=" or "~" gives the QL operators "!=" and "!~".
    if (negated) result += "!";
    result += (value_pattern ? "~\"" : "=\"") + escape_ql_literal(value_text) + "\"";
  }
  if (ignore_case) result += ",i";
  return result + "]";
}
