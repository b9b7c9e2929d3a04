"""Writes a history file in which nodes move under ways and relations that
keep their versions: inside one tile, into other tiles, under ways and
relations filed at compound indexes, at the same second as a new version of
the way or relation, and while a way or relation is deleted.

Usage: moving_nodes.py <output.osh>
"""
import datetime
import sys

from history_writer import History, at

START = datetime.datetime(2020, 3, 1, 10, 0, 0, tzinfo=datetime.timezone.utc)


h = History(START)
# Version 1 of every node, then ways and relations over them.
h.node(1, 0, at(0, 0, .2, .2))
h.node(2, 0, at(0, 0, .3, .6))
h.node(3, 0, at(2, 0, .2, .2))
h.node(4, 0, at(2, 0, .4, .4))
h.node(5, 0, at(4, 0, .5, .5))
h.node(6, 0, at(4, 6, .5, .5))
h.node(7, 0, at(6, 0, .5, .5))
h.node(8, 0, at(8, 3, .5, .5))
h.node(9, 0, at(8, 3, .6, .6))
h.node(10, 0, at(10, 0, .5, .5))
h.add("w", 1, 1, nodes=[1, 2], tags={"highway": "path"})
h.add("w", 2, 1, nodes=[3, 4], tags={"highway": "track"})
h.add("w", 3, 1, nodes=[5, 6], tags={"power": "line"})
h.add("w", 4, 1, nodes=[8, 9], tags={"barrier": "fence"})
h.add("r", 1, 2, members=[("n", 7, "stop"), ("w", 2, "")], tags={"type": "route"})
h.add("r", 2, 2, members=[("n", 10, ""), ("n", 5, "")], tags={"type": "site"})
h.add("r", 3, 2, members=[("w", 3, ""), ("w", 1, "")], tags={"type": "route"})
h.add("r", 4, 2, members=[("n", 7, "")], tags={"type": "site"})

# Way 1: moves inside its tile, into the next tile (compound index with
# stored positions), inside that tile, and back.
h.node(1, 10, at(0, 0, .7, .2))
h.node(1, 11, at(0, 0, .8, .2))
h.node(1, 12, at(1, 0, .5, .2))
h.node(1, 13, at(1, 0, .6, .3))
h.node(1, 14, at(0, 0, .2, .2))
# A new version of way 1 at the very second its other node moves away;
# that node is deleted and restored while the way stands.
h.add("w", 1, 20, tags={"highway": "footway"})
h.node(2, 20, at(0, 1, .3, .6))
h.node(2, 21, at(0, 1, .4, .6))
h.add("n", 2, 22, visible=False)
h.node(2, 23, at(0, 1, .4, .7))

# Way 2 leaves its tile one node at a time, later both nodes in one second.
h.node(3, 30, at(3, 0, .2, .2))
h.node(4, 31, at(3, 0, .4, .4))
h.node(7, 32, at(6, 1, .5, .5))
h.add("r", 1, 33, tags={"type": "route", "ref": "1"})
h.node(7, 33, at(6, 2, .5, .5))
h.node(3, 35, at(5, 0, .2, .2))
h.node(4, 35, at(5, 0, .3, .3))

# Way 3 lies at a compound index: every move changes its stored positions.
h.node(5, 40, at(4, 0, .6, .5))
h.node(5, 41, at(4, 0, .7, .5))
h.add("w", 3, 45, tags={"power": "minor_line"})
h.node(6, 46, at(4, 6, .6, .6))
h.node(10, 47, at(11, 0, .5, .5))

# Way 4 changes tile, is deleted, its nodes move while it is gone, and it
# comes back.
h.node(8, 49, at(8, 4, .5, .5))
h.add("w", 4, 50, visible=False, nodes=[], tags={})
h.node(8, 51, at(8, 5, .5, .5))
h.add("w", 4, 52, nodes=[8, 9], tags={"barrier": "wall"})
h.node(9, 53, at(9, 3, .6, .6))

# Relation 4 is deleted while its node moves, and comes back.
h.add("r", 4, 60, visible=False, members=[], tags={})
h.node(7, 61, at(7, 2, .5, .5))
h.add("r", 4, 62, members=[("n", 7, "")], tags={"type": "site"})
h.node(7, 63, at(7, 3, .5, .5))

h.write(sys.argv[1])
