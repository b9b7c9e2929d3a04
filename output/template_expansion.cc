/*
 * Fills text templates with element data. A block opens with "{{" or "{{{", closes with the
 * matching "}}" or "}}}", and may nest; find_block_end pairs them. scan_blocks walks the top-level
 * blocks and lets each process function replace the placeholders it knows, copying the rest. The
 * element template hands coords, bbox, tags and members sections to per-item expanders, and repeat
 * gives the first item the "{{first:" text. antiprocess_coords yields the "{{none:" text when no
 * box applies.
 */
#include "output/template_expansion.h"

#include "query/escaping.h"
#include "query/naming.h"
#include "query/number_to_text.h"

namespace {

const std::string::size_type npos = std::string::npos;

bool at(const std::string& text, std::string::size_type pos, const char* what) {
  // compare clips at the text's end, so a pattern running past the end does not match.
  return text.compare(pos, std::char_traits<char>::length(what), what) == 0;
}

// The inner text of the section "prefix ... }}" between `start` and `end`.
std::string inner(const std::string& text, std::string::size_type start,
                  std::string::size_type end, const char* prefix) {
  const std::string::size_type from = start + std::char_traits<char>::length(prefix);
  // end lies just past the closing braces, so two are dropped: "{{coords:X}}" has start 0 and end
  // 12, giving "X".
  return end >= from + 2 ? text.substr(from, end - 2 - from) : "";
}

// Copies `text`, handing each closed top-level block to `replace`, which
// appends its replacement and answers true, or answers false to have the
// block copied. An unclosed block and everything after it is copied.
template <typename Replace>
std::string scan_blocks(const std::string& text, Replace replace) {
  std::string out;
  std::string::size_type pos = 0;
  while (true) {
    const std::string::size_type start = text.find("{{", pos);
    if (start == npos) {
      out.append(text, pos, npos);
      return out;
    }
    out.append(text, pos, start - pos);
    // A block the callback does not replace is copied whole, nested blocks included, and scanning
    // resumes after it.
    const std::string::size_type end = find_block_end(text, start);
    if (end == npos) {
      out.append(text, start, npos);
      return out;
    }
    if (!replace(start, end, out))
      out.append(text, start, end - start);
    pos = end;
  }
}

// Coordinates are printed with seven decimal places.
std::string coordinate(double value) { return fixed_to_string(value, 7); }

// One expansion per item; the first item uses the "{{first:" text when the
// section has one.
template <typename Items, typename Expand>
std::string repeat(const std::string& text, const Items& items, Expand expand) {
  // The first-item text is found once, in the whole section, and used only if non-empty.
  const std::string first = extract_first(text);
  std::string out;
  bool is_first = true;
  for (const auto& item : items) {
    out += expand(is_first && !first.empty() ? first : text, item);
    is_first = false;
  }
  return out;
}

}  // namespace

// Returns the position just past the block starting at pos, pos itself if no block starts there,
// and npos if it never closes. A triple block closes only at "}}}". A "{{" inside any block opens
// a nested one, because that check comes before the close. In "{{a{{b}}}}" the inner block closes
// at 8 and the outer at 10.
std::string::size_type find_block_end(const std::string& text, std::string::size_type pos) {
  if (pos == npos)
    return npos;
  if (!at(text, pos, "{{"))
    return pos;
  // Whether each open block is a triple one, innermost last.
  std::vector<bool> open;
  auto open_block = [&]() {
    const bool triple = at(text, pos, "{{{");
    open.push_back(triple);
    pos += triple ? 3 : 2;
  };
  open_block();
  while (pos < text.size()) {
    if (at(text, pos, "{{")) {
      open_block();
    } else if (open.back() ? at(text, pos, "}}}") : at(text, pos, "}}")) {
      pos += open.back() ? 3 : 2;
      open.pop_back();
      if (open.empty())
        return pos;
    } else {
      ++pos;
    }
  }
  return npos;
}

std::string process_template(const std::string& head, uint32_t count) {
  std::string out;
  std::string::size_type pos = 0;
  while (true) {
    const std::string::size_type start = head.find("{{{", pos);
    if (start == npos) {
      out.append(head, pos, npos);
      return out;
    }
    out.append(head, pos, start - pos);
    if (at(head, start, "{{{count}}}")) {
      out += std::to_string(count);
      // Eleven is the length of "{{{count}}}"; any other "{{{" is copied, and the scan resumes
      // after it.
      pos = start + 11;
    } else {
      out += "{{{";
      pos = start + 3;
    }
  }
}

