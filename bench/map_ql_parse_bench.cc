// Compact request parsing: bytes per second through the tokenizer alone and
// through the whole front end, over a generated request of about 1 MB that
// mixes every statement form.

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "language/map_ql_entry.h"
#include "language/tokenizer.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/statement_factory.h"

namespace {

std::string generated_request() {
  const std::string statements[] = {
      "node[amenity=cafe][\"name\"~\"^Caf\",i](43.7,7.4,43.75,7.45)->.cafes;\n",
      "way[highway!=footway](around.cafes:100);\n",
      "(node.cafes; - way[building];)->.rest; /* a comment */\n",
      "foreach.rest->.e(.e out meta;);\n",
      "if(count(nodes) > 2 && t[\"k\"] == \"v\")(out geom;)else(out ids;);\n",
      "make stat n = count(nodes), l = length() * 2 + 1; // tail\n",
      ".a convert item ::id = id(), ::geom = geom(), name = t[\"name\"];\n",
      "local ll (10.5, 20, 10.6, 20.1) -> .g; is_in(50.7,7.1)->.a; .w map_to_area;\n",
      "complete(100).a->.b{way(bn); node(w);}; .r >> ->.m; timeline(rel,123,4);\n",
      "out count (51.1,7.2,51.3,7.4) qt 10;\n",
  };
  std::string request = "[out:json][timeout:25][maxsize:1073741824];\n";
  for (int i = 0; request.size() < 1000000; ++i)
    request += statements[i % 10];
  return request;
}

const std::string& request() {
  static const std::string text = generated_request();
  return text;
}

void tokenizer_only(benchmark::State& state) {
  for (auto _ : state) {
    std::istringstream in(request());
    Tokenizer_Wrapper token(in);
    std::size_t tokens = 0;
    for (; token.good(); ++token)
      ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * request().size()));
}
BENCHMARK(tokenizer_only)->Unit(benchmark::kMillisecond);

// Statements and evaluators are not registered in this program, so the
// factory makes none: what is timed is the grammar and the expression trees.
void whole_front_end(benchmark::State& state) {
  for (auto _ : state) {
    Request_Scope scope(nullptr);
    Parsed_Query settings;
    Statement::Factory factory(settings);
    parse_and_validate_map_ql(factory, request(), nullptr, settings);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * request().size()));
}
BENCHMARK(whole_front_end)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
