#!/usr/bin/env python3
"""Writes the first version of every course (content/courses/courseNN.json), the environment
prefabs and the course materials.

The committed course files are the source of truth: a designer edits them directly (see
docs/course-format.md) and this script overwrites those edits. Run it only to start a course
afresh from the design below; `python3 tools/content/make_courses.py 7 9` rewrites courses 7 and 9.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))

import courses  # noqa: E402
from course_kit import Course  # noqa: E402
from course_themes import MATERIALS, THEMES, environment  # noqa: E402

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "content")


def write(rel, data):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(dump(data))
        f.write("\n")


def dump(value, indent=0):
    """JSON with one key a line and short lists of numbers or strings on one line, so a designer
    reads a piece's position, size and fields at a glance."""
    pad = "  " * indent
    if isinstance(value, dict):
        if not value:
            return "{}"
        simple = all(not isinstance(v, dict) and not (isinstance(v, list) and
                                                      any(isinstance(x, (dict, list)) for x in v))
                     for v in value.values())
        if simple:
            line = "{" + ", ".join("%s: %s" % (json.dumps(k), dump(v)) for k, v in value.items()) + "}"
            if len(line) + len(pad) <= 100:
                return line
        items = ['%s  %s: %s' % (pad, json.dumps(k), dump(v, indent + 1)) for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(value, list):
        flat = all(not isinstance(v, (dict, list)) for v in value)
        if flat and len(value) <= 4:
            return "[" + ", ".join(json.dumps(v) for v in value) + "]"
        if not value:
            return "[]"
        items = [pad + "  " + dump(v, indent + 1) for v in value]
        return "[\n" + ",\n".join(items) + "\n" + pad + "]"
    return json.dumps(value)


def start(number, title, intro):
    theme = THEMES[courses.COURSES[number - 1][1]]
    c = Course(number, title, theme, intro)
    # Every course starts on the same deck round the origin, with a checkpoint under the ball.
    c.pos = [0.0, 0.0, -6.0]
    c.slab("Start", c.pos, 8.0, 6.0)
    c.start_gate(8.0, 6.0)
    c.advance(3.0)
    c.checkpoint(6.0)
    c.advance(5.0)
    c.point(c.at(-1.0, 0, 0.5), speed=5.0)
    return c


# ---------------------------------------------------------------------------------------------
# The designs, gentle to hard. Each function builds one course and returns it with its time limit
# (seconds, or None for an untimed course) and its par time.

def c01():
    c = start(1, "First Roll", "roll straight down the pier into the boat")
    c.deck(14, 5)
    c.checkpoint(5)
    c.deck(12, 4.5)
    c.boat()
    return c, None, 12


def c02():
    c = start(2, "Bend in the Pier", "the stick steers: round two corners")
    c.deck(8, 5)
    c.turn(+1)
    c.deck(8, 4.5)
    c.checkpoint(4.5)
    c.deck(4, 4.5)
    c.turn(-1)
    c.deck(10, 4.5)
    c.boat()
    return c, None, 20


def c03():
    c = start(3, "Up the Ramp", "climb a ramp, cross the high deck, roll down the other side")
    c.deck(6, 5)
    c.ramp(8, 2.0)
    c.deck(6, 5)
    c.checkpoint(5)
    c.deck(4, 5)
    c.ramp(8, -2.0)
    c.deck(6, 5)
    c.boat()
    return c, None, 20


def c04():
    c = start(4, "Narrow Planks", "planks a ball wide: steer small and stay on")
    c.deck(5, 5)
    c.beam(8, 1.6)
    c.deck(5, 5)
    c.checkpoint(5)
    c.deck(2, 5)
    c.turn(+1)
    c.beam(9, 1.4)
    c.deck(4, 5)
    c.turn(-1)
    c.beam(8, 1.3)
    c.deck(4, 5)
    c.boat()
    return c, None, 30


def c05():
    c = start(5, "Hop the Gaps", "tap jump at the edge: the hop is short, so come in fast")
    c.deck(8, 5)
    c.gap(1.4)
    c.deck(7, 5)
    c.gap(1.8)
    c.deck(6, 5)
    c.checkpoint(5)
    c.deck(3, 5)
    c.gap(2.0)
    c.deck(5, 5)
    c.turn(-1)
    c.deck(6, 5)
    c.gap(1.6)
    c.deck(6, 5)
    c.boat()
    return c, None, 20


def c06():
    c = start(6, "The Ferry", "wait for the ferry, ride it across, roll off at the far end")
    c.deck(6, 5)
    c.ferry(10, speed=2.0)
    c.checkpoint(5)
    c.deck(3, 5)
    c.turn(+1)
    c.deck(4, 5)
    c.ferry(12, speed=2.4)
    c.boat()
    return c, None, 45


def c07():
    c = start(7, "Sweeper", "an arm sweeps the deck: pass while it turns on the far side")
    c.deck(6, 5)
    c.spinner()
    c.checkpoint(5)
    c.deck(4, 5)
    c.turn(+1)
    c.deck(4, 5)
    c.spinner(speed=110)
    c.deck(4, 5)
    c.boat()
    return c, None, 30


def c08():
    c = start(8, "Beat the Tide", "the first race against the clock: corners, a ramp, a plank, a hop")
    c.deck(8, 5)
    c.turn(-1)
    c.ramp(8, 1.5)
    c.deck(4, 5)
    c.checkpoint(5)
    c.deck(2, 5)
    c.turn(+1)
    c.beam(8, 1.5)
    c.deck(5, 5)
    c.gap(1.6)
    c.deck(6, 5)
    c.turn(+1)
    c.deck(6, 5)
    c.ramp(6, -1.5)
    c.deck(4, 5)
    c.boat()
    return c, 50, 28


def c09():
    c = start(9, "Sliding Doors", "blades slide across the deck: slip past on the side they left")
    c.deck(6, 5)
    c.slider()
    c.deck(3, 5)
    c.slider(lane=1.4, speed=2.4)
    c.checkpoint(5)
    c.deck(3, 5)
    c.turn(-1)
    c.deck(3, 5)
    c.slider(length=8, speed=2.6, at=3.0)
    c.deck(4, 5)
    c.boat()
    return c, None, 40


def c10():
    c = start(10, "Going Up", "a lift carries you to the upper deck")
    c.deck(6, 5)
    c.lift(3.0)
    c.checkpoint(5)
    c.deck(3, 5)
    c.turn(+1)
    c.deck(4, 5)
    c.ramp(8, -3.0)
    c.deck(4, 5)
    c.lift(2.5, speed=1.2)
    c.deck(3, 5)
    c.boat()
    return c, None, 40


def c11():
    c = start(11, "Pendulums", "weights swing across the path: go when they swing high")
    c.deck(6, 5)
    c.pendulum()
    c.deck(3, 5)
    c.checkpoint(5)
    c.deck(2, 5)
    c.pendulum(speed=90)
    c.turn(+1)
    c.deck(4, 5)
    c.pendulum(speed=100, swing=130)
    c.deck(3, 5)
    c.boat()
    return c, None, 35


def c12():
    c = start(12, "Paddle Wheel", "paddles turn down onto the deck: follow one through")
    c.deck(6, 5)
    c.paddles()
    c.checkpoint(5)
    c.deck(3, 5)
    c.turn(-1)
    c.deck(4, 5)
    c.paddles(speed=80)
    c.deck(3, 5)
    c.boat()
    return c, None, 35


def c13():
    c = start(13, "Fork in the Tide", "two ways on: a plank over open water, or the long deck with a sweeper")
    c.deck(6, 5)
    c.fork(3.5, lambda k: (k.beam(14, 1.3)),
           lambda k: (k.spinner(length=10, width=5, lane=1.4)), take="left", length=14)
    c.checkpoint(6)
    c.deck(3, 5)
    c.turn(+1)
    c.fork(3.5, lambda k: (k.gap(1.6), k.deck(8, 4)),
           lambda k: (k.beam(10, 1.2)), take="right", length=10)
    c.deck(3, 5)
    c.boat()
    return c, None, 35


def c14():
    c = start(14, "Side Shuttle", "a raft shuttles sideways to the next pier")
    c.deck(6, 5)
    c.shuttle(7.0)
    c.checkpoint(5)
    c.deck(2, 5)
    c.shuttle(-8.0, speed=2.0)
    c.turn(+1)
    c.deck(4, 5)
    c.boat()
    return c, None, 40


def c15():
    c = start(15, "Crusher Alley", "blocks pound the deck: run under while they are up")
    c.deck(6, 5)
    c.crusher()
    c.deck(3, 4)
    c.crusher(speed=1.4)
    c.checkpoint(4)
    c.deck(3, 4)
    c.turn(-1)
    c.deck(3, 4)
    c.crusher(length=7, speed=1.6, stroke=1.6)
    c.deck(3, 4)
    c.boat()
    return c, None, 35


def c16():
    c = start(16, "Harbour Run", "against the clock: a ferry, a sweeper and the planks")
    c.deck(6, 5)
    c.ferry(9, speed=2.6)
    c.checkpoint(5)
    c.deck(2, 5)
    c.spinner(speed=100)
    c.turn(+1)
    c.beam(10, 1.3)
    c.deck(4, 5)
    c.turn(-1)
    c.deck(4, 5)
    c.gap(1.8)
    c.deck(5, 5)
    c.boat()
    return c, 60, 35



def c17():
    c = start(17, "Turntable", "a turning raft: board as an arm lines up, ride a quarter turn")
    c.deck(6, 5)
    c.turntable(+1)
    c.checkpoint(5)
    c.deck(3, 5)
    c.turntable(-1, speed=36)
    c.beam(8, 1.4)
    c.deck(4, 5)
    c.boat()
    return c, None, 45


def c18():
    c = start(18, "Stepping Stones", "ferry, shuttle and a hop, one after the other")
    c.deck(5, 5)
    c.ferry(8, speed=2.2, deck_after=4)
    c.shuttle(6.0, speed=1.8)
    c.checkpoint(5)
    c.deck(2, 5)
    c.gap(1.6)
    c.deck(5, 5)
    c.ferry(10, speed=2.6, deck_after=4)
    c.deck(3, 5)
    c.boat()
    return c, None, 35


def c19():
    c = start(19, "Climb the Cliffs", "steps, ramps and a lift to the top, then a hop back down")
    c.deck(4, 5)
    c.stairs(4)
    c.ramp(7, 1.5)
    c.turn(+1)
    c.beam(7, 1.5)
    c.deck(3, 5)
    c.checkpoint(5)
    c.deck(2, 5)
    c.lift(3.0)
    c.turn(-1)
    c.deck(4, 5)
    c.gap(1.8, rise=-1.0)
    c.deck(5, 5)
    c.ramp(8, -2.0)
    c.deck(4, 5)
    c.boat()
    return c, None, 40


def c20():
    c = start(20, "Blade Gauntlet", "a sweeper, a sliding door, a crusher and a pendulum in a row")
    c.deck(5, 5)
    c.spinner(speed=100)
    c.slider(speed=2.4)
    c.checkpoint(5)
    c.deck(3, 5)
    c.crusher(speed=1.4)
    c.turn(+1)
    c.deck(3, 5)
    c.pendulum(speed=90)
    c.deck(3, 5)
    c.boat()
    return c, None, 35


def c21():
    c = start(21, "Split Channel", "race the clock and pick a lane: pendulums or paddles, plank or crusher")
    c.deck(5, 5)
    c.fork(3.5, lambda k: k.pendulum(length=8, speed=90),
           lambda k: k.paddles(length=8, speed=70), take="left", length=10)
    c.checkpoint(6)
    c.deck(2, 5)
    c.turn(-1)
    c.fork(3.0, lambda k: k.beam(10, 1.3),
           lambda k: k.crusher(length=8, width=3.5, speed=1.4), take="left", length=10)
    c.deck(3, 5)
    c.boat()
    return c, 55, 35


def c22():
    c = start(22, "High Beams", "planks high above the water, and a pendulum over one of them")
    c.deck(4, 5)
    c.ramp(8, 2.5)
    c.beam(8, 1.3)
    c.deck(4, 4)
    c.checkpoint(4)
    c.turn(+1)
    c.beam(7, 1.2)
    c.pendulum(length=6, width=1.8, speed=80)
    c.beam(6, 1.2)
    c.deck(4, 4)
    c.turn(-1)
    c.ramp(8, -2.5)
    c.deck(3, 5)
    c.boat()
    return c, None, 35


def c23():
    c = start(23, "Pistons", "rams punch across the narrow path from the side")
    c.deck(5, 5)
    c.piston()
    c.piston(side=-1, speed=2.0)
    c.deck(4, 5)
    c.checkpoint(5)
    c.turn(-1)
    c.deck(3, 5)
    c.piston(length=7, speed=2.2)
    c.piston(side=-1, speed=1.8, length=7)
    c.deck(3, 5)
    c.boat()
    return c, None, 35


def c24():
    c = start(24, "Storm Dock", "against the clock: a lift, a crusher, a shuttle and a sweeper")
    c.deck(5, 5)
    c.lift(2.5, speed=1.3)
    c.crusher(speed=1.5)
    c.checkpoint(4)
    c.deck(2, 5)
    c.shuttle(-6.0, speed=2.2)
    c.spinner(speed=110)
    c.ramp(7, -2.5)
    c.deck(3, 5)
    c.boat()
    return c, 70, 45


def c25():
    c = start(25, "Ice Floes", "floes drift in every direction: ferry, shuttle, lift, and hops between")
    c.deck(5, 5)
    c.ferry(9, speed=2.4, deck_after=4)
    c.gap(1.8)
    c.deck(4, 5)
    c.shuttle(7.0, speed=2.0)
    c.checkpoint(5)
    c.deck(2, 5)
    c.lift(2.0, speed=1.4)
    c.gap(2.0, rise=-1.0)
    c.deck(4, 5)
    c.ferry(11, speed=2.8, deck_after=4)
    c.ramp(6, -1.0)
    c.deck(3, 5)
    c.boat()
    return c, None, 50


def c26():
    c = start(26, "Lighthouse Climb", "round and round and up: ramps, corners and a lift to the lamp")
    c.deck(4, 5)
    for k in range(3):
        c.ramp(7, 1.5)
        c.turn(+1)
        if k == 1:
            c.checkpoint(5)
    c.beam(7, 1.4)
    c.deck(3, 5)
    c.lift(2.5, speed=1.2)
    c.turn(+1)
    c.deck(4, 5)
    c.gap(1.8, rise=-1.0)
    c.deck(4, 5)
    c.ramp(10, -5.0)
    c.deck(4, 5)
    c.boat(celebrate=True)
    return c, None, 40


def c27():
    c = start(27, "Reef Maze", "against the clock through forks of planks and sweepers")
    c.deck(5, 5)
    c.fork(4.0, lambda k: k.spinner(length=9, width=6, speed=100, lane=1.6),
           lambda k: (k.beam(6, 1.2), k.gap(1.6), k.deck(1.4, 4)), take="left", length=9)
    c.turn(+1)
    c.checkpoint(5)
    c.deck(2, 5)
    c.fork(3.5, lambda k: k.beam(12, 1.2),
           lambda k: (k.slider(length=6, width=4, speed=2.6), k.slider(length=6, width=4, speed=3.0)),
           take="right", length=12)
    c.turn(-1)
    c.spinner(speed=120)
    c.deck(3, 5)
    c.boat(celebrate=True)
    return c, 75, 50


def c28():
    c = start(28, "Pendulum Bridge", "a long narrow bridge swept by pendulums and rams")
    c.deck(5, 5)
    c.beam(5, 1.4)
    c.pendulum(length=6, width=1.8, speed=90)
    c.piston(speed=2.0)
    c.beam(4, 1.4)
    c.deck(4, 5)
    c.checkpoint(5)
    c.turn(+1)
    c.beam(5, 1.3)
    c.pendulum(length=6, width=1.8, speed=100, swing=130)
    c.piston(side=-1, speed=2.2)
    c.pendulum(length=6, width=1.8, speed=110)
    c.deck(3, 5)
    c.boat(celebrate=True)
    return c, None, 40


def c29():
    c = start(29, "Paddle Falls", "down the falls past paddle wheels, hopping from ledge to ledge")
    c.deck(3, 5)
    c.stairs(6, rise=0.25)
    c.ramp(6, 1.5)
    c.deck(3, 5)
    c.paddles(speed=70)
    c.gap(1.8, rise=-1.0)
    c.deck(4, 5)
    c.checkpoint(5)
    c.turn(-1)
    c.paddles(speed=90)
    c.ramp(7, -1.5)
    c.gap(1.6, rise=-0.5)
    c.deck(4, 5)
    c.paddles(speed=100)
    c.deck(3, 5)
    c.boat(celebrate=True)
    return c, None, 45


def c30():
    c = start(30, "Moving Maze", "nothing stands still: doors, ferries, a turning raft and rams")
    c.deck(5, 5)
    c.slider(speed=2.8)
    c.ferry(9, speed=2.6, deck_after=4)
    c.turntable(+1, speed=40)
    c.checkpoint(5)
    c.deck(2, 5)
    c.piston(speed=2.2)
    c.crusher(speed=1.6)
    c.shuttle(-7.0, speed=2.4)
    c.slider(lane=1.4, speed=3.0)
    c.deck(3, 5)
    c.boat(celebrate=True)
    return c, None, 65


def c31():
    c = start(31, "Tidal Sprint", "a tight clock over everything learnt: no time to wait twice")
    c.deck(6, 5)
    c.gap(1.8)
    c.deck(4, 5)
    c.turn(+1)
    c.beam(8, 1.3)
    c.spinner(speed=120)
    c.checkpoint(5)
    c.deck(2, 5)
    c.ferry(9, speed=3.0, deck_after=4)
    c.turn(-1)
    c.crusher(speed=1.6)
    c.pendulum(speed=110)
    c.ramp(6, -1.0)
    c.deck(3, 5)
    c.boat(celebrate=True)
    return c, 70, 50


def c32():
    c = start(32, "Grand Regatta", "the last boat: every piece of the tide on one long course")
    c.deck(5, 5)
    c.ramp(7, 1.5)
    c.spinner(speed=110)
    c.turn(+1)
    c.beam(8, 1.3)
    c.slider(speed=2.6)
    c.checkpoint(5)
    c.deck(2, 5)
    c.ferry(10, speed=2.6, deck_after=4)
    c.lift(2.0, speed=1.3)
    c.turn(-1)
    c.pendulum(speed=100)
    c.paddles(speed=80)
    c.checkpoint(4)
    c.deck(2, 5)
    c.fork(3.5, lambda k: (k.piston(speed=2.2), k.deck(2, 4)),
           lambda k: k.crusher(length=8, width=3.5, speed=1.5), take="right", length=8)
    c.turntable(-1, speed=40)
    c.gap(1.8, rise=-1.0)
    c.deck(4, 5)
    c.ramp(8, -2.5)
    c.deck(3, 5)
    c.boat(celebrate=True)
    return c, None, 85



DESIGNS = [c01, c02, c03, c04, c05, c06, c07, c08, c09, c10, c11, c12, c13, c14, c15, c16,
           c17, c18, c19, c20, c21, c22, c23, c24, c25, c26, c27, c28, c29, c30, c31, c32]


def main(argv):
    chosen = {int(a) for a in argv} if argv else None
    for name, m in MATERIALS.items():
        write("materials/%s.json" % name, m)
    for key in THEMES:
        write(THEMES[key].prefab, environment(key))
    for i in range(len(courses.COURSES)):
        number = i + 1
        if chosen and number not in chosen:
            continue
        if i < len(DESIGNS):
            c, limit, par = DESIGNS[i]()
        else:
            c = start(number, "Placeholder", "todo")
            c.deck(10, 5)
            c.boat()
            limit, par = None, 10
        write("courses/%s.json" % courses.COURSES[i][0], resolve_self(c.build(limit, par), ""))


def resolve_self(o, path):
    """Replaces "@self" field values with the path of the object that holds the component."""
    here = path + "/" + o["name"] if path else o["name"]
    for comp in o.get("components", []):
        for k, v in comp.items():
            if v == "@self":
                comp[k] = here
    for child in o.get("children", []):
        resolve_self(child, here)
    return o


if __name__ == "__main__":
    main(sys.argv[1:])
