// Whole requests, compact or XML, run against a small history database and
// printed in every output format: any bytes must end in a document or a
// reported error, never in a crash, a hang or unbounded memory.
//
// Input: the first byte picks the output format the request starts with
// (its own [out:...] setting may still replace it), the rest is the request.

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "language/request_parser.h"
#include "output/console_output.h"
#include "output/web_output.h"
#include "query/dispatcher_stub.h"
#include "query/osm_script_statement.h"
#include "query/output_handler.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "storage/transaction.h"
#include "storage/transactions_log.h"
#include "storage/types.h"
#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_writer.h"
#include "testing/db_builder/osm_file_reader.h"

namespace {

// The engine's default limits; a request asking for more is only parsed,
// so that no input can ask for a long run.
constexpr uint32_t default_timeout = 180;
constexpr uint64_t default_element_limit = 536870912ull;
// The request's clock runs this many seconds per real second: the default
// timeout ends a request after 1.8 s, [timeout:1] after 10 ms.
constexpr uint64_t clock_speedup = 100;

struct Format_Choice {
  const char* name;
  const char* config;  // as a root statement's "output-config" holds it
};

const Format_Choice format_choices[] = {
    {"xml", ""},
    {"json", ""},
    {"csv", "(::id,::type,::lat,::lon,::user,\"name\",\"highway\")"},
    {"custom", ""},
    {"popup", "(\"Named\";[name];name;)(\"Roads\";[highway];highway;)"},
};
constexpr size_t format_count = sizeof(format_choices) / sizeof(format_choices[0]);

// The database of the sample town's history, built once per process in a
// folder removed at exit.
class Town_Database {
 public:
  Town_Database() {
    char pattern[] = "/tmp/whole_request_fuzz_XXXXXX";
    if (!mkdtemp(pattern))
      std::abort();
    root_ = pattern;
    db_dir_ = root_ + "/db/";
    const auto input = tessel::db_builder::read_osm_file(TESSEL_SOURCE_DIR "/samples/town.osh");
    auto content = tessel::db_builder::compute_database_content(input);
    tessel::db_builder::write_database(content, db_dir_);
    // Timeouts are logged in the database folder; millions of runs must
    // not fill the disk.
    std::filesystem::create_symlink("/dev/null", db_dir_ + Logger::get_logfile_name());
    std::filesystem::create_directories(db_dir_ + "templates");
    std::ofstream(db_dir_ + "templates/default.wiki")
        << "<includeonly>Found {{{count}}}:\n"
           "{{node:N{{{id}}} {{coords:{{{lat}}},{{{lon}}}}}{{tags:/{{{key}}}={{{value}}}}}\n}}"
           "{{way:W{{{id}}} z{{bbox:{{{zoom}}}{{none:none}}}} "
           "{{members:{{first:{{{ref}}}}},{{{ref}}}}}\n}}"
           "{{relation:R{{{id}}}{{members:[{{{type}}} {{{ref}}} {{{role}}}]}}\n}}</includeonly>";
  }
  ~Town_Database() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::string& db_dir() const { return db_dir_; }

 private:
  std::string root_;
  std::string db_dir_;
};

uint64_t fast_seconds() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() * clock_speedup / 1000;
}

void choose_format(uint8_t choice, Parsed_Query& settings) {
  if (choice >= format_count)
    return;  // the request's own choice, or the default
  const Format_Choice& format = format_choices[choice];
  Output_Handler_Parser* parser = Output_Handler_Parser::get_format_parser(format.name);
  if (!parser)
    std::abort();
  settings.set_output_handler(std::unique_ptr<Output_Handler>(
      parser->new_output_handler_from_config(settings.get_output_params(), format.config, nullptr)));
}

// Runs the parsed request as the query program does.
void execute(const std::string& db_dir, const std::string& request, Console_Output& errors,
             Parsed_Query& settings) {
  std::vector<Statement*>& statements = get_statement_stack();
  Osm_Script_Statement* root = statements.empty()
                                   ? nullptr
                                   : dynamic_cast<Osm_Script_Statement*>(statements.front());
  if (root && (root->get_max_allowed_time() > default_timeout ||
               root->get_max_allowed_space() > default_element_limit))
    return;
  if (!root)
    Osm_Script_Statement defaults(0, {}, settings);  // installs the default format

  // Area statements read the area files; make-area is refused here.
  const int area_level = determine_area_level(&errors, 0);
  // No limits for the stub: it would lower this process's own rlimits.
  Dispatcher_Stub stub(db_dir, &errors, request, get_uses_meta_data(), area_level, 0, 0,
                       settings);
  Resource_Manager& rman = stub.resource_manager();
  rman.set_clock(fast_seconds);
  if (root && root->get_desired_timestamp() != 0)
    rman.set_desired_timestamp(root->get_desired_timestamp());

  Web_Output frame(http_unknown, "", false, 2, settings.get_output_handler());
  frame.write_payload_header(stub.transaction().get_db_dir(), stub.get_timestamp(),
                             area_level > 0 ? stub.get_area_timestamp() : "", false);
  errors.forward_runtime_errors(&frame);
  try {
    for (Statement* statement : statements) {
      if (statement)
        statement->execute(rman);
    }
    frame.write_footer();
  } catch (const Resource_Error&) {
    frame.runtime_error("limit exceeded");
  } catch (const Exit_Error&) {
  }
  errors.forward_runtime_errors(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Town_Database database;
  if (size == 0)
    return 0;
  const std::string request(reinterpret_cast<const char*>(data + 1), size - 1);

  Console_Output errors(1);
  Request_Scope scope(&errors);
  Parsed_Query settings;
  choose_format(data[0], settings);
  try {
    Statement::Factory factory(settings);
    if (parse_and_validate(factory, settings, request, &errors, parser_execute))
      execute(database.db_dir(), request, errors, settings);
  } catch (const Parse_Error&) {
  } catch (const Exit_Error&) {
  } catch (const Context_Error&) {
  } catch (const File_Error&) {
  }
  settings.reset_output_handler();
  return 0;
}
