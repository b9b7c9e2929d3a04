#include "query/tags/anchor_context.h"

#include <algorithm>
#include <map>
#include <optional>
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

namespace {

using Maybe = std::optional<std::string>;

Maybe either(const Maybe& a, const Maybe& b) {
  if (!a) return b;
  if (!b) return a;
  return "(?:" + *a + "|" + *b + ")";
}

Maybe joined(const Maybe& a, const Maybe& b) {
  if (!a || !b) return std::nullopt;
  return *a + *b;
}

std::string counted(const std::string& expression, long least, long most) {
  if (most == 0) return "";
  const std::string upper = most < 0 ? "" : std::to_string(most);
  return "(?:" + expression + "){" + std::to_string(least) + "," + upper + "}";
}

// Writes a shape out; `split` anchors are those that may meet both
// contexts, every other anchor takes its single one.
class Writer {
 public:
  Writer(const std::vector<Anchor_Context>& contexts_, bool line_starts_)
      : contexts(contexts_), line_starts(line_starts_) {}

  // The ways through the shape that match no character (`none`) and
  // those that match some (`some`), with the split anchors of the first
  // as at the end of the match.
  struct Ways {
    Maybe none;
    Maybe some;
  };

  std::string whole(const Pattern_Shape& shape) {
    const Ways ways = split(shape);
    const Maybe any = either(ways.none, ways.some);
    // No way through at all: a class without members matches nothing.
    return any ? *any : "[^\\x00-\\x{10ffff}]";
  }

 private:
  bool is_split(const Pattern_Shape& shape) const {
    return (shape.kind == Pattern_Shape::line_start) == line_starts;
  }

  std::string single(const Pattern_Shape& shape, bool beside_matched) const {
    const bool start = shape.kind == Pattern_Shape::line_start;
    if (beside_matched) return start ? "(?m:^)" : "(?m:$)";
    return start ? "\\A" : "\\z";
  }

  // The shape where the split anchors stand beside matched characters.
  std::string beside(const Pattern_Shape& shape) const {
    switch (shape.kind) {
      case Pattern_Shape::character:
      case Pattern_Shape::empty:
        return shape.text;
      case Pattern_Shape::line_start:
      case Pattern_Shape::line_end:
        return single(shape, is_split(shape) || contexts[shape.anchor].beside_matched);
      case Pattern_Shape::sequence: {
        std::string out;
        for (const Pattern_Shape& part : shape.parts) out += beside(part);
        return out;
      }
      case Pattern_Shape::choice: {
        std::string out;
        for (const Pattern_Shape& part : shape.parts)
          out += (&part == &shape.parts.front() ? "" : "|") + beside(part);
        return "(?:" + out + ")";
      }
      case Pattern_Shape::repetition:
        return counted(beside(shape.parts.front()), shape.min, shape.max);
    }
    return "";
  }

  Ways split(const Pattern_Shape& shape) {
    switch (shape.kind) {
      case Pattern_Shape::character:
        return {std::nullopt, shape.text};
      case Pattern_Shape::empty:
        return {shape.text, std::nullopt};
      case Pattern_Shape::line_start:
      case Pattern_Shape::line_end:
        return {single(shape, !is_split(shape) && contexts[shape.anchor].beside_matched),
                std::nullopt};
      case Pattern_Shape::sequence:
        return line_starts ? sequence_forwards(shape) : sequence_backwards(shape);
      case Pattern_Shape::choice: {
        Ways ways;
        for (const Pattern_Shape& part : shape.parts) {
          const Ways each = split(part);
          ways.none = either(ways.none, each.none);
          ways.some = either(ways.some, each.some);
        }
        return ways;
      }
      case Pattern_Shape::repetition:
        return repetition(shape);
    }
    return {};
  }

  // For "^": once a way has matched a character, the rest follows it.
  Ways sequence_forwards(const Pattern_Shape& shape) {
    Ways ways{std::string(), std::nullopt};
    for (const Pattern_Shape& part : shape.parts) {
      const Ways each = split(part);
      const Maybe some = ways.some ? Maybe(*ways.some + beside(part)) : std::nullopt;
      ways.some = either(some, joined(ways.none, each.some));
      ways.none = joined(ways.none, each.none);
    }
    return ways;
  }

  // For "$": the same from the end.
  Ways sequence_backwards(const Pattern_Shape& shape) {
    Ways ways{std::string(), std::nullopt};
    for (auto part = shape.parts.rbegin(); part != shape.parts.rend(); ++part) {
      const Ways each = split(*part);
      const Maybe some = ways.some ? Maybe(beside(*part) + *ways.some) : std::nullopt;
      ways.some = either(some, joined(each.some, ways.none));
      ways.none = joined(each.none, ways.none);
    }
    return ways;
  }

  // Passes that match nothing can be taken again at the same place alike,
  // so one stands for any number of them. For "^" the first pass that
  // matches some comes after at most such one, the other passes after it;
  // for "$" mirrored.
  Ways repetition(const Pattern_Shape& shape) {
    const Pattern_Shape& part = shape.parts.front();
    const Ways each = split(part);
    Ways ways;
    ways.none = shape.min == 0 ? Maybe(std::string()) : each.none;
    if (!each.some || shape.max == 0) return ways;
    const long most = shape.max < 0 ? -1 : shape.max - 1;
    const std::string rest = counted(beside(part), std::max(shape.min - 1, 0L), most);
    ways.some = line_starts ? *each.some + rest : rest + *each.some;
    if (each.none && (shape.max < 0 || shape.max >= 2)) {
      const std::string fewer = counted(beside(part), 0, shape.max < 0 ? -1 : shape.max - 2);
      ways.some = either(ways.some, line_starts ? *each.none + *each.some + fewer
                                                : fewer + *each.some + *each.none);
    }
    return ways;
  }

  const std::vector<Anchor_Context>& contexts;
  const bool line_starts;
};

}  // namespace

std::string expression_by_context(const Pattern_Shape& pattern,
                                  const std::vector<Anchor_Context>& contexts, bool line_starts) {
  return Writer(contexts, line_starts).whole(pattern);
}
