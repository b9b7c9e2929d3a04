/*
 * Implements the timeline statement. The constructor parses and checks the type, ref and version
 * attributes. execute asks element_versions for the element's history and turns each listed
 * version into a derived element, tagged with the element, its version and the dates it was valid
 * from and until. The result replaces the output set named by into. The dump methods write the
 * checked attributes back in XML, compact and pretty query syntax.
 */
#include "query/history/timeline_statement.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "elements/set.h"
#include "query/derived_ids.h"
#include "query/history/element_versions.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "storage/timestamp.h"

namespace {

const Generic_Statement_Maker<Timeline_Statement> timeline_maker("timeline");

const char* const refused_ref =
    "For the attribute \"ref\" of the element \"timeline\" the only allowed values are positive "
    "integers.";

// Leading blanks and a sign are allowed, reading stops at the first
// non-digit, and a text without digits reads as 0. A number beyond the
// range of long long sets `overflow` instead of being clipped silently.
long long leading_integer(const std::string& text, bool& overflow) {
  errno = 0;
  // errno is cleared first because strtoll sets it only on failure; e.g. "12abc" reads 12, "abc"
  // reads 0, and "99999999999999999999" sets ERANGE.
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  overflow = errno == ERANGE;
  return value;
}

int type_value(const std::string& type) {
  // The codes equal Versioned_Type's enumerators, so execute can cast type_ directly; 0 marks an
  // unknown type.
  if (type == "node") return 1;
  if (type == "way") return 2;
  if (type == "relation") return 4;
  return 0;
}

}  // namespace

Timeline_Statement::Timeline_Statement(int line_number, const Attributes& attributes,
                                       Parsed_Query&)
    : Output_Statement(line_number) {
  // into defaults to "_"; the empty defaults of the other three attributes let the checks below
  // detect an absent one.
  Attributes allowed = {{"into", "_"}, {"type", ""}, {"ref", ""}, {"version", ""}};
  eval_attributes_array(get_name(), allowed, attributes);
  set_output(allowed["into"]);

  type_ = type_value(allowed["type"]);
  if (type_ == 0)
    add_static_error(
        "For the attribute \"type\" of the element \"timeline\" the only allowed values are "
        "\"node\", \"way\", or \"relation\".");

  bool overflow = false;
  const long long ref = leading_integer(allowed["ref"], overflow);
  // An absent or empty ref reads as 0 and is refused just like a negative one.
  if (overflow || ref <= 0) {
    add_static_error(refused_ref);
  } else {
    ref_ = uint64_t(ref);
    // Way and relation ids have 32 bits: a larger ref would name another
    // element through its low bits.
    if ((type_ == 2 || type_ == 4) && ref_ > std::numeric_limits<uint32_t>::max())
      add_static_error(
          "For the attribute \"ref\" of the element \"timeline\" the only allowed values for "
          "ways and relations are positive integers up to 4294967295.");
  }

  const std::string& version = allowed["version"];
  // Without a version attribute version_ stays 0, and execute then lists every version.
  if (!version.empty()) {
    const long long value = leading_integer(version, overflow);
    // Stored in 32 bits: a larger number would come out as another version.
    if (overflow || value <= 0 || value > std::numeric_limits<int32_t>::max())
      add_static_error(
          "For the attribute \"version\" of the element \"timeline\" the only allowed values are "
          "positive integers.");
    else
      version_ = int32_t(value);
  }
}

void Timeline_Statement::execute(Resource_Manager& rman) {
  Set result;
  // A refused type still transfers an empty set, so the into set is replaced with nothing.
  if (type_ != 0) {
    const std::vector<Element_Version> versions =
        element_versions(rman, Versioned_Type(type_), ref_);
    // Every timeline element is filed under index 0.
    std::vector<Derived_Structure>& built = result.deriveds[Uint31_Index(0u)];
    Derived_Build_Pacer pacer(rman, *this);
    for (size_t i = 0; i < versions.size(); ++i) {
      // A version filter skips the other entries, but expired is still taken from the next entry
      // of the full list.
      if (version_ != 0 && uint32_t(version_) != versions[i].version) continue;
      Derived_Structure element("timeline", Uint64(next_derived_id(rman)), {}, nullptr);
      element.tags.emplace_back("reftype", type_name());
      element.tags.emplace_back("ref", std::to_string(ref_));
      element.tags.emplace_back("refversion", std::to_string(versions[i].version));
      element.tags.emplace_back("created", Timestamp(versions[i].timestamp).str());
      // The newest version has no successor, so it gets no expired tag.
      if (i + 1 < versions.size())
        element.tags.emplace_back("expired", Timestamp(versions[i + 1].timestamp).str());
      built.push_back(std::move(element));
      pacer.built(built.back());
    }
    // When no element was built, the empty index entry is removed so the output set holds no empty
    // bucket.
    if (built.empty()) result.deriveds.clear();
  }
  transfer_output(rman, result);
  rman.health_check(*this, 0, 0);
}

std::string Timeline_Statement::type_name() const {
  if (type_ == 1) return "node";
  if (type_ == 2) return "way";
  // Any value other than 1 or 2 dumps as relation, including the refused type 0.
  return "relation";
}

std::string Timeline_Statement::version_suffix(const std::string& separator) const {
  return version_ == 0 ? "" : separator + std::to_string(version_);
}

std::string Timeline_Statement::dump_xml(const std::string& indent) const {
  return indent + "<timeline type=\"" + type_name() + "\" ref=\"" + std::to_string(ref_) + "\"" +
         (version_ == 0 ? "" : " version=\"" + std::to_string(version_) + "\"") +
         dump_xml_result_name() + "/>\n";
}

std::string Timeline_Statement::dump_compact_ql(const std::string&) const {
  return "timeline(" + type_name() + "," + std::to_string(ref_) + version_suffix(",") + ")" +
         dump_ql_result_name() + ";";
}

std::string Timeline_Statement::dump_pretty_ql(const std::string& indent) const {
  return indent + "timeline(" + type_name() + ", " + std::to_string(ref_) + version_suffix(", ") +
         ")" + dump_ql_result_name() + ";";
}
