// tessel_query: answers one request, prints it back in a dump mode, or
// copies the database. The exit status tells the kind of failure:
// 1 storage, 2 limit exceeded, 3 context, 4 stopped after a reported error.

#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "language/request_parser.h"
#include "output/console_output.h"
#include "output/request_intake.h"
#include "output/web_output.h"
#include "query/clone_database.h"
#include "query/compile_limits.h"
#include "query/dispatcher_stub.h"
#include "query/health_check.h"
#include "query/osm_script_statement.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "storage/dispatcher_client.h"
#include "storage/settings.h"
#include "storage/transaction.h"
#include "storage/types.h"
#include "tools/tessel_query_options.h"

namespace {

constexpr uint32_t max_input_size = 1048576;
constexpr int status_file_error = 1;
constexpr int status_resource_error = 2;
constexpr int status_context_error = 3;
constexpr int status_reported_error = 4;

// Why the directory given with --db-dir cannot be read as a database, or
// the empty text: otherwise every request would find nothing and succeed.
std::string database_dir_problem(const std::string& db_dir) {
  // Without its final "/", so that a plain file is told as such.
  const std::string path = db_dir.size() > 1 ? db_dir.substr(0, db_dir.size() - 1) : db_dir;
  struct stat status;
  if (stat(path.c_str(), &status) != 0)
    return "The database directory " + db_dir + " cannot be opened: " + std::strerror(errno) + ".";
  if (!S_ISDIR(status.st_mode))
    return "The database directory " + db_dir + " is not a directory.";
  const File_Properties& nodes = *osm_base_settings().NODES;
  const std::string markers[] = {
      "osm_base_version",
      nodes.get_file_name_trunk() + nodes.get_data_suffix() + nodes.get_index_suffix()};
  for (const std::string& marker : markers) {
    if (file_present(db_dir + marker))
      return "";
  }
  // A dispatcher's socket marks a database in use, which is reported as such.
  if (file_present(db_dir + osm_base_settings().shared_name))
    return "";
  return "The database directory " + db_dir + " holds no database (neither " + markers[0] +
         " nor " + markers[1] + ").";
}

std::string file_error_text(const File_Error& e) {
  if (e.origin == "Dispatcher_Client::1")
    return "The dispatcher (i.e. the database management system) is turned off.";
  if (e.origin == "Dispatcher_Stub::version_file_holds_no_timestamp")
    return "The first line of " + e.filename + " is not a timestamp.";
  if (e.error_number == 0)
    return "open64: " + e.filename + " " + e.origin;
  return "open64: " + std::to_string(e.error_number) + " " + std::strerror(e.error_number) + " " +
         e.filename + " " + e.origin;
}

std::string resource_error_text(const Resource_Error& e) {
  if (e.timed_out)
    return "Query timed out in \"" + e.stmt_name + "\" at line " +
           std::to_string(e.line_number) + " after " + std::to_string(e.runtime) + " seconds.";
  return "Query run out of memory in \"" + e.stmt_name + "\" at line " +
         std::to_string(e.line_number) + " using about " + std::to_string(e.size / 1048576) +
         " MB of RAM.";
}

std::string address_space_megabytes() {
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0)
    return "0";
  return std::to_string(limit.rlim_cur / 1048576);
}

struct Failure {
  int status;
  std::string message;  // empty when the error was reported already
};

// What the exception being handled means for the request.
Failure current_failure() {
  try {
    throw;
  } catch (const File_Error& e) {
    return {status_file_error, file_error_text(e)};
  } catch (const Resource_Error& e) {
    return {status_resource_error, resource_error_text(e)};
  } catch (const Context_Error& e) {
    return {status_context_error, "Context error: " + e.message};
  } catch (const Exit_Error&) {
    return {status_reported_error, ""};
  } catch (const Parse_Error& e) {
    return {status_reported_error, e.message};
  } catch (const std::bad_alloc&) {
    return {status_resource_error,
            "Query run out of memory using about " + address_space_megabytes() + " MB of RAM."};
  } catch (const std::exception& e) {
    return {status_reported_error, std::string("Query failed with the exception: ") + e.what()};
  } catch (...) {
    return {status_reported_error, "Query failed with an unknown exception."};
  }
}

