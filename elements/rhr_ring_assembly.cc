/*
 * Turns the split pool segments back into rings. For each cell, the segment ends lying there are
 * grouped by exact position and paired, and each pairing is stored in the divertions slot of both
 * ends. assemble_linestrings then walks from pair to pair, following each segment forward or
 * backward as the partner's indices say. It drops spikes and repeated points and closes each ring
 * of more than two points. Every cell must be collected before the walk.
 */
#include "elements/rhr_ring_assembly.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "elements/rhr_cells.h"

namespace {

void link(std::vector<Line_Divertion>& divertions, const Idx_Per_Point_Double& a,
          const Idx_Per_Point_Double& b) {
  // Each end records the other, so a walk arriving at either end leaves through its partner.
  divertions[line_divertion_idx(a)] = Line_Divertion{b.idx, b.other_idx};
  divertions[line_divertion_idx(b)] = Line_Divertion{a.idx, a.other_idx};
}

// Links the ends of one position by direction: neighbours in angle pair up,
// except that two ends leaving in the same direction are kept apart.
void link_by_direction(const std::vector<Point_Double>& pool,
                       std::vector<Idx_Per_Point_Double>::const_iterator begin,
                       std::vector<Idx_Per_Point_Double>::const_iterator end,
                       std::vector<Line_Divertion>& divertions,
                       std::vector<std::pair<double, Idx_Per_Point_Double>>& by_angle) {
  by_angle.clear();
  for (auto it = begin; it != end; ++it) {
    const Point_Double& other = pool[it->other_idx];
    // The bearing of the other end from this position, measured from due north and positive toward
    // east.
    by_angle.push_back({std::atan2(other.lon - it->pos.lon, other.lat - it->pos.lat), *it});
  }
  std::stable_sort(by_angle.begin(), by_angle.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  size_t j = 0;
  while (j + 1 < by_angle.size()) {
    // Angles 0.1, 0.5, 0.5, 2.0 link 0.1 with 2.0 and the two 0.5 ends with each other. Otherwise
    // neighbours link two by two.
    if (j + 3 < by_angle.size() && by_angle[j + 1].first == by_angle[j + 2].first) {
      link(divertions, by_angle[j].second, by_angle[j + 3].second);
      link(divertions, by_angle[j + 1].second, by_angle[j + 2].second);
      j += 4;
    } else {
      link(divertions, by_angle[j].second, by_angle[j + 1].second);
      j += 2;
    }
  }
  // An odd end left over stays unpaired; the walk ends its ring there.
}

bool near_point(const Point_Double& a, const Point_Double& b) {
  return std::fabs(a.lat - b.lat) < 1e-7 && std::fabs(a.lon - b.lon) < 1e-7;
}

void add_ring_point(std::vector<Point_Double>& ring, const Point_Double& point) {
  // A point back at the one before last turns A, B, A into A.
  if (ring.size() >= 2 && near_point(point, ring[ring.size() - 2])) {
    ring.pop_back();  // back the way it came: a spike
  } else if (!ring.empty() && near_point(point, ring.back())) {
    // the same position again
  } else {
    ring.push_back(point);
  }
}

}  // namespace

void Divertion_Collector::collect(const std::vector<Point_Double>& pool, uint32_t key,
                                  const std::vector<uint32_t>& segments,
                                  std::vector<Line_Divertion>& divertions) {
  ends.clear();
  for (uint32_t m : segments) {
    // Each end is taken only in its own cell, so all ends at one position meet in one call.
    if (cell_key(pool[m]) == key) ends.push_back({pool[m], m, m + 1});
    if (cell_key(pool[m + 1]) == key) ends.push_back({pool[m + 1], m + 1, m});
  }
  std::sort(ends.begin(), ends.end());

  auto run_begin = ends.cbegin();
  while (run_begin != ends.cend()) {
    auto run_end = run_begin + 1;
    while (run_end != ends.cend() && run_end->pos.lat == run_begin->pos.lat &&
           run_end->pos.lon == run_begin->pos.lon)
      ++run_end;
    if (run_end - run_begin == 2)
      link(divertions, run_begin[0], run_begin[1]);
    else if (run_end - run_begin > 2)
      link_by_direction(pool, run_begin, run_end, divertions, by_angle);
    run_begin = run_end;
  }
}

void collect_divertions(const std::vector<Point_Double>& pool, uint32_t key,
                        const std::vector<uint32_t>& segments,
                        std::vector<Line_Divertion>& divertions) {
  Divertion_Collector().collect(pool, key, segments, divertions);
}

void assemble_linestrings(const std::vector<Point_Double>& pool,
                          std::vector<Line_Divertion>& divertions,
                          std::vector<std::vector<Point_Double>>& rings) {
  const uint32_t pool_size = static_cast<uint32_t>(pool.size());
  if (pool_size < 2) return;
  uint32_t used = 0;
  // used starts at the count of end slots without a partner and grows by one with each walk step.
  // The search ends when it reaches the pool size.
  for (uint32_t k = 0; k < pool_size; ++k)
    if (!divertions[2 * k + 1].linked()) ++used;

  // a indexes segments and wraps: with five points it runs 0, 1, 2, 3, 0.
  auto next = [pool_size](uint32_t a) { return a + 1 >= pool_size - 1 ? 0 : a + 1; };
  uint32_t a = 0;
  // Unpaired ends can leave segments that no walk reaches: one full pass over
  // the pool without walking anything ends the search.
  uint32_t idle_steps = 0;
  while (used < pool_size) {
    while (!divertions[2 * a].linked()) {
      a = next(a);
      if (++idle_steps > pool_size) return;
    }

    std::vector<Point_Double> ring;
    if (divertions[2 * a + 1].linked()) {
      int d = 1;
      uint32_t e = 2 * a + 1;
      while (true) {
        add_ring_point(ring, pool[a]);
        // Walking forward, slot 2a + 1 holds the partner of segment a's far end. Walking backward,
        // slot 2a - 2 holds the partner of segment a - 1's start.
        Line_Divertion partner = d == 1 ? divertions[2 * a + 1] : divertions[2 * a - 2];
        divertions[e] = Line_Divertion();
        ++used;
        idle_steps = 0;
        // An unpaired end: the ring ends here.
        if (!partner.linked() || partner.idx >= pool_size) break;
        a = partner.idx;
        // A partner {7, 8} starts segment 7, which is walked forward; {7, 6} ends segment 6, which
        // is walked backward from pool[7].
        d = partner.other_idx > partner.idx ? 1 : -1;
        e = 2 * a + d;
        // A slot already cleared by this walk or an earlier one ends the ring.
        if (!divertions[e].linked()) break;
      }
    }
    a = next(a);
    if (++idle_steps > pool_size) return;
    // Spike removal can shrink a ring to two points or fewer. Such rings are dropped, and the rest
    // are closed by repeating the first point.
    if (ring.size() > 2) {
      Point_Double first = ring.front();
      ring.push_back(first);
      rings.push_back(std::move(ring));
    }
  }
}
