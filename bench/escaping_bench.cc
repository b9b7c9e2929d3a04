// Bytes per second through the escapers that every printed value passes.
#include "query/escaping.h"
#include "tools/cgi_encoding.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Typical tag values: mostly plain text, some markup and a UTF-8 letter.
std::string tag_value_text(std::size_t size)
{
  const std::string sample = "Caf\xc3\xa9 \"Zur Post\" & Bistro <Hauptstra\xc3\x9f" "e 7>\tline\n";
  std::string text;
  while (text.size() < size)
    text += sample;
  text.resize(size);
  return text;
}

template <std::string (*escape)(const std::string&)>
void escape_text(benchmark::State& state)
{
  const std::string text = tag_value_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(escape(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK_TEMPLATE(escape_text, xml_escaper)->Arg(16)->Arg(4096)->Arg(1 << 20);
BENCHMARK_TEMPLATE(escape_text, escape_cstr)->Arg(16)->Arg(4096)->Arg(1 << 20);
BENCHMARK_TEMPLATE(escape_text, encode_plain_to_cgi)->Arg(16)->Arg(4096)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
