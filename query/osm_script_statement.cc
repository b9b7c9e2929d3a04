#include "query/osm_script_statement.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>

#include "query/output_handler.h"
#include "query/parsed_query.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "storage/timestamp.h"

namespace {

Generic_Statement_Maker<Osm_Script_Statement> osm_script_maker("osm-script");

// The leading decimal integer of the text, 0 when there is none. Values
// beyond the range of long long saturate instead of wrapping.
long long leading_integer(const std::string& text) {
  errno = 0;
  return std::strtoll(text.c_str(), nullptr, 10);
}

template <typename Limit>
Limit clamp_limit(long long value) {
  if (value < 0)
    return 0;
  if (static_cast<unsigned long long>(value) > std::numeric_limits<Limit>::max())
    return std::numeric_limits<Limit>::max();
  return static_cast<Limit>(value);
}

constexpr uint32_t default_timeout = 180;
constexpr uint64_t default_element_limit = 536870912;

std::string positive_integer_message(const std::string& attribute) {
  return "For the attribute \"" + attribute +
         "\" of the element \"osm-script\" the only allowed values are positive integers.";
}

// A parsed date that names a moment: an impossible one such as the 30th of
// February would silently select some other moment.
bool is_real_time(uint64_t timestamp) {
  return timestamp != 0 && Timestamp(timestamp).is_calendar_time();
}

// The leading number of a bounding box value, as far as there is one; a
// value without any (an empty one, say) is reported by the caller.
bool leading_number(const std::string& text, double& number) {
  const char* start = text.c_str();
  char* end = nullptr;
  number = std::strtod(start, &end);
  return end != start;
}

}  // namespace

Request_Limits request_limits(const Statement::Attributes& attributes) {
  Request_Limits limits{default_timeout, default_element_limit};
  const auto timeout = attributes.find("timeout");
  if (timeout != attributes.end() && leading_integer(timeout->second) >= 1)
    limits.seconds = clamp_limit<uint32_t>(leading_integer(timeout->second));
  const auto element_limit = attributes.find("element-limit");
  if (element_limit != attributes.end() && leading_integer(element_limit->second) >= 1)
    limits.bytes = clamp_limit<uint64_t>(leading_integer(element_limit->second));
  return limits;
}

Osm_Script_Statement::Osm_Script_Statement(int line_number, const Attributes& attributes,
                                           Parsed_Query& global_settings)
    : Statement(line_number), desired_timestamp_(Timestamp::NOW), global_settings_(global_settings) {
  Attributes allowed = {{"bbox", ""},
                        {"date", ""},
                        {"from", ""},
                        {"augmented", ""},
                        {"element-limit", std::to_string(default_element_limit)},
                        {"output", "xml"},
                        {"output-config", ""},
                        {"timeout", std::to_string(default_timeout)}};
  eval_attributes_array(get_name(), allowed, attributes);
  // The patterns of the request, the output format's included, are held to
  // its limits from here on while they are compiled.
  compile_limits().set_limits(request_limits(allowed), get_name(), line_number);

  const long long timeout = leading_integer(allowed["timeout"]);
  if (timeout < 1)
    add_static_error(positive_integer_message("timeout"));
  max_allowed_time_ = clamp_limit<uint32_t>(timeout);

  const long long element_limit = leading_integer(allowed["element-limit"]);
  if (element_limit < 1)
    add_static_error(positive_integer_message("element-limit"));
  max_allowed_space_ = clamp_limit<uint64_t>(element_limit);

  if (!global_settings.get_output_handler()) {
    Output_Handler_Parser* format = Output_Handler_Parser::get_format_parser(allowed["output"]);
    if (!format)
      add_static_error("Unknown output format: " + allowed["output"]);
    else
      global_settings.set_output_handler(std::unique_ptr<Output_Handler>(
          format->new_output_handler_from_config(global_settings.get_output_params(),
                                                 allowed["output-config"], nullptr)));
    // Without a handler nothing could be printed: refuse before running.
    if (format && !global_settings.get_output_handler())
      add_static_error("Output format \"" + allowed["output"] +
                       "\" cannot be set up with this configuration.");
  }

  if (!allowed["bbox"].empty())
    read_bbox(allowed["bbox"]);

  const std::string timestamp_pattern = "\"yyyy-mm-ddThh:mm:ssZ\".";
  if (!allowed["date"].empty()) {
    desired_timestamp_ = Timestamp(allowed["date"]).timestamp;
    if (!is_real_time(desired_timestamp_))
      add_static_error(
          "The attribute \"date\" must be empty or contain a timestamp exactly in the form " +
          timestamp_pattern);
  }

  if (!allowed["from"].empty()) {
    comparison_timestamp_ = Timestamp(allowed["from"]).timestamp;
    if (!is_real_time(comparison_timestamp_))
      add_static_error(
          "The attribute \"from\" must be empty or contain a timestamp exactly in the form " +
          timestamp_pattern);
    else if (global_settings.get_output_handler() &&
             !global_settings.get_output_handler()->supports_diff())
      add_static_error("The selected output format does not support the diff or adiff mode.");
  }

  const std::string& augmented = allowed["augmented"];
  if (!augmented.empty()) {
    if (augmented == "deletions" && !allowed["from"].empty())
      add_deletion_info_ = true;
    if (augmented != "deletions")
      add_static_error(
          "The only allowed values for \"augmented\" are an empty value or \"deletions\".");
    if (allowed["from"].empty())
      add_static_error(
          "The attribute \"augmented\" can only be set if the attribute \"from\" is set.");
  }
}

