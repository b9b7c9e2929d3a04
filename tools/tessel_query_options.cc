/*
 * Reads tessel_query's command-line arguments into Tessel_Query_Options, one at a time from left
 * to right, so a later argument overwrites what an earlier one set. Each argument is checked first
 * against the --db-dir= prefix, then against exact names for log levels, --rules and dump modes,
 * then against the remaining prefixes. The returned Option_Outcome either says to run, or says to
 * exit with a status after a message was already printed: status 0 after --version, 4 after any
 * error.
 */
#include "tools/tessel_query_options.h"

#include <iostream>

#include "storage/settings.h"

namespace {

// Ended after an error the program reported itself.
constexpr int status_reported_error = 4;

// Starts with two newlines because it is printed right after "Unknown argument: <arg>" on the same
// stream.
const char* const usage_text =
    "\n\nAccepted arguments are:\n"
    "  --db-dir=$DB_DIR: The directory where the database resides. If you set this parameter\n"
    "        then tessel_query will read from the database without using the dispatcher "
    "management.\n"
    "  --dump-xml: Don't execute the query but only dump the query in XML format.\n"
    "  --dump-pretty-ql: Don't execute the query but only dump the query in pretty QL format.\n"
    "  --dump-compact-ql: Don't execute the query but only dump the query in compact QL format.\n"
    "  --dump-bbox-ql: Don't execute the query but only dump the query in a suitable form\n"
    "        for an OpenLayers slippy map.\n"
    "  --clone=$TARGET_DIR: Write a consistent copy of the entire database to the given "
    "$TARGET_DIR.\n"
    "  --clone-compression=$METHOD: Use a specific compression method $METHOD for clone bin "
    "files\n"
    "  --clone-map-compression=$METHOD: Use a specific compression method $METHOD for clone "
    "map files\n"
    "  --rules: Ignore all time limits and allow area creation by this query.\n"
    "  --request=$QL: Use $QL instead of standard input as the request text.\n"
    "  --quiet: Don't print anything on stderr.\n"
    "  --concise: Print concise information on stderr.\n"
    "  --progress: Print also progress information on stderr.\n"
    "  --verbose: Print everything that happens on stderr.\n"
    "  --version: Print version and exit.\n";

// If text is shorter than prefix, compare checks only what exists and returns nonzero, so short
// arguments such as "--clo" simply do not match.
bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Adds a trailing slash so a file name can be appended directly: "db" becomes "db/", "db/" is left
// alone, and an empty value stays empty.
std::string as_directory(std::string directory) {
  if (!directory.empty() && directory.back() != '/')
    directory += '/';
  return directory;
}

// "no" and "gz" only; -1 for anything else.
int compression_value(const std::string& value) {
  if (value == "no")
    return 0;
  if (value == "gz")
    return 1;
  return -1;
}

}  // namespace

Option_Outcome read_options(const std::vector<std::string>& arguments,
                            Tessel_Query_Options& options) {
  const std::pair<const char*, uint32_t> levels[] = {
      {"--quiet", 1}, {"--concise", 2}, {"--progress", 3}, {"--verbose", 5}};
  const std::pair<const char*, Debug_Level> dumps[] = {
      {"--dump-xml", parser_dump_xml},
      {"--dump-pretty-ql", parser_dump_pretty_map_ql},
      {"--dump-compact-ql", parser_dump_compact_map_ql},
      {"--dump-bbox-ql", parser_dump_bbox_map_ql}};

  for (const std::string& argument : arguments) {
    if (starts_with(argument, "--db-dir=")) {
      // The offset 9 is the length of "--db-dir=", so "--db-dir=/data" stores "/data/".
      options.db_dir = as_directory(argument.substr(9));
      continue;
    }
    // Set by any of the exact-name groups below, which share one check so that a name matched in
    // one group skips the prefix chain.
    bool matched = false;
    for (const auto& [name, level] : levels) {
      if (argument == name) {
        options.log_level = level;
        matched = true;
      }
    }
    if (argument == "--rules") {
      options.respect_timeout = false;
      // Together with disabling the timeout, this gives the query the area level that --rules
      // promises in the usage text.
      options.area_level = 2;
      matched = true;
    }
    for (const auto& [name, level] : dumps) {
      if (argument == name) {
        options.debug_level = level;
        matched = true;
      }
    }
    if (matched)
      continue;

    if (starts_with(argument, "--clone=")) {
      // An empty target would silently turn the copy into a request.
      if (argument.size() == 8) {
        std::cerr << "For --clone, please give the directory to copy the database to.\n";
        return {false, status_reported_error};
      }
      // The offset 8 is the length of "--clone=". A value of "out" is stored as "out/".
      options.clone_db_dir = as_directory(argument.substr(8));
    } else if (starts_with(argument, "--request=")) {
      options.xml_raw = argument.substr(10);
    } else if (starts_with(argument, "--clone-compression=")) {
      // The offset 20 is the length of "--clone-compression=". Values like "gzip" or an empty
      // value map to -1 and are rejected.
      const int method = compression_value(argument.substr(20));
      if (method < 0) {
        std::cerr << "For --clone-compression, please use \"no\" or \"gz\" as value.\n";
        return {false, status_reported_error};
      }
      options.clone_settings.compression_method = method;
    } else if (starts_with(argument, "--clone-map-compression=")) {
      // The offset 24 is the length of "--clone-map-compression=".
      const int method = compression_value(argument.substr(24));
      if (method < 0) {
        std::cerr << "For --clone-map-compression, please use \"no\" or \"gz\" as value.\n";
        return {false, status_reported_error};
      }
      options.clone_settings.map_compression_method = method;
    } else if (argument == "--version") {
      std::cout << "Vantis API version " << basic_settings().version << " "
                << basic_settings().source_revision << "\n";
      // Stops before any later arguments are read, so the caller exits successfully without
      // running a query.
      return {false, 0};
    } else {
      // Standard output may be the user's result file.
      std::cerr << "Unknown argument: " << argument << usage_text;
      return {false, status_reported_error};
    }
  }
  // A default Option_Outcome means run with exit status 0.
  return {};
}
