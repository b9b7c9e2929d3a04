// A history file with modified, deleted and restored elements builds a
// database whose history files hold every version, checked by flat scans
// against the versions read from the file.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "storage/element_deltas.h"
#include "storage/element_records.h"
#include "storage/metadata_records.h"
#include "storage/random_file.h"
#include "storage/tag_records.h"
#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_writer.h"
#include "testing/db_builder/osm_file_reader.h"
#include "testing/db_builder/osm_file_writer.h"
#include "testing/db_builder/synthetic_data.h"
#include "tests/storage/temp_dir.h"
#include "tests/testing/db_builder/flat_scan.h"

namespace {

using namespace tessel::db_builder;
using Version_Key = std::pair<uint64_t, uint32_t>;    // id, version
using Expiry_Key = std::pair<uint64_t, uint64_t>;     // id, expiry

// Builds one database for the whole suite: 600 synthetic nodes with history from seed 5 are
// written to an .osh file and read back, and the tests compare the database against what the
// reader parsed rather than the generator's own data.
class History : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new Temp_Dir();
    Synthetic_Settings settings;
    settings.nodes = 600;
    settings.seed = 5;
    settings.history = true;
    const std::string file = dir->file("town.osh");
    write_osm_file(make_synthetic_data(settings), file);
    // input is kept on the heap for every test and freed in TearDownTestSuite, after the tests
    // that compare against it.
    input = new Osm_Data(read_osm_file(file));
    Database_Content content = compute_database_content(*input);
    db_dir = dir->file("db/");
    write_database(content, db_dir);
  }
  static void TearDownTestSuite() {
    delete input;
    delete dir;
  }

  static Temp_Dir* dir;
  static Osm_Data* input;
  static std::string db_dir;
};

Temp_Dir* History::dir = nullptr;
Osm_Data* History::input = nullptr;
std::string History::db_dir;

// Collects the (id, version) pairs of all versions; the set lets it be compared directly with what
// stored_versions reads back.
template <typename Version>
std::set<Version_Key> all_versions(const std::vector<Version>& versions) {
  std::set<Version_Key> result;
  for (const Version& version : versions) result.emplace(version.id, version.version);
  return result;
}

// (id, expiry) of every version that a newer one replaced or deleted.
template <typename Version>
std::map<Expiry_Key, const Version*> replaced_versions(const std::vector<Version>& versions) {
  // Relies on versions sorted by id and then version, so that an entry followed by one with the
  // same id was replaced by it, and the successor's timestamp is its expiry. Invisible versions
  // are skipped. For example, node 7 v1 at t=100 followed by v2 at t=200 gives key (7, 200) mapped
  // to v1. If v2 is a deletion and is the last version of node 7, v2 itself adds nothing.
  std::map<Expiry_Key, const Version*> result;
  for (size_t i = 0; i + 1 < versions.size(); ++i)
    if (versions[i].visible && versions[i + 1].id == versions[i].id)
      result[{versions[i].id, versions[i + 1].timestamp}] = &versions[i];
  return result;
}

// (id, date) of every new version of a member node while a relation
// version stands, with that relation version.
std::map<Expiry_Key, const Relation_Version*> member_node_changes(
    const std::vector<Relation_Version>& relations, const std::vector<Node_Version>& nodes) {
  // A relation version stands from its own timestamp until its successor's timestamp, or until
  // Timestamp::NOW for the newest one. Only node versions strictly inside that span count. For
  // example, a relation standing from 100 to 300 with member node 4 changed at 200 gives key
  // (relation id, 200). Changes of several members at one timestamp collapse into one key.
  std::map<Expiry_Key, const Relation_Version*> result;
  for (size_t i = 0; i < relations.size(); ++i) {
    const bool newest = i + 1 == relations.size() || relations[i + 1].id != relations[i].id;
    const uint64_t until = newest ? Timestamp::NOW : relations[i + 1].timestamp;
    for (const Member& member : relations[i].members)
      for (const Node_Version& node : nodes)
        if (member.type == Relation_Entry::NODE && node.id == member.ref &&
            node.timestamp > relations[i].timestamp && node.timestamp < until)
          result[{relations[i].id, node.timestamp}] = &relations[i];
  }
  return result;
}