void Osm_Script_Statement::read_bbox(const std::string& value) {
  std::vector<std::string::size_type> commas;
  std::string::size_type start = 0;
  for (int i = 0; i < 3; ++i) {
    const std::string::size_type comma = value.find(',', start);
    if (comma == std::string::npos) {
      add_static_error("A bounding box needs four comma-separated values.");
      continue;
    }
    commas.push_back(comma);
    start = comma + 1;
  }
  // Parts whose comma is missing count as empty; east is everything after
  // the last comma found, further commas included.
  std::string parts[4];
  std::string::size_type from = 0;
  for (std::size_t i = 0; i < commas.size(); ++i) {
    parts[i] = value.substr(from, commas[i] - from);
    from = commas[i] + 1;
  }
  parts[3] = value.substr(from);

  // A missing comma is reported above; an empty or unreadable value between
  // the commas is reported the same way (and not read as 0).
  double values[4];
  bool numbers = true;
  for (int i = 0; i < 4; ++i)
    numbers &= leading_number(parts[i], values[i]);
  bool in_range = true;
  if (!numbers && commas.size() == 3) {
    add_static_error("A bounding box needs four comma-separated values.");
    in_range = false;
  }
  const double south = values[0], west = values[1], north = values[2], east = values[3];

  // Written as "not within" so that a value that is not a number fails.
  auto within = [](double value, double limit) { return value >= -limit && value <= limit; };
  if (in_range && !(within(south, 90.0) && within(north, 90.0))) {
    add_static_error("Latitudes in bounding boxes must be between -90.0 and 90.0.");
    in_range = false;
  }
  if (in_range && !(within(west, 180.0) && within(east, 180.0))) {
    add_static_error("Longitudes in bounding boxes must be between -180.0 and 180.0.");
    in_range = false;
  }
  if (in_range)
    global_settings_.set_global_bbox(Bbox_Double{south, west, north, east});
}

void Osm_Script_Statement::add_statement(Statement* statement, std::string text) {
  assure_no_text(text, get_name());
  if (!statement)
    return;
  if (statement->get_name() == "newer") {
    add_static_error("\"newer\" can appear only inside \"query\" statements.");
    return;
  }
  substatements_.push_back(statement);
}

void Osm_Script_Statement::execute_substatements(Resource_Manager& rman) {
  for (Statement* statement : substatements_)
    statement->execute(rman);
}

void Osm_Script_Statement::execute(Resource_Manager& rman) {
  // A rules run, the one request that writes areas, has no time limit.
  rman.max_allowed_time = rman.get_area_updater() ? 0 : max_allowed_time_;
  rman.max_allowed_space = max_allowed_space_;
  rman.fit_block_caches();

  const Bbox_Double& bbox = global_settings_.get_global_bbox();
  if (bbox.valid() && global_settings_.get_output_handler())
    global_settings_.get_output_handler()->print_global_bbox(bbox);

  if (comparison_timestamp_ != 0) {
    rman.start_diff(comparison_timestamp_, desired_timestamp_);
    execute_substatements(rman);
    rman.switch_diff_rhs(add_deletion_info_);
  }
  execute_substatements(rman);

  if (rman.get_area_updater())
    rman.get_area_updater()->flush();

  rman.health_check(*this, 0, 0);
}
