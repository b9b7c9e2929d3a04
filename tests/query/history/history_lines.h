#ifndef TESSEL_TESTS_QUERY_HISTORY_HISTORY_LINES_H
#define TESSEL_TESTS_QUERY_HISTORY_HISTORY_LINES_H

// Small OSM history files written one version a line, for histories where
// only ids, dates, positions, members and a few tags matter: every version is by the
// same user, in the changeset of its version number, at midnight.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace history_test {

inline std::string version_head(const char* kind, uint64_t id, unsigned version,
                                const std::string& day, bool visible = true) {
  return std::string("  <") + kind + " id=\"" + std::to_string(id) + "\" version=\"" +
         std::to_string(version) + "\" timestamp=\"" + day +
         "T00:00:00Z\" uid=\"1\" user=\"a\" changeset=\"" + std::to_string(version) +
         "\" visible=\"" + (visible ? "true" : "false") + "\"";
}

// `lat` and `lon` as they stand in the file.
inline std::string node(uint64_t id, unsigned version, const std::string& day,
                        const std::string& lat, const std::string& lon) {
  return version_head("node", id, version, day) + " lat=\"" + lat + "\" lon=\"" + lon + "\"/>\n";
}

inline std::string way(uint64_t id, unsigned version, const std::string& day,
                       const std::vector<uint64_t>& nds,
                       const std::vector<std::pair<std::string, std::string>>& tags = {}) {
  std::string result = version_head("way", id, version, day) + ">";
  for (uint64_t ref : nds) result += "<nd ref=\"" + std::to_string(ref) + "\"/>";
  for (const auto& [key, value] : tags) result += "<tag k=\"" + key + "\" v=\"" + value + "\"/>";
  return result + "</way>\n";
}

// Members as "n5", "w10", "r20", all without role.
inline std::string relation(uint64_t id, unsigned version, const std::string& day,
                            const std::vector<std::string>& members) {
  std::string result = version_head("relation", id, version, day) + ">";
  for (const std::string& member : members) {
    const char* type = member[0] == 'n' ? "node" : member[0] == 'w' ? "way" : "relation";
    result += std::string("<member type=\"") + type + "\" ref=\"" + member.substr(1) +
              "\" role=\"\"/>";
  }
  return result + "</relation>\n";
}

inline std::string deleted(const char* kind, uint64_t id, unsigned version,
                           const std::string& day) {
  return version_head(kind, id, version, day, false) + "/>\n";
}

inline std::string osm_history(const std::vector<std::string>& versions) {
  std::string result =
      "<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\" generator=\"test\">\n";
  for (const std::string& line : versions) result += line;
  return result + "</osm>\n";
}

}  // namespace history_test

#endif