std::string process_template(const std::string& text, const Template_Element& e) {
  return scan_blocks(text, [&](std::string::size_type start, std::string::size_type end,
                               std::string& out) {
    if (at(text, start, "{{{id}}}")) {
      out += std::to_string(e.id);
    } else if (at(text, start, "{{{type}}}")) {
      out += e.type;
    } else if (at(text, start, "{{coords:")) {
      // Coordinates are written only when south is below 100; otherwise the section is dropped.
      if (e.south < 100)
        out += process_coords(inner(text, start, end, "{{coords:"), e.id, e.south, e.west);
    } else if (at(text, start, "{{bbox:")) {
      const std::string section = inner(text, start, end, "{{bbox:");
      // A box needs both south and north below 100. When south equals 200, the section's "{{none:"
      // text is used instead, and any other value drops the section.
      if (e.south < 100 && e.north < 100)
        out += process_coords(section, e.id, e.south, e.west, e.north, e.east, e.zoom);
      else if (e.south == 200)
        out += antiprocess_coords(section);
    } else if (at(text, start, "{{tags:")) {
      // Without tags the section yields nothing; keys and values are XML-escaped before
      // substitution.
      if (e.tags)
        out += repeat(inner(text, start, end, "{{tags:"), *e.tags,
                      [&](const std::string& item, const auto& tag) {
                        return process_tags(item, e.id, xml_escaper(tag.first),
                                            xml_escaper(tag.second));
                      });
    } else if (at(text, start, "{{members:")) {
      const std::string section = inner(text, start, end, "{{members:");
      // Node references take precedence when present and non-empty; otherwise relation members are
      // used.
      if (e.node_refs && !e.node_refs->empty())
        out += repeat(section, *e.node_refs, [](const std::string& item, const Uint64& ref) {
          return process_members(item, ref.value);
        });
      else if (e.members)
        out += repeat(section, *e.members,
                      [&](const std::string& item, const Relation_Entry& member) {
                        return process_members(item, e.id, member, e.roles);
                      });
    } else {
      return false;
    }
    return true;
  });
}

std::string process_coords(const std::string& text, uint64_t id, double lat, double lon) {
  return scan_blocks(text, [&](std::string::size_type start, std::string::size_type,
                               std::string& out) {
    if (at(text, start, "{{{id}}}"))
      out += std::to_string(id);
    else if (at(text, start, "{{{lat}}}"))
      out += coordinate(lat);
    else if (at(text, start, "{{{lon}}}"))
      out += coordinate(lon);
    else
      return false;
    return true;
  });
}

std::string process_coords(const std::string& text, uint64_t id, double south, double west,
                           double north, double east, uint32_t zoom) {
  return scan_blocks(text, [&](std::string::size_type start, std::string::size_type,
                               std::string& out) {
    if (at(text, start, "{{{id}}}"))
      out += std::to_string(id);
    else if (at(text, start, "{{{south}}}"))
      out += coordinate(south);
    else if (at(text, start, "{{{west}}}"))
      out += coordinate(west);
    else if (at(text, start, "{{{north}}}"))
      out += coordinate(north);
    else if (at(text, start, "{{{east}}}"))
      out += coordinate(east);
    else if (at(text, start, "{{{lat}}}"))
      out += coordinate((south + north) / 2);
    else if (at(text, start, "{{{lon}}}"))
      out += coordinate((west + east) / 2);
    else if (at(text, start, "{{{zoom}}}"))
      out += std::to_string(zoom);
    else if (!at(text, start, "{{none:"))
      return false;
    return true;
  });
}

std::string antiprocess_coords(const std::string& text) {
  // Only top-level blocks are searched, and an unclosed block ends the search, leaving the text
  // unchanged.
  std::string::size_type pos = 0;
  while ((pos = text.find("{{", pos)) != npos) {
    const std::string::size_type end = find_block_end(text, pos);
    if (end == npos)
      break;
    if (at(text, pos, "{{none:"))
      return inner(text, pos, end, "{{none:");
    pos = end;
  }
  return text;
}

std::string process_tags(const std::string& text, uint64_t id, const std::string& key,
                         const std::string& value) {
  return scan_blocks(text, [&](std::string::size_type start, std::string::size_type,
                               std::string& out) {
    if (at(text, start, "{{{id}}}"))
      out += std::to_string(id);
    else if (at(text, start, "{{{key}}}"))
      out += key;
    else if (at(text, start, "{{{value}}}"))
      out += value;
    else if (!at(text, start, "{{first:"))
      return false;
    return true;
  });
}

std::string process_members(const std::string& text, uint64_t ref) {
  return scan_blocks(text, [&](std::string::size_type start, std::string::size_type,
                               std::string& out) {
    if (at(text, start, "{{{ref}}}"))
      out += std::to_string(ref);
    else if (!at(text, start, "{{first:"))
      return false;
    return true;
  });
}

std::string process_members(const std::string& text, uint64_t id, const Relation_Entry& member,
                            const std::map<uint32_t, std::string>* roles) {
  return scan_blocks(text, [&](std::string::size_type start, std::string::size_type,
                               std::string& out) {
    if (at(text, start, "{{{id}}}")) {
      out += std::to_string(id);
    } else if (at(text, start, "{{{ref}}}")) {
      out += std::to_string(member.ref.value);
    } else if (at(text, start, "{{{type}}}")) {
      out += member_type_name(member.type);
    } else if (at(text, start, "{{{role}}}")) {
      auto role = roles ? roles->find(member.role) : std::map<uint32_t, std::string>::const_iterator();
      out += roles && role != roles->end() ? xml_escaper(role->second) : "???";
    } else if (!at(text, start, "{{first:")) {
      return false;
    }
    return true;
  });
}

std::string extract_first(const std::string& text) {
  std::string::size_type pos = 0;
  // Only top-level blocks are searched; an unclosed block before a "{{first:" block gives the
  // empty text.
  while ((pos = text.find("{{", pos)) != npos) {
    const std::string::size_type end = find_block_end(text, pos);
    if (end == npos)
      return "";
    if (at(text, pos, "{{first:"))
      return inner(text, pos, end, "{{first:");
    pos = end;
  }
  return "";
}