// Runtime errors reach the open document while this object lives.
class Runtime_Errors_Into_Document {
 public:
  Runtime_Errors_Into_Document(Console_Output& console, Web_Output& document)
      : console_(console) {
    console_.forward_runtime_errors(&document);
  }
  ~Runtime_Errors_Into_Document() { console_.forward_runtime_errors(nullptr); }
  Runtime_Errors_Into_Document(const Runtime_Errors_Into_Document&) = delete;
  Runtime_Errors_Into_Document& operator=(const Runtime_Errors_Into_Document&) = delete;

 private:
  Console_Output& console_;
};

int copy_database(const Tessel_Query_Options& options, Error_Output& error_output,
                  Parsed_Query& global_settings) {
  // A copy only reads: the area files are never opened for writing here.
  const int area_level = std::min(determine_area_level(&error_output, options.area_level), 1);

  const std::string in_use = existing_clone_target(options.clone_db_dir);
  if (!in_use.empty()) {
    error_output.runtime_error("The copy target already holds database files (" + in_use +
                               "). Please choose an empty directory.");
    return status_file_error;
  }

  Dispatcher_Stub stub(options.db_dir, &error_output, "-- clone database --",
                       get_uses_meta_data(), area_level, 86400, 1073741824ull, global_settings);
  // A damaged source leaves the target as it was: first checked as far as
  // it can be without reading every block, then whatever the copy wrote
  // before a later failure is taken away again.
  if (!clone_source_is_sound(stub.transaction()))
    return status_file_error;
  Clone_Target_Cleanup cleanup(options.clone_db_dir);
  copy_file(stub.transaction().get_db_dir() + "replicate_id",
            options.clone_db_dir + "replicate_id");
  if (!clone_database(stub.transaction(), options.clone_db_dir, options.clone_settings))
    return status_file_error;
  cleanup.keep();
  return 0;
}

int answer_request(Tessel_Query_Options& options, Console_Output& error_output,
                   Parsed_Query& global_settings) {
  if (options.xml_raw.empty())
    options.xml_raw = get_xml_console(&error_output, max_input_size);
  if (error_output.display_encoding_errors())
    return status_reported_error;

  // Declared before the stub and the output frame, so that it is released
  // after them, also when an error unwinds.
  Statement::Factory stmt_factory(global_settings);
  // A limit passed while the request's patterns are compiled ends it as a
  // limit passed while it runs does: with the document that says so.
  std::optional<Resource_Error> limit_while_reading;
  bool valid = true;
  if (options.debug_level == parser_execute)
    compile_limits().start(request_limits({}), options.respect_timeout);
  try {
    valid = parse_and_validate(stmt_factory, global_settings, options.xml_raw, &error_output,
                               options.debug_level);
  } catch (const Resource_Error& error) {
    limit_while_reading = error;
  }
  const auto reading_start = compile_limits().start_time();
  const uint64_t pattern_bytes = compile_limits().finish();
  if (!limit_while_reading && (options.debug_level != parser_execute || !valid))
    return valid ? 0 : status_reported_error;

  std::vector<Statement*>& statements = get_statement_stack();
  Osm_Script_Statement* root = statements.empty()
                                   ? nullptr
                                   : dynamic_cast<Osm_Script_Statement*>(statements.front());
  uint32_t max_allowed_time;
  uint64_t max_allowed_space;
  if (root) {
    max_allowed_time = root->get_max_allowed_time();
    max_allowed_space = root->get_max_allowed_space();
  } else {
    // Also installs the default output format when none is chosen yet.
    Osm_Script_Statement defaults(0, {}, global_settings);
    max_allowed_time = defaults.get_max_allowed_time();
    max_allowed_space = defaults.get_max_allowed_space();
  }
  if (!options.respect_timeout)
    max_allowed_time = 0;

  const int area_level = determine_area_level(&error_output, options.area_level);
  Dispatcher_Stub stub(options.db_dir, &error_output, options.xml_raw, get_uses_meta_data(),
                       area_level, max_allowed_time, max_allowed_space, global_settings);
  Resource_Manager& rman = stub.resource_manager();
  // The time limit counts the compiling of the patterns too, and they
  // stay in memory while the request runs.
  rman.count_time_from(reading_start);
  rman.hold_value_bytes(pattern_bytes);
  if (root && root->get_desired_timestamp() != 0)
    rman.set_desired_timestamp(root->get_desired_timestamp());

  // Quiet silences standard error only: the document always tells why it
  // is incomplete, which the frame skips at the quiet level.
  const uint32_t frame_log_level = std::max<uint32_t>(options.log_level, 2);
  Web_Output frame(http_unknown, "", false, frame_log_level,
                   global_settings.get_output_handler());
  // The custom format reads its templates from the database directory.
  frame.write_payload_header(stub.transaction().get_db_dir(), stub.get_timestamp(),
                             area_level > 0 ? stub.get_area_timestamp() : "", false);
  const Runtime_Errors_Into_Document forwarding(error_output, frame);

  try {
    if (limit_while_reading) {
      rman.log_limit(*limit_while_reading);
      throw *limit_while_reading;
    }
    rman.start_cpu_timer(0);
    for (Statement* statement : statements) {
      if (statement)
        statement->execute(rman);
    }
    // Areas of a rules run still queued are written here, so that a failed
    // write ends the request with its error instead of a silent loss.
    if (rman.get_area_updater())
      rman.get_area_updater()->flush();
    rman.stop_cpu_timer(0);
  } catch (...) {
    // The footer follows when the frame goes; the remark before it tells
    // that the document is not a complete answer.
    const Failure failure = current_failure();
    if (!failure.message.empty())
      frame.runtime_error(failure.message);
    throw;
  }

  frame.write_footer();
  // A rules run is done only when its areas are committed: a failed commit
  // ends it as a storage error, never with the status of success.
  stub.close();
  return error_output.display_runtime_errors() ? status_reported_error : 0;
}

