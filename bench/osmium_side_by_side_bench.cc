// The engine as its users meet it, the built tessel_query program on a
// database on disk, beside osmium doing the same selection on the same data
// as a PBF file, in one run, on synthetic towns of 1 and 5 million nodes:
// a rare and a common tag, a 0.01 degree box, an around search, recursion
// down and up, an area query, a large answer (ids and tags of a tenth of
// the nodes, and their peak memory), and an empty request beside /bin/true.
//
// Each command runs once untimed (warm page cache) and then the median of
// several timed runs is taken, process start to exit. The runs of one side
// on the two towns alternate, as do the empty request and /bin/true, so
// that a burst of load on a shared machine falls on both. Both sides write
// their result as text to a scratch file (the engine XML, osmium OPL); the
// object counts show that the selections agree.
//
// The towns, their PBF twins and their areas are built on the first run
// into TESSEL_BENCH_CACHE (default build folder/bench-cache) and reused.
// TESSEL_BENCH_SMALL_NODES and TESSEL_BENCH_LARGE_NODES change the sizes,
// TESSEL_BENCH_RUNS the timed runs of the engine (default 5). A town needs
// about 100,000 nodes to hold what the requests start from.

#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/cached_town.h"
#include "bench/timed_process.h"

namespace {

struct Command {
  std::vector<std::string> argv;
  int runs = 3;
};

struct Row {
  std::string label;
  std::string other_side;  // what does the selection beside us
  bool result_invariant;   // the result is the same on both towns
  double must_beat;        // the ratio the row aims at on the large town, 0 for none
  std::function<std::string(const Cached_Town&)> request;
  std::function<Command(const Cached_Town&, const std::string& out)> other;
};

struct Measure {
  double ours = -1, theirs = -1;
  long ours_objects = 0, their_objects = 0;
};

uint64_t number_from_environment(const char* name, uint64_t fallback) {
  const char* value = std::getenv(name);
  return value ? std::strtoull(value, nullptr, 10) : fallback;
}

double fact(const Cached_Town& town, const char* name) { return std::stod(town.facts.at(name)); }

std::string degrees(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7f", value);
  return text;
}

// A box of 0.01 degree whose south-west corner lies 0.05 degree inside the
// town: far enough from the edge to hold the same data in both towns.
struct Box {
  std::string s, w, n, e;
};
Box box_of(const Cached_Town& town) {
  const double south = fact(town, "south") + 0.05, west = fact(town, "west") + 0.05;
  return {degrees(south), degrees(west), degrees(south + 0.01), degrees(west + 0.01)};
}
std::string centre_lat(const Cached_Town& town) { return degrees(fact(town, "south") + 0.055); }
std::string centre_lon(const Cached_Town& town) { return degrees(fact(town, "west") + 0.055); }

const char* kAroundRadius = "100";

std::string pyosmium_script() {
  return std::string(TESSEL_SOURCE_DIR) + "/bench/pyosmium_select.py";
}

Command osmium(std::vector<std::string> argv, const std::string& out) {
  argv.insert(argv.begin(), "osmium");
  for (const char* word : {"--overwrite", "-f", "opl", "-o"}) argv.push_back(word);
  argv.push_back(out);
  return {argv, 3};
}

std::vector<Row> rows() {
  return {
      {"rare tag (one node by name)", "osmium tags-filter", false, 100,
       [](const Cached_Town& t) { return "node[name=\"" + t.facts.at("rare_name") + "\"]; out;"; },
       [](const Cached_Town& t, const std::string& out) {
         return osmium({"tags-filter", "-R", t.pbf, "n/name=" + t.facts.at("rare_name")}, out);
       }},
      {"common tag (building=yes ways)", "osmium tags-filter", false, 0,
       [](const Cached_Town&) { return std::string("way[building=yes]; out;"); },
       [](const Cached_Town& t, const std::string& out) {
         return osmium({"tags-filter", "-R", t.pbf, "w/building=yes"}, out);
       }},
      {"0.01 degree box, nodes", "osmium extract -b (adds ways)", true, 100,
       [](const Cached_Town& t) {
         const Box b = box_of(t);
         return "node(" + b.s + "," + b.w + "," + b.n + "," + b.e + "); out;";
       },
       [](const Cached_Town& t, const std::string& out) {
         const Box b = box_of(t);
         return osmium(
             {"extract", "-s", "simple", "-b", b.w + "," + b.s + "," + b.e + "," + b.n, t.pbf},
             out);
       }},
      {"around 100 m of a point, nodes", "pyosmium (one pass)", true, 0,
       [](const Cached_Town& t) {
         return "node(around:" + std::string(kAroundRadius) + "," + centre_lat(t) + "," +
                centre_lon(t) + "); out;";
       },
       [](const Cached_Town& t, const std::string& out) {
         return Command{{"/usr/bin/python3", pyosmium_script(), "around", t.pbf, centre_lat(t),
                         centre_lon(t), kAroundRadius, out},
                        1};
       }},
      {"down: a bus route and its members", "osmium getid -r", true, 0,
       [](const Cached_Town& t) { return "rel(" + t.facts.at("route") + "); (._; >;); out;"; },
       [](const Cached_Town& t, const std::string& out) {
         return osmium({"getid", "-r", t.pbf, "r" + t.facts.at("route")}, out);
       }},
      {"up: ways and relations of a node", "pyosmium (one pass)", true, 0,
       [](const Cached_Town& t) { return "node(" + t.facts.at("crossing_node") + "); <; out;"; },
       [](const Cached_Town& t, const std::string& out) {
         return Command{{"/usr/bin/python3", pyosmium_script(), "parents", t.pbf,
                         t.facts.at("crossing_node"), out},
                        1};
       }},
      {"nodes in a hall's area", "osmium getid -r + extract -p", true, 0,
       [](const Cached_Town&) { return std::string("area[name=\"Hall 107\"]; node(area); out;"); },
       [](const Cached_Town& t, const std::string& out) {
         const std::string hall = out + ".hall.osm";
         return Command{
             {"/bin/sh", "-c",
              "osmium getid -r --overwrite -o '" + hall + "' '" + t.pbf + "' r" +
                  t.facts.at("hall") + " && osmium extract -s simple -p '" + hall +
                  "' --overwrite -f opl -o '" + out + "' '" + t.pbf + "' && rm '" + hall + "'"},
             3};
       }},
      // A large answer: a tenth of the nodes, printed in id order.
      {"ids of a common tag (amenity nodes)", "osmium tags-filter -R (PBF out)", false, 2,
       [](const Cached_Town&) { return std::string("node[amenity]; out ids;"); },
       [](const Cached_Town& t, const std::string& out) {
         return Command{{"osmium", "tags-filter", "-R", "--overwrite", "-f", "pbf", "-o", out,
                         t.pbf, "n/amenity"},
                        3};
       }},
      {"tags of a common tag (amenity nodes)", "osmium tags-filter -R (XML out)", false, 1,
       [](const Cached_Town&) { return std::string("node[amenity]; out;"); },
       [](const Cached_Town& t, const std::string& out) {
         return Command{{"osmium", "tags-filter", "-R", "--overwrite", "-f", "osm", "-o", out,
                         t.pbf, "n/amenity"},
                        3};
       }},
      // Up three levels: the crossing's streets, their routes, the routes' network.
      {"up closed: <<, ids", "osmium getparents, three times", true, 25,
       [](const Cached_Town& t) { return "node(" + t.facts.at("crossing_node") + "); <<; out ids;"; },
       [](const Cached_Town& t, const std::string& out) {
         return Command{
             {"/bin/sh", "-c",
              "ids=n" + t.facts.at("crossing_node") + "; : > '" + out +
                  "'; for level in 1 2 3; do osmium getparents --overwrite -f opl -o '" + out +
                  ".level' '" + t.pbf + "' $ids || exit 1; cat '" + out + ".level' >> '" + out +
                  "'; ids=$(cut -d' ' -f1 '" + out +
                  ".level'); [ -z \"$ids\" ] && break; done; rm -f '" + out + ".level'"},
             3};
       }},
  };
}

// Peak resident memory of a run in MB, or -1 when it failed.
double peak_megabytes(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss / 1024.0;
}

// Objects in an output file: XML elements of the engine or OPL lines.
long objects_in(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  long count = 0;
  while (std::getline(in, line)) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    const std::string rest = line.substr(start);
    if (rest.rfind("<node ", 0) == 0 || rest.rfind("<way ", 0) == 0 ||
        rest.rfind("<relation ", 0) == 0)
      ++count;
    else if ((rest[0] == 'n' || rest[0] == 'w' || rest[0] == 'r') && rest.size() > 1 &&
             rest[1] >= '0' && rest[1] <= '9')
      ++count;
  }
  return count;
}

