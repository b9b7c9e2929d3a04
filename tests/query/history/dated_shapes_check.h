#ifndef TESSEL_TESTS_QUERY_HISTORY_DATED_SHAPES_CHECK_H
#define TESSEL_TESTS_QUERY_HISTORY_DATED_SHAPES_CHECK_H

// Databases of generated history files, the dates worth asking them
// about, and asking the python oracle whether the geometry, boxes, centres,
// lengths and middles printed for ways and relations at those dates are
// those of the time filter's states.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "storage/timestamp.h"
#include "storage/transaction.h"
#include "tests/elements/built_database.h"
#include "tests/elements/history_database.h"
#include "tests/query/command_output.h"
#include "tests/query/history/history_requests.h"
#include "tests/storage/temp_dir.h"

namespace history_test {

// Builds the database of the history file that the python script (a path
// below the source folder) writes; false, with nothing built, when
// pyosmium or osmium is not usable.
inline bool build_from_script(Built_Database& db, const std::string& script,
                              const std::string& file_name) {
  const std::string file = db.dir.file(file_name);
  const std::string command = std::string(TESSEL_SYSTEM_PYTHON) + " '" + TESSEL_SOURCE_DIR + "/" +
                              script + "' '" + file + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0 || !Built_Database::osmium_usable()) return false;
  db.build_from_file(file);
  return true;
}

// Every version date of the input, the second before each, and a date
// after all.
inline std::vector<uint64_t> dates_at_and_before_versions(
    const tessel::db_builder::Osm_Data& input) {
  std::set<uint64_t> versions;
  for (const auto& v : input.nodes) versions.insert(v.timestamp);
  for (const auto& v : input.ways) versions.insert(v.timestamp);
  for (const auto& v : input.relations) versions.insert(v.timestamp);
  std::set<uint64_t> result = {Timestamp::pack(2100, 1, 1, 0, 0, 0)};
  for (uint64_t date : versions) result.insert({History_Database::second_before(date), date});
  return std::vector<uint64_t>(result.begin(), result.end());
}

// `everything` selects every way and relation of the history file; the
// oracle's lines of disagreement, or "checked N dates".
inline std::string check_shapes_at_dates(Transaction& transaction, const std::string& history_file,
                                         const std::vector<uint64_t>& dates,
                                         const std::string& everything) {
  Temp_Dir temp;
  {
    std::ofstream table(temp.file("cases.jsonl"));
    for (size_t n = 0; n < dates.size(); ++n) {
      const std::string date = "[date:\"" + Timestamp(dates[n]).str() + "\"]";
      const std::pair<const char*, std::string> requests[] = {
          {"geom_%.xml", date + ";" + everything + "out geom;"},
          {"bb_%.xml", date + ";" + everything + "out bb;"},
          {"center_%.xml", date + ";" + everything + "out center;"},
          {"values_%.csv", "[out:csv(kind,::id,len,lat,lon;false)]" + date + ";" + everything +
                               "convert row ::id=id(),kind=type(),len=length(),lat=lat(),"
                               "lon=lon();out;"},
      };
      for (const auto& [name, request] : requests) {
        std::string file = name;
        file.replace(file.find('%'), 1, std::to_string(n));
        std::ofstream(temp.file(file)) << printed_by(transaction, request);
      }
      table << "{\"n\": " << n << ", \"date\": \"" << Timestamp(dates[n]).str() << "\"}\n";
    }
  }
  return command_output(std::string(TESSEL_SYSTEM_PYTHON) + " " + TESSEL_SOURCE_DIR +
                        "/tests/query/history/dated_geometry_oracle.py " + history_file + " " +
                        temp.file("cases.jsonl") + " " + temp.file(""));
}

}  // namespace history_test

#endif
