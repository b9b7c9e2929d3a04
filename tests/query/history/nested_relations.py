"""Writes a history file of relations nested three deep over ways whose node
lists change and whose nodes move into other tiles; relations are deleted
while others still name them and restored with other members; several
edits share one second.

Usage: nested_relations.py <output.osh>
"""
import datetime
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "elements"))

from history_writer import History, at  # noqa: E402

START = datetime.datetime(2021, 5, 1, 12, 0, 0, tzinfo=datetime.timezone.utc)

h = History(START, user="nester")
# Nodes, then ways over them, then relations: 100 holds 101 holds 102
# holds ways; 104 and 101 share 102; 106 holds 105 and 103.
h.node(1, 0, at(0, 0, .2, .2))
h.node(2, 0, at(0, 0, .5, .6))
h.node(3, 0, at(0, 1, .3, .3))
h.node(5, 0, at(2, 0, .4, .4))
h.node(6, 0, at(2, 0, .7, .7))
h.node(7, 0, at(4, 2, .5, .5))
h.node(8, 0, at(4, 3, .5, .5))
h.node(9, 0, at(6, 0, .3, .3))
h.node(10, 0, at(6, 0, .6, .6))
h.node(11, 0, at(3, 6, .3, .3))
h.node(12, 0, at(3, 6, .6, .6))
h.node(20, 0, at(1, 4, .5, .5))
h.node(21, 0, at(7, 7, .5, .5))
h.add("w", 10, 1, nodes=[1, 2, 3], tags={"highway": "path"})
h.add("w", 11, 1, nodes=[5, 6], tags={"highway": "track"})
h.add("w", 12, 1, nodes=[7, 8], tags={"power": "line"})
h.add("w", 13, 1, nodes=[9, 10], tags={"barrier": "fence"})
h.add("w", 14, 1, nodes=[11, 12], tags={"waterway": "ditch"})
h.add("r", 100, 2, members=[("r", 101, "sub"), ("w", 14, "outer")],
      tags={"type": "route", "name": "top"})
h.add("r", 101, 2, members=[("r", 102, ""), ("n", 20, "stop")], tags={"type": "route"})
h.add("r", 102, 2, members=[("w", 10, ""), ("w", 11, "")], tags={"type": "route", "route": "bus"})
h.add("r", 103, 2, members=[("w", 12, ""), ("n", 21, "stop")], tags={"type": "site"})
h.add("r", 104, 2, members=[("r", 102, "")], tags={"type": "collection"})
h.add("r", 105, 2, members=[("w", 13, "outer")], tags={"type": "multipolygon"})
h.add("r", 106, 2, members=[("r", 105, ""), ("r", 103, "")], tags={"type": "collection"})
h.add("r", 107, 2, members=[("w", 11, ""), ("n", 5, "label")], tags={"type": "site"})

# A member way of the innermost relation leaves for a far tile and comes
# back later; its sibling gets a new node list in the second its new node
# is made.
h.node(5, 10, at(5, 5, .5, .5))
h.node(4, 12, at(0, 3, .5, .5))
h.add("w", 10, 12, nodes=[1, 3, 4])
h.add("r", 102, 15, tags={"type": "route", "route": "bus", "name": "line"})
# Both nodes of a way move in one second, one of them five tiles away.
h.node(7, 20, at(4, 2, .6, .6))
h.node(8, 20, at(8, 8, .5, .5))
# A relation is deleted while its parent stands, its way's node moves
# meanwhile, and it comes back with another member.
h.add("r", 105, 21, visible=False, members=[], tags={})
h.node(9, 22, at(6, 1, .3, .3))
h.add("r", 105, 24, members=[("w", 13, "outer"), ("n", 21, "")], tags={"type": "multipolygon"})
# The middle relation swaps its node for a way in the second the node moves.
h.add("r", 101, 25, members=[("r", 102, ""), ("w", 12, "")])
h.node(20, 25, at(1, 5, .5, .5))
h.add("w", 13, 26, tags={"barrier": "wall"})
# The innermost relation is deleted under two parents and restored with
# one way and other tags.
h.add("r", 102, 30, visible=False, members=[], tags={})
h.node(1, 31, at(1, 0, .2, .2))
h.add("r", 102, 33, members=[("w", 10, "")], tags={"type": "route"})
h.node(5, 35, at(2, 0, .6, .4))
h.add("w", 11, 35, nodes=[5, 6, 2])
h.node(21, 40, at(7, 8, .5, .5))
h.add("r", 103, 40, tags={"type": "site", "name": "site"})
h.node(22, 41, at(9, 9, .5, .5))
h.add("w", 12, 41, nodes=[7, 8, 22])
h.add("r", 100, 45, members=[("r", 101, "sub"), ("w", 14, "outer"), ("r", 103, "")])
h.node(4, 50, at(9, 1, .5, .5))
h.add("r", 106, 55, visible=False, members=[], tags={})
h.add("r", 106, 57, members=[("r", 105, ""), ("r", 103, ""), ("n", 4, "")],
      tags={"type": "collection"})
h.add("r", 107, 58, tags={"type": "site", "route": "foot"})
h.node(12, 60, at(3, 7, .6, .6))

h.write(sys.argv[1])