std::string load() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

std::string seconds(double value) {
  char text[32];
  if (value < 0) return "failed";
  if (value < 1)
    std::snprintf(text, sizeof text, "%.1f ms", value * 1000);
  else
    std::snprintf(text, sizeof text, "%.2f s", value);
  return text;
}

std::string ratio(double numerator, double denominator) {
  char text[32];
  if (numerator < 0 || denominator <= 0) return "-";
  std::snprintf(text, sizeof text, "%.1f×", numerator / denominator);
  return text;
}

// The row on both towns: the engine's runs on the two towns in turn, then
// the other side's the same way.
std::pair<Measure, Measure> measure(const Row& row, const std::vector<Cached_Town>& towns,
                                    const std::string& tessel_query, int runs,
                                    const std::string& scratch) {
  std::vector<Timed_Command> ours, theirs;
  int their_runs = 1;
  for (size_t i = 0; i < 2; ++i) {
    const std::string tag = std::to_string(i);
    ours.push_back(
        {{tessel_query, "--db-dir=" + towns[i].db_dir, "--request=" + row.request(towns[i])},
         scratch + "/engine" + tag + ".xml"});
    const Command other = row.other(towns[i], scratch + "/other" + tag + ".opl");
    theirs.push_back({other.argv, "/dev/null"});
    their_runs = other.runs;
  }
  const std::vector<double> our_times = interleaved_medians(ours, runs);
  const std::vector<double> their_times = interleaved_medians(theirs, their_runs);
  Measure m[2];
  for (size_t i = 0; i < 2; ++i) {
    const std::string tag = std::to_string(i);
    m[i].ours = our_times[i];
    m[i].theirs = their_times[i];
    m[i].ours_objects = objects_in(ours[i].output);
    m[i].their_objects = objects_in(scratch + "/other" + tag + ".opl");
    std::remove(ours[i].output.c_str());
    std::remove((scratch + "/other" + tag + ".opl").c_str());
  }
  return {m[0], m[1]};
}