template <typename Id>
std::set<Version_Key> stored_versions(const std::string& db_dir, const File_Properties* current,
                                      const File_Properties* attic) {
  // Scans the current and the attic metadata files into one set; a version found in both files, or
  // twice in one, fails the emplace check.
  std::set<Version_Key> result;
  for (const File_Properties* kind : {current, attic})
    flat_scan<Uint31_Index, OSM_Element_Metadata_Skeleton<Id>>(
        db_dir, kind, [&result](const Uint31_Index&, const OSM_Element_Metadata_Skeleton<Id>& meta) {
          EXPECT_TRUE(result.emplace(meta.ref.value, meta.version).second)
              << "version stored twice: " << meta.ref.value << " v" << meta.version;
        });
  return result;
}

// Checks that the input really has deletions, restorations and replaced ways and relations, so
// that the tests below cannot pass on empty expectations.
TEST_F(History, TheInputHasEveryKindOfChange) {
  std::set<uint64_t> deleted, restored;
  for (size_t i = 1; i < input->nodes.size(); ++i) {
    const Node_Version& previous = input->nodes[i - 1];
    const Node_Version& node = input->nodes[i];
    if (node.id != previous.id) continue;
    if (!node.visible) deleted.insert(node.id);
    if (node.visible && !previous.visible) restored.insert(node.id);
  }
  EXPECT_FALSE(deleted.empty());
  EXPECT_FALSE(restored.empty());
  EXPECT_FALSE(replaced_versions(input->ways).empty());
  EXPECT_FALSE(replaced_versions(input->relations).empty());
}

TEST_F(History, MetadataFilesHoldEveryVersion) {
  const Meta_Settings& meta = meta_settings();
  const Attic_Settings& attic = attic_settings();
  // Node metadata is keyed by Uint64 ids, while way and relation metadata use Uint32_Index.
  EXPECT_EQ(stored_versions<Uint64>(db_dir, meta.NODES_META, attic.NODES_META), all_versions(input->nodes));
  EXPECT_EQ(stored_versions<Uint32_Index>(db_dir, meta.WAYS_META, attic.WAYS_META),
            all_versions(input->ways));
  EXPECT_EQ(stored_versions<Uint32_Index>(db_dir, meta.RELATIONS_META, attic.RELATIONS_META),
            all_versions(input->relations));
}

TEST_F(History, AtticNodesHoldEveryReplacedPosition) {
  // Each attic node must be some replaced version, looked up by its id and its timestamp as
  // expiry; the position is rebuilt from the stored index as upper word and lower_word.
  const auto expected = replaced_versions(input->nodes);
  std::set<Expiry_Key> seen;
  flat_scan<Uint31_Index, Attic<Node_Skeleton>>(
      db_dir, attic_settings().NODES, [&](const Uint31_Index& index, const Attic<Node_Skeleton>& node) {
        const auto found = expected.find({node.id.value, node.timestamp});
        // ASSERT inside the lambda returns only from that call, so the scan goes on with the next
        // record.
        ASSERT_NE(found, expected.end()) << "unexpected attic node " << node.id.value;
        const Quad_Coord coord(index.value, node.lower_word);
        EXPECT_EQ(decode_ilat(coord), found->second->ilat);
        EXPECT_EQ(decode_ulon(coord), found->second->ulon);
        seen.insert(found->first);
      });
  // Equal sizes mean every replaced version was found, not only that every stored one was
  // expected.
  EXPECT_EQ(seen.size(), expected.size());
}

