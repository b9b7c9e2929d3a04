// Loops that look up elements once per pass, beside the same selection
// written without the loop, through the built tessel_query program on the
// Monaco extract: the whole process, start to exit, medians of alternating
// runs. Each row gives the passes of its loop and the cost per pass.
//
// TESSEL_BENCH_OTHER_QUERY names a second tessel_query program (an older
// build) whose loops run in the same rounds, for a side-by-side ratio.
// TESSEL_BENCH_RUNS sets the timed rounds (default 5). The database is
// built once into TESSEL_BENCH_CACHE (default build folder/bench-cache).

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/timed_process.h"
#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_writer.h"
#include "testing/db_builder/osm_file_reader.h"

namespace {

struct Row {
  std::string loop;
  std::string loop_free;  // empty: none
  std::string passes;     // a request whose count is the number of passes
};

// The fifth loop looks up one node by its id on every pass.
const std::vector<Row> rows = {
    {"node[amenity];foreach->.a(node(around.a:30);out count;);",
     "node[amenity];node(around._:30);out count;", "node[amenity];out count;"},
    {"node[amenity];foreach(way(bn);out count;);", "node[amenity];way(bn);out count;",
     "node[amenity];out count;"},
    {"way[highway];foreach(node(w);out count;);", "way[highway];node(w);out count;",
     "way[highway];out count;"},
    {"node(43.73,7.41,43.74,7.42);foreach(way(bn);out count;);",
     "node(43.73,7.41,43.74,7.42);way(bn);out count;", "node(43.73,7.41,43.74,7.42);out count;"},
    {"node(43.73,7.41,43.735,7.42);foreach(node(25177167);out count;);",
     "node(25177167);out count;", "node(43.73,7.41,43.735,7.42);out count;"},
    {"node(43.73,7.41,43.74,7.42);foreach(out;);", "node(43.73,7.41,43.74,7.42);out;",
     "node(43.73,7.41,43.74,7.42);out count;"},
    {"node(43.73,7.41,43.74,7.42);foreach(out meta;);", "node(43.73,7.41,43.74,7.42);out meta;",
     "node(43.73,7.41,43.74,7.42);out count;"},
};

std::string env_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// The Monaco database in the cache folder, built on the first run.
std::string monaco_database() {
  const std::string cache = env_or("TESSEL_BENCH_CACHE", TESSEL_BENCH_CACHE_DIR);
  const std::string dir = cache + "/monaco/";
  if (exists(dir + "complete")) return dir;
  std::system(("mkdir -p '" + dir + "'").c_str());
  const auto data =
      tessel::db_builder::read_osm_file(std::string(TESSEL_SHARED_DATA_DIR) + "/monaco.osm.pbf");
  auto content = tessel::db_builder::compute_database_content(data);
  tessel::db_builder::write_database(content, dir);
  std::ofstream(dir + "complete") << "built\n";
  return dir;
}

std::string file_text(const std::string& name) {
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The total of an "out count;" answer in XML.
long counted(const std::string& program, const std::string& db, const std::string& request) {
  const std::string out = "/tmp/loop_requests_bench_count.xml";
  if (timed_run({program, "--db-dir=" + db, "--request=" + request}, out) < 0) return -1;
  const std::string text = file_text(out);
  const std::string key = "k=\"total\" v=\"";
  const auto at = text.find(key);
  return at == std::string::npos ? -1 : std::atol(text.c_str() + at + key.size());
}

std::string ms(double seconds) {
  char text[32];
  if (seconds < 0) return "failed";
  std::snprintf(text, sizeof text, seconds < 1 ? "%.0f ms" : "%.2f s",
                seconds < 1 ? seconds * 1000 : seconds);
  return text;
}

std::string us(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f µs", seconds * 1e6);
  return text;
}

std::string ratio(double a, double b) {
  char text[32];
  if (a <= 0 || b <= 0) return "-";
  std::snprintf(text, sizeof text, "%.1f×", a / b);
  return text;
}

}  // namespace

int main() {
  try {
    const std::string program = TESSEL_QUERY_PROGRAM;
    const std::string other = env_or("TESSEL_BENCH_OTHER_QUERY", "");
    const int runs = std::atoi(env_or("TESSEL_BENCH_RUNS", "5").c_str());
    const std::string db = monaco_database();

    std::printf("| loop | passes | loop | per pass | without the loop | loop / without |%s\n",
                other.empty() ? "" : " other build's loop | other / this |");
    std::printf("|---|---|---|---|---|---|%s\n", other.empty() ? "" : "---|---|");
    for (const Row& row : rows) {
      const long passes = counted(program, db, row.passes);
      std::vector<Timed_Command> commands = {
          {{program, "--db-dir=" + db, "--request=" + row.loop}}};
      if (!row.loop_free.empty())
        commands.push_back({{program, "--db-dir=" + db, "--request=" + row.loop_free}});
      if (!other.empty()) commands.push_back({{other, "--db-dir=" + db, "--request=" + row.loop}});
      const std::vector<double> medians = interleaved_medians(commands, runs);
      const double loop = medians[0];
      const double loop_free = row.loop_free.empty() ? -1 : medians[1];
      std::printf("| `%s` | %ld | %s | %s | %s | %s |", row.loop.c_str(), passes, ms(loop).c_str(),
                  passes > 0 ? us(loop / double(passes)).c_str() : "-",
                  row.loop_free.empty() ? "-" : ms(loop_free).c_str(),
                  ratio(loop, loop_free).c_str());
      if (!other.empty())
        std::printf(" %s | %s |", ms(medians.back()).c_str(), ratio(medians.back(), loop).c_str());
      std::printf("\n");
      std::fflush(stdout);
    }
    double load[1] = {0};
    if (getloadavg(load, 1) != 1) load[0] = -1;
    std::printf("\n%u cores, load average %.1f, median of %d alternating runs\n",
                std::thread::hardware_concurrency(), load[0], runs);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error: %s\n", error.what());
    return 1;
  }
}
