#ifndef TESSEL_QUERY_LOCALIZE_LOCALIZE_PASSES_H
#define TESSEL_QUERY_LOCALIZE_LOCALIZE_PASSES_H

// The passes of localize over the input, each for current and historic
// elements alike: vertices from nodes, links from way sections, links
// without geometry from ways without nodes, trigraphs from relations.

#include <map>
#include <vector>

#include "elements/set_with_context.h"
#include "query/derived_ids.h"
#include "query/localize/nwr_context.h"

// What every pass works with. An element qualifies when it has a tag or the
// mode adds database ids (every element then has something to say).
struct Localize_Pass {
  const Set_With_Context& input;
  Set& result;
  Resource_Manager& rman;
  NWR_Context& context;
  int mode;
  const Localize_Box& box;
  Derived_Build_Pacer pacer;
};

void process_vertices(Localize_Pass& pass,
                      const std::map<Uint32_Index, std::vector<Node_Skeleton>>& nodes);
void process_vertices(Localize_Pass& pass,
                      const std::map<Uint32_Index, std::vector<Attic<Node_Skeleton>>>& nodes);
void generate_links(Localize_Pass& pass,
                    const std::map<Uint31_Index, std::vector<Way_Skeleton>>& ways);
void generate_links(Localize_Pass& pass,
                    const std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>>& ways);
void generate_loose_links(Localize_Pass& pass,
                          const std::map<Uint31_Index, std::vector<Way_Skeleton>>& ways);
void generate_loose_links(Localize_Pass& pass,
                          const std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>>& ways);
void generate_trigraphs(Localize_Pass& pass,
                        const std::map<Uint31_Index, std::vector<Relation_Skeleton>>& relations);
void generate_trigraphs(
    Localize_Pass& pass,
    const std::map<Uint31_Index, std::vector<Attic<Relation_Skeleton>>>& relations);

#endif