TEST_F(History, AtticWaysAndRelationsHoldEveryReplacedVersion) {
  const auto ways = replaced_versions(input->ways);
  std::set<Expiry_Key> seen_ways;
  flat_scan<Uint31_Index, Attic<Way_Delta>>(
      db_dir, attic_settings().WAYS, [&](const Uint31_Index&, const Attic<Way_Delta>& delta) {
        const auto found = ways.find({delta.id.value, delta.timestamp});
        ASSERT_NE(found, ways.end()) << "unexpected attic way " << delta.id.value;
        // Only full deltas are expected here; nds_added then holds the whole node list in order,
        // so it can be compared with the version's nds.
        ASSERT_TRUE(delta.full);
        std::vector<uint64_t> nds;
        for (const auto& nd : delta.nds_added) nds.push_back(nd.second.value);
        EXPECT_EQ(nds, found->second->nds);
        seen_ways.insert(found->first);
      });
  EXPECT_EQ(seen_ways.size(), ways.size());

  // A stop of a bus route moves while the route keeps its version: the
  // route's record then changes too, and its replaced record expires at
  // the move.
  const auto relations = replaced_versions(input->relations);
  // Attic relation records either expire at a newer version of the relation or at a member node's
  // change found by member_node_changes.
  const auto moves = member_node_changes(input->relations, input->nodes);
  std::set<Expiry_Key> seen_relations;
  size_t replaced_at_moves = 0;
  flat_scan<Uint31_Index, Attic<Relation_Delta>>(
      db_dir, attic_settings().RELATIONS, [&](const Uint31_Index&, const Attic<Relation_Delta>& delta) {
        auto found = relations.find({delta.id.value, delta.timestamp});
        if (found == relations.end()) {
          // A record that is not a replaced version must have been closed by exactly one member
          // move, and it is compared with the relation version standing at that move.
          ASSERT_EQ(moves.count({delta.id.value, delta.timestamp}), 1u)
              << "unexpected attic relation " << delta.id.value;
          found = moves.find({delta.id.value, delta.timestamp});
          ++replaced_at_moves;
        } else {
          seen_relations.insert(found->first);
        }
        // Member refs are compared position by position, which needs members_added to be in the
        // version's member order.
        ASSERT_EQ(delta.members_added.size(), found->second->members.size());
        for (size_t i = 0; i < delta.members_added.size(); ++i)
          EXPECT_EQ(delta.members_added[i].second.ref.value, found->second->members[i].ref);
      });
  EXPECT_EQ(seen_relations.size(), relations.size());
  // At least one record must come from a member move; otherwise the route case of the synthetic
  // data went untested.
  EXPECT_GT(replaced_at_moves, 0u);
}

template <typename Version>
std::multiset<std::pair<uint64_t, uint64_t>> changes_of(const std::vector<Version>& versions) {
  // This is a multiset, so repeated (timestamp, id) pairs must appear as often in the log as in
  // the input.
  std::multiset<std::pair<uint64_t, uint64_t>> result;  // timestamp, id
  for (const Version& version : versions) result.emplace(version.timestamp, version.id);
  return result;
}

template <typename Id>
std::multiset<std::pair<uint64_t, uint64_t>> stored_changes(const std::string& db_dir,
                                                            const File_Properties* kind) {
  std::multiset<std::pair<uint64_t, uint64_t>> result;
  // Change logs are keyed by timestamp, with the element id in each entry.
  flat_scan<Timestamp, Change_Entry<Id>>(db_dir, kind,
                                         [&result](const Timestamp& time, const Change_Entry<Id>& entry) {
                                           result.emplace(time.timestamp, entry.elem_id.value);
                                         });
  return result;
}

TEST_F(History, ChangeLogsListEveryVersion) {
  const Attic_Settings& attic = attic_settings();
  // Node and way logs must list exactly one change per version, and nothing more.
  EXPECT_EQ(stored_changes<Uint64>(db_dir, attic.NODE_CHANGELOG), changes_of(input->nodes));
  EXPECT_EQ(stored_changes<Uint32_Index>(db_dir, attic.WAY_CHANGELOG), changes_of(input->ways));
  // Beside its versions, a route lists the changes of its record when a
  // stop moves.
  auto relation_changes = stored_changes<Uint32_Index>(db_dir, attic.RELATION_CHANGELOG);
  // Each relation version consumes one matching log entry; whatever remains must be a member move
  // of that relation.
  for (const auto& change : changes_of(input->relations)) {
    auto found = relation_changes.find(change);
    ASSERT_NE(found, relation_changes.end()) << "relation " << change.second;
    relation_changes.erase(found);
  }
  const auto moves = member_node_changes(input->relations, input->nodes);
  for (const auto& change : relation_changes)
    EXPECT_EQ(moves.count({change.second, change.first}), 1u) << "relation " << change.second;
}

TEST_F(History, RestoredNodesAreMarkedUndeletedAtTheirReturn) {
  // The restored nodes of the made-up town come back where they started.
  std::set<Expiry_Key> expected;
  // A restoration is a visible version whose previous version of the same id is invisible; it is
  // keyed by the time of the return.
  for (size_t i = 1; i < input->nodes.size(); ++i)
    if (input->nodes[i].id == input->nodes[i - 1].id && input->nodes[i].visible &&
        !input->nodes[i - 1].visible)
      expected.emplace(input->nodes[i].id, input->nodes[i].timestamp);
  std::set<Expiry_Key> stored;
  flat_scan<Uint31_Index, Attic<Uint64>>(db_dir, attic_settings().NODES_UNDELETED,
                                         [&stored](const Uint31_Index&, const Attic<Uint64>& entry) {
                                           stored.emplace(entry.value, entry.timestamp);
                                         });
  EXPECT_EQ(stored, expected);
}

