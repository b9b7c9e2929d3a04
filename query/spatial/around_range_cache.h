#ifndef TESSEL_QUERY_SPATIAL_AROUND_RANGE_CACHE_H
#define TESSEL_QUERY_SPATIAL_AROUND_RANGE_CACHE_H

// The index ranges of one around search, kept while its source tiles stay
// the same. A query asks for the same ranges several times (for nodes, ways
// and relations, for reading and for filtering), and for a large radius
// widening the tiles and finding their way indexes costs more than reading
// the data they hold.

#include <functional>
#include <memory>

#include "query/spatial/around_ranges.h"

class Around_Range_Cache {
 public:
  // The widened ranges of the source tiles; `widen` makes them when the
  // source differs from the last one, which drops everything kept for it.
  const Node_Ranges& widened(const Node_Ranges& source,
                             const std::function<Node_Ranges()>& widen);

  // Kept beside the last widened ranges; `make` runs only on the first call
  // after they changed.
  const Way_Ranges& parents(const std::function<Way_Ranges()>& make);
  const Node_Ranges& node_ranges(const std::function<Node_Ranges()>& make);

 private:
  struct Entry {
    Node_Ranges source;
    Node_Ranges widened;
    std::unique_ptr<Way_Ranges> parents;
    std::unique_ptr<Node_Ranges> node_ranges;
  };
  std::unique_ptr<Entry> entry_;
};

#endif