// A loop frees what each pass collected and collects as much again in the
// next. Handing the freed top of the heap back to the system after every
// pass made each pass fault all its pages in anew; one request is one
// process, so the memory is kept for the next pass instead. The peak stays
// what the request needs.
void keep_freed_heap() {
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  // Setting the trim threshold fixes the mmap threshold too: at the largest
  // value it would grow to by itself, as before.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

// Why standard output stopped taking the answer: the file-size limit when
// the file has reached it. Any other cause is told by no error number, as
// the failed write's is long overwritten.
uint32_t answer_write_error() {
  struct stat status;
  rlimit limit;
  if (fstat(STDOUT_FILENO, &status) == 0 && S_ISREG(status.st_mode) &&
      getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(status.st_size) >= limit.rlim_cur)
    return EFBIG;
  return 0;
}

// An answer cut short, by a file-size limit or a full disk, is no success.
void check_answer_written() {
  std::cout.flush();
  if (!std::cout)
    throw File_Error(answer_write_error(), "standard output", "Tessel_Query::answer_not_written");
}

}  // namespace

int main(int argc, char* argv[]) {
  keep_freed_heap();
  // A write past the file-size limit then fails with its error, which is
  // reported like any other and leaves the database as it was, instead of
  // the signal ending the process without a word in the middle of a write.
  signal(SIGXFSZ, SIG_IGN);
  // The answer is written through std::cout alone; unhooked from C's stdio
  // it collects in one buffer instead of taking a locked call per piece.
  std::ios::sync_with_stdio(false);
  Tessel_Query_Options options;
  const Option_Outcome outcome =
      read_options(std::vector<std::string>(argv + 1, argv + argc), options);
  if (!outcome.run)
    return outcome.exit_status;

  // Lives until the process ends; everything reports through it.
  static Console_Output error_output(options.log_level);
  Request_Scope request(&error_output);
  Parsed_Query global_settings;

  // Every failure is turned into its message only after the output frame,
  // the database stub and the statements are released (by unwinding); the
  // output handler goes right before the message.
  if (!options.db_dir.empty()) {
    const std::string problem = database_dir_problem(options.db_dir);
    if (!problem.empty()) {
      error_output.runtime_error(problem);
      return status_file_error;
    }
  }

  try {
    int status = options.clone_db_dir.empty()
                     ? answer_request(options, error_output, global_settings)
                     : copy_database(options, error_output, global_settings);
    global_settings.reset_output_handler();
    check_answer_written();
    return status;
  } catch (...) {
    global_settings.reset_output_handler();
    const Failure failure = current_failure();
    if (!failure.message.empty())
      error_output.runtime_error(failure.message);
    return failure.status;
  }
}