TEST_F(History, AtticMapsLeadToEveryAtticIndex) {
  Nonsynced_Transaction transaction(false, false, db_dir, "");
  // Maps node ids to the index of their attic records.
  Random_File<Uint64, Uint32_Index> map(transaction.random_index(attic_settings().NODES));
  std::map<uint64_t, std::set<uint32_t>> listed;
  flat_scan<Uint64, Uint32_Index>(db_dir, attic_settings().NODE_IDX_LIST,
                                  [&listed](const Uint64& id, const Uint32_Index& index) {
                                    listed[id.value].insert(index.value);
                                  });
  size_t checked = 0;
  flat_scan<Uint31_Index, Attic<Node_Skeleton>>(
      db_dir, attic_settings().NODES, [&](const Uint31_Index& index, const Attic<Node_Skeleton>& node) {
        const uint32_t value = map.get(node.id).value;
        // When the map holds 0xFF, the index is instead looked up among those that NODE_IDX_LIST
        // gives for the node's id.
        if (value == 0xFF)
          EXPECT_EQ(listed[node.id.value].count(index.value), 1u) << "node " << node.id.value;
        else
          EXPECT_EQ(value, index.value) << "node " << node.id.value;
        ++checked;
      });
  EXPECT_GT(checked, 0u);
}

// Each tag of each replaced node version must be stored exactly once in the attic global tag file
// under that version's id and expiry.
TEST_F(History, AtticGlobalTagsHoldTheTagsOfReplacedVersions) {
  std::set<std::tuple<std::string, std::string, uint64_t, uint64_t>> stored;
  flat_scan<Tag_Index_Global, Attic<Tag_Object_Global<Uint64>>>(
      db_dir, attic_settings().NODE_TAGS_GLOBAL,
      [&stored](const Tag_Index_Global& tag, const Attic<Tag_Object_Global<Uint64>>& object) {
        stored.emplace(tag.key, tag.value, object.id.value, object.timestamp);
      });
  size_t tags = 0;
  for (const auto& entry : replaced_versions(input->nodes)) {
    for (const auto& tag : entry.second->tags) {
      EXPECT_EQ(stored.count({tag.first, tag.second, entry.first.first, entry.first.second}), 1u)
          << "node " << entry.first.first << " " << tag.first << "=" << tag.second;
      ++tags;
    }
  }
  // Guards against the check passing because no replaced version carried tags.
  EXPECT_GT(tags, 0u);
}

// The tags a reader finds for a node version through the local tag files of
// its coarse index: per key, the first entry at or after the version's
// expiry, current entries counting as valid until now; void values mean
// the key was absent.
TEST_F(History, LocalTagFilesGiveEveryReplacedNodeVersionItsTags) {
  using Entry = std::tuple<uint64_t, std::string, std::string>;  // valid until, key, value
  // Tag entries are grouped by (coarse index, node id); current entries get Timestamp::NOW as
  // their end, so they lose to any attic entry that ends at or after the expiry.
  std::map<std::pair<uint32_t, uint64_t>, std::vector<Entry>> entries;  // (coarse, id)
  flat_scan<Tag_Index_Local, Uint64>(db_dir, osm_base_settings().NODE_TAGS_LOCAL,
                                     [&](const Tag_Index_Local& tag, const Uint64& id) {
                                       entries[{tag.index, id.value}].emplace_back(
                                           Timestamp::NOW, tag.key, tag.value);
                                     });
  flat_scan<Tag_Index_Local, Attic<Uint64>>(
      db_dir, attic_settings().NODE_TAGS_LOCAL, [&](const Tag_Index_Local& tag, const Attic<Uint64>& id) {
        entries[{tag.index, id.value}].emplace_back(id.timestamp, tag.key, tag.value);
      });
  size_t checked = 0;
  for (const auto& replaced : replaced_versions(input->nodes)) {
    const Node_Version& version = *replaced.second;
    const uint64_t expiry = replaced.first.second;
    // The coarse index comes from the upper word of the version's encoded position, as a reader
    // would compute it.
    const uint32_t coarse = coarse_index(encode_coord(version.ilat, version.ulon).upper_word);
    std::map<std::string, std::pair<uint64_t, std::string>> first_after;
    for (const Entry& entry : entries[{coarse, version.id}]) {
      // Per key, keep the entry with the earliest end not before the expiry. For example, with
      // expiry 300 and "name" entries ending at 200, 500 and NOW, the entry ending at 500 decides.
      if (std::get<0>(entry) < expiry) continue;
      auto found = first_after.find(std::get<1>(entry));
      if (found == first_after.end() || std::get<0>(entry) < found->second.first)
        first_after[std::get<1>(entry)] = {std::get<0>(entry), std::get<2>(entry)};
    }
    Tag_List found_tags;
    for (const auto& key : first_after)
      if (key.second.second != void_tag_value()) found_tags.emplace_back(key.first, key.second.second);
    EXPECT_EQ(found_tags, version.tags) << "node " << version.id << " v" << version.version;
    ++checked;
  }
  EXPECT_GT(checked, 0u);
}

