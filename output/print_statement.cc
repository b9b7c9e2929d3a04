/*
 * Parses the print statement's attributes into mode bits, order, limit and an optional box, and
 * registers the statement under "print". execute dispatches on the request's desired action.
 * Actions 1 to 3 go to execute_comparison, which keeps the old side of a set and later prints its
 * differences. Other actions print the input set, or a single count element, through the id-order
 * or quadtile walks. Actions 4 and 5 mark elements as initial or final. dump_xml and
 * dump_compact_ql rebuild the statement's text from the same mode bits, so parsing and dumping
 * must stay in step.
 */
#include "output/print_statement.h"

#include <cstdlib>
#include <memory>

#include "elements/relation_member_roles.h"
#include "output/diff_printing.h"
#include "output/print_context.h"
#include "output/print_walks.h"
#include "query/area_usage_listener.h"
#include "query/escaping.h"
#include "query/number_to_text.h"
#include "query/parsed_query.h"
#include "query/resource_manager.h"
#include "query/set_comparison.h"
#include "query/value_watch.h"
#include "query/statement_factory.h"

namespace {

// Registered at static initialisation, so the factory can build this statement by name.
Generic_Statement_Maker<Print_Statement> print_maker("print");

// Chunk sizes of the id order with tags, in elements.
constexpr uint64_t NODE_CHUNK = 1048576;
// Passed to tags_by_id as the chunk size for ways, with relations and areas below.
constexpr uint64_t WAY_CHUNK = 524288;
constexpr uint64_t RELATION_CHUNK = 524288;
constexpr uint64_t AREA_CHUNK = 65536;

std::string range_message(const std::string& attribute, const std::string& range) {
  return "For the attribute \"" + attribute +
         "\" of the element \"print\" the only allowed values are floats between " + range + ".";
}

// Stops a processor-time counter on every way out.
class Cpu_Timer {
 public:
  // Starting in the constructor and stopping in the destructor stops counter 2 on every return
  // from execute, exceptions included.
  Cpu_Timer(Resource_Manager& rman, uint32_t index) : rman_(rman), index_(index) {
    rman_.start_cpu_timer(index_);
  }
  ~Cpu_Timer() { rman_.stop_cpu_timer(index_); }
  Cpu_Timer(const Cpu_Timer&) = delete;
  Cpu_Timer& operator=(const Cpu_Timer&) = delete;

 private:
  Resource_Manager& rman_;
  uint32_t index_;
};

// The format checks the request's limits through the printing statement
// while it prints, and no longer once the statement is done.
class Limit_Check_Scope {
 public:
  Limit_Check_Scope(Output_Handler& out, Resource_Manager& rman, const Statement& stmt)
      : out_(out) {
    // The lambda captures rman and stmt by reference. The destructor clears it, so the handler
    // cannot call it after this statement's printing ends.
    out_.set_limit_check([&rman, &stmt] { rman.health_check(stmt, 0, 0); });
  }
  ~Limit_Check_Scope() { out_.set_limit_check(nullptr); }
  Limit_Check_Scope(const Limit_Check_Scope&) = delete;
  Limit_Check_Scope& operator=(const Limit_Check_Scope&) = delete;

 private:
  Output_Handler& out_;
};

template <typename Map>
uint32_t count_elements(const Map& map) {
  uint32_t count = 0;
  // Sums the vector sizes over all indexes into 32 bits.
  for (const auto& entry : map) count += entry.second.size();
  return count;
}

}  // namespace