std::string millions(uint64_t nodes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g M", double(nodes) / 1e6);
  return text;
}

std::string mark(bool met) { return met ? "met" : "**missed**"; }

}  // namespace

int main() {
  try {
    const std::string tessel_query = TESSEL_QUERY_PROGRAM;
    const char* cache_setting = std::getenv("TESSEL_BENCH_CACHE");
    const std::string cache = cache_setting ? cache_setting : TESSEL_BENCH_CACHE_DIR;
    const uint64_t sizes[2] = {number_from_environment("TESSEL_BENCH_SMALL_NODES", 1000000),
                               number_from_environment("TESSEL_BENCH_LARGE_NODES", 5000000)};
    const int runs = int(number_from_environment("TESSEL_BENCH_RUNS", 5));

    std::vector<Cached_Town> towns;
    for (uint64_t nodes : sizes) {
      towns.push_back(cached_town(cache, nodes, tessel_query));
      if (towns.back().build_seconds > 0)
        std::printf("built the town of %llu nodes, its PBF and areas in %.0f s\n",
                    (unsigned long long)nodes, towns.back().build_seconds);
    }
    const std::string scratch = cache + "/scratch";
    std::filesystem::create_directories(scratch);

    std::printf("machine: %u cores, load before %s\n", std::thread::hardware_concurrency(),
                load().c_str());
    std::printf(
        "engine: tessel_query --db-dir=DB --request=..., output to a file, warm page cache, median "
        "of %d runs; osmium: median of 3 runs, pyosmium: 1 run, each after one untimed run, the "
        "two towns in turn\n\n",
        runs);
    const std::string small = millions(sizes[0]), large = millions(sizes[1]);
    std::printf(
        "| query | beside us | engine %s | other %s | ratio | engine %s | other %s | ratio | "
        "engine growth | other growth | objects %s (engine/other) | target |\n",
        small.c_str(), small.c_str(), large.c_str(), large.c_str(), large.c_str());
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Row& row : rows()) {
      const auto [a, b] = measure(row, towns, tessel_query, runs, scratch);
      std::string target = "-";
      if (row.must_beat > 0) {
        char aim[32];
        std::snprintf(aim, sizeof aim, "≥%g×", row.must_beat);
        target = aim + (" on " + large + ": ") + mark(b.ours > 0 && b.theirs / b.ours >= row.must_beat);
      }
      if (row.result_invariant) {
        const std::string growth = "growth ≤1.5×: " + mark(a.ours > 0 && b.ours / a.ours <= 1.5);
        target = target == "-" ? growth : target + ", " + growth;
      }
      std::printf(
          "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %ld/%ld | %s |\n", row.label.c_str(),
          row.other_side.c_str(), seconds(a.ours).c_str(), seconds(a.theirs).c_str(),
          ratio(a.theirs, a.ours).c_str(), seconds(b.ours).c_str(), seconds(b.theirs).c_str(),
          ratio(b.theirs, b.ours).c_str(), ratio(b.ours, a.ours).c_str(),
          ratio(b.theirs, a.theirs).c_str(), b.ours_objects, b.their_objects, target.c_str());
      std::fflush(stdout);
    }

    // A large answer with its tags needs at most twice the memory of its ids.
    const auto memory = [&](const char* request) {
      return peak_megabytes({tessel_query, "--db-dir=" + towns[1].db_dir, request});
    };
    const double with_tags = memory("--request=node[amenity]; out;");
    const double ids_only = memory("--request=node[amenity]; out ids;");
    std::printf(
        "| peak memory, amenity nodes: out; beside out ids; | - | - | - | - | %.0f MB | %.0f MB "
        "| %s | - | - | - | ≤2×: %s |\n",
        with_tags, ids_only, ratio(with_tags, ids_only).c_str(),
        mark(with_tags > 0 && ids_only > 0 && with_tags <= 2 * ids_only).c_str());

    // Starting the program and answering nothing, beside a program that
    // does nothing at all.
    const int start_runs = 31;
    const std::vector<double> starts = interleaved_medians(
        {{{tessel_query, "--db-dir=" + towns[0].db_dir, "--request=[out:json];"}},
         {{tessel_query, "--db-dir=" + towns[1].db_dir, "--request=[out:json];"}},
         {{"/bin/true"}}},
        start_runs);
    const double empty_small = starts[0], empty_large = starts[1], nothing = starts[2];
    std::printf(
        "| [out:json]; (selects nothing) | /bin/true | %s | %s | %s | %s | %s | %s | %s | - | 0/0 "
        "| "
        "≤1.5× /bin/true on both: %s |\n",
        seconds(empty_small).c_str(), seconds(nothing).c_str(), ratio(empty_small, nothing).c_str(),
        seconds(empty_large).c_str(), seconds(nothing).c_str(), ratio(empty_large, nothing).c_str(),
        ratio(empty_large, empty_small).c_str(),
        mark(empty_small > 0 && empty_large > 0 && empty_small <= 1.5 * nothing &&
             empty_large <= 1.5 * nothing)
            .c_str());
    std::printf(
        "\nratio: the other side's time over ours (above 1: we are faster); growth: %s over %s; "
        "load after %s\n",
        large.c_str(), small.c_str(), load().c_str());
    std::filesystem::remove_all(scratch);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "osmium_side_by_side_bench: %s\n", error.what());
    return 1;
  }
}