// The tags a reader finds for a node at a date through the global tag
// files: per key, the live entry that ends first decides.
TEST_F(History, GlobalTagFilesGiveTheTagsValidAtEachDate) {
  using Entry = std::tuple<uint64_t, std::string, std::string>;  // valid until, key, value
  // Global tag entries are grouped by node id alone; current ones again end at Timestamp::NOW.
  std::map<uint64_t, std::vector<Entry>> entries;
  flat_scan<Tag_Index_Global, Tag_Object_Global<Uint64>>(
      db_dir, osm_base_settings().NODE_TAGS_GLOBAL,
      [&](const Tag_Index_Global& tag, const Tag_Object_Global<Uint64>& object) {
        entries[object.id.value].emplace_back(Timestamp::NOW, tag.key, tag.value);
      });
  flat_scan<Tag_Index_Global, Attic<Tag_Object_Global<Uint64>>>(
      db_dir, attic_settings().NODE_TAGS_GLOBAL,
      [&](const Tag_Index_Global& tag, const Attic<Tag_Object_Global<Uint64>>& object) {
        entries[object.id.value].emplace_back(object.timestamp, tag.key, tag.value);
      });
  size_t checked = 0;
  for (size_t i = 0; i < input->nodes.size(); ++i) {
    const Node_Version& version = input->nodes[i];
    // Only nodes with more than one version are checked.
    const bool has_history = (i > 0 && input->nodes[i - 1].id == version.id) ||
                             (i + 1 < input->nodes.size() && input->nodes[i + 1].id == version.id);
    if (!has_history) continue;
    std::map<std::string, std::pair<uint64_t, std::string>> deciding;
    for (const Entry& entry : entries[version.id]) {
      // An entry ending at or before the version's own timestamp belongs to an earlier version, so
      // only entries ending strictly later are considered.
      if (std::get<0>(entry) <= version.timestamp) continue;
      auto found = deciding.find(std::get<1>(entry));
      if (found == deciding.end() || std::get<0>(entry) < found->second.first)
        deciding[std::get<1>(entry)] = {std::get<0>(entry), std::get<2>(entry)};
    }
    Tag_List found_tags;
    for (const auto& key : deciding)
      if (key.second.second != void_tag_value()) found_tags.emplace_back(key.first, key.second.second);
    // A deleted node has no tags while it is gone.
    EXPECT_EQ(found_tags, version.visible ? version.tags : Tag_List())
        << "node " << version.id << " v" << version.version;
    ++checked;
  }
  EXPECT_GT(checked, 0u);
}

TEST_F(History, DeletedElementsAreNotCurrent) {
  std::set<uint64_t> gone;
  for (size_t i = 0; i < input->ways.size(); ++i) {
    // A way whose newest version is invisible is deleted and must be absent from the current ways
    // file.
    const bool newest = i + 1 == input->ways.size() || input->ways[i + 1].id != input->ways[i].id;
    if (newest && !input->ways[i].visible) gone.insert(input->ways[i].id);
  }
  ASSERT_FALSE(gone.empty());
  flat_scan<Uint31_Index, Way_Skeleton>(db_dir, osm_base_settings().WAYS,
                                        [&gone](const Uint31_Index&, const Way_Skeleton& way) {
                                          EXPECT_EQ(gone.count(way.id.value), 0u);
                                        });
}

}  // namespace