Print_Statement::Print_Statement(int line_number, const Attributes& attributes, Parsed_Query&)
    : Statement(line_number) {
  // Defaults for absent attributes. An empty limit leaves NO_LIMIT, and four empty coordinates
  // mean no box.
  Attributes allowed = {{"from", "_"},  {"ids", "yes"}, {"mode", "body"},
                        {"order", "id"}, {"limit", ""},  {"geometry", "skeleton"},
                        {"s", ""},       {"n", ""},      {"w", ""},
                        {"e", ""}};
  eval_attributes_array(get_name(), allowed, attributes);

  input = allowed["from"];

  // mode_names decodes these values again. For example, body 31 is 0x1f and holds both 0x08 and
  // 0x10, while count 0x401 is COUNT_BIT plus bit 1.
  static const std::map<std::string, Output_Mode> named_modes = {
      {"ids_only", 1}, {"skeleton", 15}, {"tags", 17}, {"body", 31}, {"meta", 127}, {"count", 0x401}};
  const auto named = named_modes.find(allowed["mode"]);
  if (named != named_modes.end()) {
    mode = named->second;
  } else {
    // Falls back to the ids_only value while the static error is recorded.
    mode = 1;
    add_static_error(
        "For the attribute \"mode\" of the element \"print\" the only allowed values are "
        "\"ids_only\", \"skeleton\", \"body\", \"tags\",  \"count\", or \"meta\".");
  }

  // Only "quadtile" sets order 1. "id" and errors keep 0.
  if (allowed["order"] == "quadtile")
    order = 1;
  else if (allowed["order"] != "id")
    add_static_error(
        "For the attribute \"order\" of the element \"print\" the only allowed values are "
        "\"id\" or \"quadtile\".");

  // Read like atoll; only the low 32 bits count, so "-1" means no limit.
  if (!allowed["limit"].empty())
    limit = static_cast<uint32_t>(std::atoll(allowed["limit"].c_str()));

  const std::string& geometry = allowed["geometry"];
  // full adds 0x180, which includes the bounds bit 0x100. geometry_names therefore compares the
  // whole geometry field rather than testing single bits.
  if (geometry == "full")
    mode |= 0x180;
  else if (geometry == "bounds")
    mode |= 0x100;
  else if (geometry == "center")
    mode |= 0x200;
  else if (geometry != "skeleton")
    add_static_error(
        "For the attribute \"geometry\" of the element \"print\" the only allowed values are "
        "\"skeleton\", \"full\", \"bounds\", or \"center\".");

  // Clears bit 1, which the dumps report as ids="no". With count, 0x401 becomes 0x400.
  if (allowed["ids"] == "no")
    mode &= ~Output_Mode(1);
  else if (allowed["ids"] != "yes")
    add_static_error(
        "For the attribute \"ids\" of the element \"print\" the only allowed values are "
        "\"yes\" or \"no\".");

  // atof of an empty string gives 0.0, so a missing coordinate passes the range check. If only
  // some of the four are given, the rest are 0.
  south = std::atof(allowed["s"].c_str());
  if (south < -90.0 || south > 90.0) add_static_error(range_message("s", "-90.0 and 90.0"));
  north = std::atof(allowed["n"].c_str());
  if (north < -90.0 || north > 90.0) add_static_error(range_message("n", "-90.0 and 90.0"));
  if (north < south)
    add_static_error(
        "The value of attribute \"n\" of the element \"print\" must always be greater or equal "
        "than the value of attribute \"s\".");
  west = std::atof(allowed["w"].c_str());
  if (west < -180.0 || west > 180.0) add_static_error(range_message("w", "-180.0 and 180.0"));
  east = std::atof(allowed["e"].c_str());
  if (east < -180.0 || east > 180.0) add_static_error(range_message("e", "-180.0 and 180.0"));

  // No coordinate given: south above north marks the box absent.
  if (allowed["s"].empty() && allowed["n"].empty() && allowed["w"].empty() &&
      allowed["e"].empty()) {
    south = 1.0;
    north = 0.0;
  }
}

std::vector<std::pair<std::string, std::string>> make_count_tags(const Set& set, bool with_areas) {
  // Historic versions count toward their kind. For example, 3 nodes, 1 historic node and 2 ways
  // give nodes 4, ways 2, relations 0 and total 6.
  const uint32_t nodes = count_elements(set.nodes) + count_elements(set.attic_nodes);
  const uint32_t ways = count_elements(set.ways) + count_elements(set.attic_ways);
  const uint32_t relations = count_elements(set.relations) + count_elements(set.attic_relations);
  uint32_t total = nodes + ways + relations;
  std::vector<std::pair<std::string, std::string>> tags = {
      {"nodes", to_string(nodes)}, {"ways", to_string(ways)}, {"relations", to_string(relations)}};
  if (with_areas) {
    const uint32_t areas = count_elements(set.areas);
    tags.emplace_back("areas", to_string(areas));
    total += areas;
  }
  tags.emplace_back("total", to_string(total));
  return tags;
}

void Print_Statement::execute(Resource_Manager& rman) {
  Cpu_Timer timer(rman, 2);
  const uint32_t diff_action = rman.get_desired_action();
  // Actions 1 to 3 belong to difference requests, and 3 selects the augmented form.
  if (diff_action >= 1 && diff_action <= 3) {
    execute_comparison(rman);
    return;
  }

  const Set* input_set = rman.get_set(input);
  Set count_set;
  // Count mode prints one derived element "count" with id 0 in place of the set. A missing input
  // set counts as empty, so zeros are still printed. TAGS_BIT is set so the walks print the
  // element's own tags.
  if (mode & COUNT_BIT) {
    const Set empty;
    count_set.deriveds[Uint31_Index(0u)].emplace_back(
        "count", Uint64(0u),
        make_count_tags(input_set ? *input_set : empty, rman.has_area_files()),
        nullptr);
    mode |= TAGS_BIT;
    input_set = &count_set;
  } else if (!input_set) {
    // Without count mode, a missing input set prints nothing and skips the health check.
    return;
  }

  // A request whose format made no handler prints nothing.
  Output_Handler* handler = rman.get_global_settings().get_output_handler();
  if (handler) print_set(rman, *handler, *input_set);
  rman.health_check(*this, 0, 0);
}

