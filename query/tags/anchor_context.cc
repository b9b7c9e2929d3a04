#include "query/tags/anchor_context.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

// Sets of states: none matched yet (on the way in) or none still to come
// (on the way out), and some.
constexpr int none = 1;
constexpr int some = 2;

void note(Anchor_Context& context, int states) {
  context.at_match_end = context.at_match_end || (states & none);
  context.beside_matched = context.beside_matched || (states & some);
}

// Walks the shape forwards (for "^") or backwards (for "$"), carrying the
// states of "characters matched so far"; each part is walked once per set
// of states it is entered with.
class Walk {
 public:
  Walk(bool forwards_, std::vector<Anchor_Context>& contexts_)
      : forwards(forwards_), contexts(contexts_) {}

  int through(const Pattern_Shape& shape, int states) {
    if (states == 0) return 0;
    const auto key = std::make_pair(&shape, states);
    const auto known = done.find(key);
    if (known != done.end()) return known->second;
    const int result = walk(shape, states);
    done.emplace(key, result);
    return result;
  }

 private:
  int walk(const Pattern_Shape& shape, int states) {
    switch (shape.kind) {
      case Pattern_Shape::character:
        return some;
      case Pattern_Shape::empty:
        return states;
      case Pattern_Shape::line_start:
      case Pattern_Shape::line_end:
        if ((shape.kind == Pattern_Shape::line_start) == forwards)
          note(contexts[shape.anchor], states);
        return states;
      case Pattern_Shape::sequence: {
        if (forwards) {
          for (const Pattern_Shape& part : shape.parts) states = through(part, states);
        } else {
          for (auto part = shape.parts.rbegin(); part != shape.parts.rend(); ++part)
            states = through(*part, states);
        }
        return states;
      }
      case Pattern_Shape::choice: {
        int result = 0;
        for (const Pattern_Shape& part : shape.parts) result |= through(part, states);
        return result;
      }
      case Pattern_Shape::repetition:
        return repeated(shape, states);
    }
    return states;
  }

  // The states after min to max passes. They repeat after a few passes,
  // so counting stops a few passes beyond the least.
  int repeated(const Pattern_Shape& shape, int states) {
    int result = shape.min == 0 ? states : 0;
    const long last = shape.max < 0 ? shape.min + 4 : std::min(shape.max, shape.min + 4);
    for (long pass = 1; pass <= last && states != 0; ++pass) {
      states = through(shape.parts.front(), states);
      if (pass >= shape.min) result |= states;
    }
    return result;
  }

  const bool forwards;
  std::vector<Anchor_Context>& contexts;
  std::map<std::pair<const Pattern_Shape*, int>, int> done;
};

}  // namespace

std::vector<Anchor_Context> anchor_contexts(const Pattern_Shape& pattern, int anchors) {
  std::vector<Anchor_Context> contexts(anchors);
  Walk(true, contexts).through(pattern, none);
  Walk(false, contexts).through(pattern, none);
  return contexts;
}