Print_Statement::~Print_Statement() = default;

void Print_Statement::execute_comparison(Resource_Manager& rman) {
  const uint32_t diff_action = rman.get_desired_action();
  const bool adiff = diff_action == 3;
  Output_Handler* handler = rman.get_global_settings().get_output_handler();
  Transaction& transaction = *rman.get_transaction();
  Print_Pacer pacer(rman, *this);
  // A difference set already stored under the input name is printed directly, with no comparison.
  if (const Diff_Set* diff = rman.get_diff_set(input)) {
    if (handler)
      print_diff_set(*diff, mode, *handler, &rman.get_user_data_cache().users(transaction),
                     &relation_member_roles(transaction), adiff, pacer);
    rman.health_check(*this, 0, 0);
    return;
  }
  const Set* input_set = rman.get_set(input);
  if (!input_set) return;

  // Action 1 collects the old side. Finding a comparison still held means this statement ran twice
  // in one pass, so comparison is switched off for good and the held side released.
  if (diff_action == 1) {
    if (comparison && comparison_enabled) {
      runtime_error("A print statement cannot be executed in a loop in a diff setting.");
      comparison_enabled = false;
      comparison->release_old_side(rman);
      comparison.reset();
      return;
    }
    // Keeps the old side of the input set as of the desired date until a later pass compares
    // against it.
    comparison =
        std::make_unique<Set_Comparison>(rman, *this, *input_set, rman.get_desired_timestamp());
    rman.health_check(*this, 0, 0);
    return;
  }
  // Later passes print only if an old side was collected and comparison is still enabled.
  if (!comparison_enabled || !comparison) return;
  const Diff_Set diff =
      comparison->compare_to_lhs(rman, *this, *input_set, south, north, west, east, adiff);
  // Consumed: the next old-side run of this statement starts afresh.
  comparison.reset();
  // The difference's byte count is registered through a Value_Watch while held lives, which spans
  // the printing below.
  const Held_Value held(Value_Watch(rman, *this), diff.bytes());
  if (handler)
    print_diff_set(diff, mode, *handler, &rman.get_user_data_cache().users(transaction),
                   &relation_member_roles(transaction), adiff, pacer);
  rman.health_check(*this, 0, 0);
}

void Print_Statement::print_set(Resource_Manager& rman, Output_Handler& out, const Set& set) {
  using namespace tessel::print_walk;
  const uint32_t diff_action = rman.get_desired_action();
  // Action 4 shows elements as initial, action 5 as final, and any other action keeps them.
  const Output_Handler::Feature_Action action = diff_action == 4   ? Output_Handler::show_initial
                                                : diff_action == 5 ? Output_Handler::show_final
                                                                   : Output_Handler::keep;
  Print_Context context(rman, *this, set, mode, action, south, north, west, east);
  const Limit_Check_Scope limit_check(out, rman, *this);
  // One counter is shared by all walks, so the limit covers the whole set, not each map. A limit
  // of 0 admits nothing, because admit increments before comparing.
  Print_Limit counter(limit);
  const bool with_areas = rman.has_area_files();
  const bool with_tags = mode & TAGS_BIT;
  const bool past = rman.get_desired_timestamp() != Timestamp::NOW;

  // Each walk stops at the limit; the later ones then print nothing either.
  if (order == 0 && !with_tags) {
    by_id(context, out, set.nodes, &set.attic_nodes, counter);
    by_id(context, out, set.ways, &set.attic_ways, counter);
    by_id(context, out, set.relations, &set.attic_relations, counter);
    // Areas are printed only when area files exist, and they have no history.
    if (with_areas) by_id(context, out, set.areas, false, counter);
    by_id(context, out, set.deriveds, false, counter);
  } else if (order == 0) {
    tags_by_id(context, out, rman, set.nodes, set.attic_nodes, NODE_CHUNK, counter);
    tags_by_id(context, out, rman, set.ways, set.attic_ways, WAY_CHUNK, counter);
    tags_by_id(context, out, rman, set.relations, set.attic_relations, RELATION_CHUNK, counter);
    if (with_areas)
      tags_by_id_current(context, out, rman, set.areas, AREA_CHUNK, nullptr, counter);
    by_id(context, out, set.deriveds, true, counter);
  } else if (!with_tags) {
    quadtile(context, out, set.nodes, counter);
    quadtile(context, out, set.attic_nodes, counter);
    quadtile(context, out, set.ways, counter);
    quadtile(context, out, set.attic_ways, counter);
    quadtile(context, out, set.relations, counter);
    quadtile(context, out, set.attic_relations, counter);
    if (with_areas) quadtile(context, out, set.areas, counter);
    quadtile(context, out, set.deriveds, counter);
  } else {
    tags_quadtile(context, out, rman, set.nodes, Element_Kind<Node_Skeleton>::meta(), counter);
    // With tags in quadtile order, historic maps are read only at a past date. The tagless
    // quadtile path above walks them unconditionally.
    if (past) tags_quadtile_attic(context, out, rman, set.attic_nodes, counter);
    tags_quadtile(context, out, rman, set.ways, Element_Kind<Way_Skeleton>::meta(), counter);
    if (past) tags_quadtile_attic(context, out, rman, set.attic_ways, counter);
    tags_quadtile(context, out, rman, set.relations, Element_Kind<Relation_Skeleton>::meta(),
                  counter);
    if (past) tags_quadtile_attic(context, out, rman, set.attic_relations, counter);
    // Areas are passed no metadata file, so they print without metadata.
    if (with_areas) tags_quadtile(context, out, rman, set.areas, nullptr, counter);
    quadtile(context, out, set.deriveds, counter, true);
  }
}

namespace {

// The mode part of both dumps, as (XML attribute value, compact word).
std::pair<std::string, std::string> mode_names(Output_Mode mode) {
  // Meta is checked first because 127 also holds 0x18. Body returns empty names so the dumps omit
  // it, as it is the default. Tags 17 hits 0x10, skeleton 15 hits 0x08, and count 0x401 hits only
  // 0x400.
  if ((mode & 0x60) == 0x60) return {"meta", " meta"};
  if ((mode & 0x18) == 0x18) return {"", ""};
  if (mode & 0x10) return {"tags", " tags"};
  if (mode & 0x08) return {"skeleton", " skel"};
  if (mode & 0x400) return {"count", " count"};
  return {"ids_only", " ids"};
}

std::pair<std::string, std::string> geometry_names(Output_Mode mode) {
  // Full is 0x180, so the switch compares the whole field, and full and bounds map to different
  // names.
  switch (mode & GEOMETRY_BITS) {
    case 0x180: return {"full", " geom"};
    case 0x100: return {"bounds", " bb"};
    case 0x200: return {"center", " center"};
    default: return {"", ""};
  }
}

}  // namespace

std::string Print_Statement::dump_xml(const std::string& indent) const {
  std::string result = indent + "<print";
  // The default input "_" is left out, and other names are escaped for XML.
  if (input != "_") result += " from=\"" + xml_escaper(input) + "\"";
  const std::string mode_name = mode_names(mode).first;
  if (!mode_name.empty()) result += " mode=\"" + mode_name + "\"";
  if (order == 1) result += " order=\"quadtile\"";
  if (limit != NO_LIMIT) result += " limit=\"" + to_string(limit) + "\"";
  const std::string geometry_name = geometry_names(mode).first;
  if (!geometry_name.empty()) result += " geometry=\"" + geometry_name + "\"";
  if (!(mode & 1)) result += " ids=\"no\"";
  // The box is written only when it exists, in the order s, w, n, e.
  if (south <= north)
    result += " s=\"" + to_string(south) + "\" w=\"" + to_string(west) + "\" n=\"" +
              to_string(north) + "\" e=\"" + to_string(east) + "\"";
  return result + "/>\n";
}

std::string Print_Statement::dump_compact_ql(const std::string& indent) const {
  std::string result = indent;
  // For example, input "a", meta, quadtile, limit 10 and center give ".a out meta qt 10 center;".
  if (input != "_") result += "." + input + " ";
  result += "out" + mode_names(mode).second;
  if (order == 1) result += " qt";
  if (limit != NO_LIMIT) result += " " + to_string(limit);
  result += geometry_names(mode).second;
  if (!(mode & 1)) result += " noids";
  if (south <= north)
    result += "(" + to_string(south) + "," + to_string(west) + "," + to_string(north) + "," +
              to_string(east) + ")";
  return result + ";";
}
