"""Building blocks for the courses: decks, ramps, beams, gaps, turns, forks, moving platforms,
obstacles and the boat, each laid down by a cursor that walks the course, and each adding the
route points the autoplay bot follows through it.

A course is built in its own frame (the start deck at the origin, first heading along +Z); the
cursor is the middle of the path's far edge at deck height, with a heading in degrees (0 is +Z,
90 is +X). Every piece is written as plain scene objects; the result is one prefab per course.
"""
import math

R3 = 3


def r(v):
    return round(v, R3)


def vec(v):
    return [r(x) for x in v]


def obj(name, components=None, children=None, position=None, rotation=None, scale=None, tag=None,
        active=True):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if not active:
        o["active"] = False
    if position is not None:
        o["position"] = vec(position)
    if rotation is not None and any(abs(a) > 1e-6 for a in rotation):
        o["rotation"] = vec(rotation)
    if scale is not None:
        o["scale"] = vec(scale)
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def mesh(shape, material):
    return {"type": "MeshRenderer", "mesh": shape, "materials": ["materials/" + material]}


def solid(name, position, size, material, rotation=None, tag=None, shape="box"):
    """A static box (or a cylinder drawn over a box collider) scaled to `size`."""
    return obj(name, [mesh(shape, material), {"type": "BoxCollider"}], position=position,
               rotation=rotation, scale=size, tag=tag)


def look(name, position, size, material, rotation=None, shape="box"):
    """Drawn only: no collider."""
    return obj(name, [mesh(shape, material)], position=position, rotation=rotation, scale=size)


def kinematic():
    return {"type": "Rigidbody", "isKinematic": True, "useGravity": False}


def obstacle(axis, **fields):
    """An ObstacleController moving its own object; `axis` names the mode flag (Mx ... Rz)."""
    c = {"type": "ObstacleController", "IsMovable": True, axis: True}
    target = {"Mx": "X_Axis", "My": "Y_Axis", "Mz": "Z_Axis", "Rx": "X_Axis", "Ry": "Y_Axis",
              "Rz": "Z_Axis"}[axis]
    c[target] = "@self"
    c.update(fields)
    return c


def board(speed):
    """How near a docking platform is when the bot, waiting just short of the edge, sets off."""
    return 0.4 * speed + 0.2


def alight(speed):
    """How near the far end a platform is when the bot riding its middle rolls off."""
    return 0.8 * speed + 0.2


# How the bot rolls off from rest: full push, about 7 m/s/s, a frame or two to react.
ACCEL = 6.5
REACT = 0.06


def travel(x, cap):
    """Seconds the ball needs to roll `x` metres from rest with its speed capped at `cap`."""
    ramp = cap * cap / (2 * ACCEL)
    if x <= ramp:
        return REACT + math.sqrt(2 * x / ACCEL)
    return REACT + cap / ACCEL + (x - ramp) / cap


def crossing_delay(approach, half_depth, speed, clear, reblock, what):
    """The beat to wait, once the moving piece is at its mark, so that the ball starting from rest
    `approach` metres before the piece's line reaches it `clear` seconds on at the earliest, and
    is past it (the piece `half_depth` deep) before `reblock` seconds."""
    reach = half_depth + 0.55
    delay = max(0.0, clear + 0.1 - travel(approach - reach, speed))
    done = delay + travel(approach + reach, speed)
    assert done <= reblock - 0.1, "%s: no way through (%.2f s needed, %.2f s open)" % (
        what, done, reblock)
    return delay


def add(a, b):
    return [a[0] + b[0], a[1] + b[1], a[2] + b[2]]


def scale3(a, s):
    return [a[0] * s, a[1] * s, a[2] * s]


class Course:
    """One course under construction."""

    def __init__(self, number, title, theme, intro):
        self.number = number
        self.title = title
        self.theme = theme
        self.intro = intro
        self.name = "Course%02d" % number
        self.pos = [0.0, 0.0, 0.0]
        self.heading = 0.0
        self.track = []      # static pieces
        self.moving = []     # anchors of moving platforms and obstacles
        self.scenery = []
        self.checkpoints = []
        self.points = []     # route point objects under Route, or paths of points placed elsewhere
        self.route_paths = []
        self.soft = None     # index of a point the next one may replace
        self.markers = []    # places waits compare against, under Route too
        self.counter = {}
        self.pending_resume = None
        self.finish = None
        self.timed = None
        self.par = None
        self.deck_material = theme.deck
        self.edge_material = theme.edge

    # ---- frame helpers

    def fwd(self, heading=None):
        h = math.radians(self.heading if heading is None else heading)
        return [math.sin(h), 0.0, math.cos(h)]

    def right(self, heading=None):
        h = math.radians(self.heading if heading is None else heading)
        return [math.cos(h), 0.0, -math.sin(h)]

    def at(self, forward=0.0, side=0.0, up=0.0, origin=None):
        o = self.pos if origin is None else origin
        f, s = self.fwd(), self.right()
        return [o[0] + f[0] * forward + s[0] * side, o[1] + up, o[2] + f[2] * forward + s[2] * side]

    def advance(self, forward, up=0.0):
        self.pos = self.at(forward, 0, up)

    def uid(self, kind):
        n = self.counter.get(kind, 0)
        self.counter[kind] = n + 1
        return "%s%d" % (kind, n)

    def path(self, *parts):
        return "/".join((self.name,) + parts)

    # ---- route

    def point(self, position, speed=5.0, radius=0.75, jump=False, stop=False, wait=None,
              parent=None, local=None, name=None, optional=False):
        """A route point at `position` (course frame), or at `local` under a moving `parent`
        (a list the point object is appended to, and that list's path). An optional point is left
        out when it would lie behind, or right by, the point before it."""
        if optional and self.points and self.route_paths[-1].startswith(self.path("Route")):
            prev = self.points[-1]["position"]
            d = [position[0] - prev[0], position[2] - prev[2]]
            f = self.fwd()
            if math.hypot(*d) < 1.0 or d[0] * f[0] + d[1] * f[2] < 0:
                return self.route_paths[-1]
        # A deck's end point gives way to a point the next piece sets close by or behind it.
        if self.soft is not None and self.soft == len(self.route_paths) - 1 and position is not None:
            prev = self.points[-1]["position"]
            d = [position[0] - prev[0], position[2] - prev[2]]
            f = self.fwd()
            if math.hypot(*d) < 2.5 or d[0] * f[0] + d[1] * f[2] < 0:
                dropped = self.points.pop()
                self.route_paths.pop()
                resume = dropped["components"][0].get("resumeAt")
                if resume and not self.pending_resume:
                    self.pending_resume = resume
        self.soft = None
        name = name or "R%02d" % len(self.route_paths)
        comp = {"type": "RoutePoint", "speed": r(speed), "radius": r(radius)}
        if jump:
            comp["jump"] = True
        if stop:
            comp["stop"] = True
        if wait:
            comp["waitFor"], comp["waitAt"], comp["waitWithin"] = wait[0], wait[1], r(wait[2])
            if len(wait) > 3 and wait[3] > 0:
                comp["waitDelay"] = r(wait[3])
        if self.pending_resume:
            comp["resumeAt"] = self.pending_resume
            self.pending_resume = None
        if parent is None:
            self.points.append(obj(name, [comp], position=position))
            self.route_paths.append(self.path("Route", name))
        else:
            children, parent_path = parent
            children.append(obj(name, [comp], position=local))
            self.route_paths.append(parent_path + "/" + name)
        return self.route_paths[-1]

    def marker(self, position, name=None):
        """An empty object a wait compares against."""
        name = name or self.uid("Mark")
        self.markers.append(obj(name, position=position))
        return self.path("Route", name)

    # ---- pieces

    def slab(self, name, start, length, width, material=None, thickness=0.6, heading=None):
        """A flat deck from `start` forward `length`, top at start's height."""
        h = self.heading if heading is None else heading
        f = self.fwd(h)
        centre = [start[0] + f[0] * length / 2, start[1] - thickness / 2, start[2] + f[2] * length / 2]
        self.track.append(solid(name, centre, [width, thickness, length],
                                material or self.deck_material, rotation=[0, h, 0]))

    def checkpoint(self, width=5.0):
        """A checkpoint across the path at the cursor; the next route point resumes here."""
        name = "CheckPoint%d" % len(self.checkpoints)
        flag = obj("Flag", children=[
            look("Pole", [width / 2 - 0.3, 0.9, 0], [0.12, 0.9, 0.12], "flag_pole", shape="cylinder"),
            look("Cloth", [width / 2 - 0.75, 1.5, 0], [0.8, 0.5, 0.05], "flag"),
        ])
        self.checkpoints.append(obj(name, [
            {"type": "BoxCollider", "isTrigger": True, "size": [r(width), 3, 1.2], "center": [0, 0.9, 0]},
            {"type": "CheckPoint", "checkPointControl": "/CheckPoints"},
        ], children=[flag], position=self.at(0, 0, 0.6), rotation=[0, self.heading, 0]))
        self.pending_resume = self.path("CheckPointList", name)

    def deck(self, length, width=5.0, speed=5.0, point=True, material=None):
        self.slab(self.uid("Deck"), self.pos, length, width, material)
        self.advance(length)
        if point:
            self.point(self.at(-0.5, 0, 0.5), speed=speed)
            self.soft = len(self.route_paths) - 1

    def beam(self, length, width=1.2, speed=3.5, material=None):
        """A narrow plank: the route lines up at its start and rolls its middle."""
        self.point(self.at(-0.3, 0, 0.5), speed=min(speed, 3.0), radius=0.4)
        self.slab(self.uid("Beam"), self.pos, length, width, material or self.edge_material)
        self.advance(length)
        self.point(self.at(0.3, 0, 0.5), speed=speed, radius=0.4)

    def ramp(self, length, rise, width=4.0, speed=4.5, material=None):
        """A slope from the cursor up (or down) by `rise` over `length`."""
        slope = math.hypot(length, rise)
        pitch = -math.degrees(math.atan2(rise, length))
        f = self.fwd()
        n = [-f[0] * rise / slope, length / slope, -f[2] * rise / slope]
        thickness = 0.6
        # Reaching a little under the lower deck, so no seam catches the ball there; the upper
        # end stops at the edge, where going on would leave a lip.
        extra = 0.3
        down = -1 if rise > 0 else 1  # toward the lower end, along the slope
        middle = length / 2 + down * extra / 2 * length / slope
        top = self.at(middle, 0, rise / 2 + down * extra / 2 * rise / slope)
        centre = add(top, scale3(n, -thickness / 2))
        self.track.append(solid(self.uid("Ramp"), centre, [width, thickness, slope + extra],
                                material or self.deck_material, rotation=[pitch, self.heading, 0]))
        self.advance(length, rise)
        self.point(self.at(0.5, 0, 0.5), speed=speed)
        self.soft = len(self.route_paths) - 1

    def turn(self, direction, size=5.0, speed=3.5):
        """A square corner deck; direction +1 turns right, -1 left."""
        self.slab(self.uid("Corner"), self.pos, size, size)
        centre = self.at(size / 2)
        self.point(add(centre, [0, 0.5, 0]), speed=speed, radius=1.0)
        self.pos = centre
        self.heading += 90 * direction
        self.advance(size / 2)

    def gap(self, length, rise=0.0, speed=6.0):
        """Open water to hop: a run-up point, the jump at the edge, the landing."""
        self.point(self.at(-2.5, 0, 0.5), speed=speed, radius=0.6, optional=True)
        self.point(self.at(-0.35, 0, 0.5), speed=speed, radius=0.45, jump=True)
        self.advance(length, rise)

    def stairs(self, steps, rise=0.25, tread=1.2, width=4.0):
        for _ in range(steps):
            self.pos = self.at(0, 0, rise)
            self.slab(self.uid("Step"), self.pos, tread, width)
            self.advance(tread)
        self.point(self.at(-0.4, 0, 0.5), speed=4.0)

    # ---- moving platforms (tag "Moveable")

    def _platform(self, anchor_pos, size, axis, stroke, speed, start):
        """An anchor at `anchor_pos` turned to the heading, holding a platform that moves along its
        own `axis` (Mx, My, Mz) within plus and minus `stroke`, starting at local `start`.
        Returns the platform's child list (route points ride in it) and its path."""
        name = self.uid("Platform")
        kids = [look("Look", [0, -size[1] / 2, 0], size, "moving")]
        local = [0.0, 0.0, 0.0]
        local[["Mx", "My", "Mz"].index(axis)] = start
        comp = obstacle(axis, Max=r(stroke), Speed=r(speed), Toggle=start > 0)
        plat = obj("Deck", [kinematic(), {"type": "BoxCollider", "size": vec(size),
                                          "center": [0, r(-size[1] / 2), 0]}, comp],
                   children=kids, position=local, tag="Moveable")
        self.moving.append(obj(name, children=[plat], position=anchor_pos,
                               rotation=[0, self.heading, 0]))
        return kids, self.path("Moving", name, "Deck")

    def ferry(self, length, width=3.0, speed=1.6, deck_after=6.0):
        """Open water crossed on a platform that shuttles along the path (Mz)."""
        size = [width, 0.4, 3.0]
        stroke = (length - size[2]) / 2
        kids, deck = self._platform(self.at(length / 2), size, "Mz", stroke, speed, -stroke)
        near = self.marker(self.at(size[2] / 2))
        far = self.marker(self.at(length - size[2] / 2))
        # Board as it docks and leave as it docks at the far end: go while it is still coming.
        self.point(self.at(-0.9, 0, 0.5), speed=2.5, stop=True, wait=(deck, near, board(speed)))
        self.point(None, speed=3.0, radius=0.45, stop=True, parent=(kids, deck), local=[0, 0.5, 0],
                   wait=(deck, far, alight(speed)))
        self.advance(length)
        self.slab(self.uid("Deck"), self.pos, deck_after, 5.0)
        self.advance(deck_after)
        # Well ahead of the ferry, which turns back under the ball as it docks.
        self.point(self.at(-deck_after / 2, 0, 0.5), speed=6.0)

    def shuttle(self, offset, width=3.0, speed=1.5, depth=3.0):
        """A sideways jog: the platform shuttles across (Mx) between this deck and one `offset`
        metres to the right (negative: left)."""
        size = [width, 0.4, depth]
        stroke = (abs(offset)) / 2
        mid = self.at(depth / 2, offset / 2)
        sign = 1 if offset > 0 else -1
        kids, deck = self._platform(mid, size, "Mx", stroke, speed, -stroke * sign)
        start_c = self.at(depth / 2, 0, 0)
        end_c = self.at(depth / 2, offset, 0)
        self.point(self.at(-0.9, 0, 0.5), speed=2.5, stop=True,
                   wait=(deck, self.marker(start_c), board(speed)))
        self.point(None, speed=3.0, radius=0.45, stop=True, parent=(kids, deck), local=[0, 0.5, 0],
                   wait=(deck, self.marker(end_c), alight(speed)))
        self.pos = self.at(depth, offset)
        self.slab(self.uid("Deck"), self.pos, 5.0, 5.0)
        self.advance(5.0)
        self.point(self.at(-2.5, 0, 0.5), speed=4.0)

    def lift(self, rise, depth=3.0, width=3.0, speed=1.0):
        """A platform going up and down (My) from this deck's height to `rise` above it."""
        size = [width, 0.4, depth]
        stroke = rise / 2
        mid = self.at(depth / 2, 0, rise / 2)
        kids, deck = self._platform(mid, size, "My", stroke, speed, -stroke)
        low = self.at(depth / 2, 0, 0)
        high = self.at(depth / 2, 0, rise)
        self.point(self.at(-0.9, 0, 0.5), speed=2.5, stop=True,
                   wait=(deck, self.marker(low), 0.4 * speed + 0.05))
        self.point(None, speed=3.0, radius=0.45, stop=True, parent=(kids, deck), local=[0, 0.5, 0],
                   wait=(deck, self.marker(high), 0.6 * speed + 0.1))
        self.pos = self.at(depth, 0, rise)
        self.slab(self.uid("Deck"), self.pos, 5.0, 5.0)
        self.advance(5.0)
        self.point(self.at(-2.5, 0, 0.5), speed=4.0)

    def turntable(self, direction, arm=3.0, width=2.4, speed=30.0):
        """A cross-shaped raft turning about its middle (Ry): roll on along one arm, ride a quarter
        turn, roll off along another toward the side `direction` (+1 right, -1 left)."""
        name = self.uid("Turntable")
        gap = 0.3
        centre = self.at(gap + arm)
        kids = [
            obj("ArmA", [mesh("box", "moving"), {"type": "BoxCollider"}], tag="Moveable",
                position=[0, -0.2, 0], scale=[width, 0.4, 2 * arm]),
            obj("ArmB", [mesh("box", "moving"), {"type": "BoxCollider"}], tag="Moveable",
                position=[0, -0.2, 0], scale=[2 * arm, 0.4, width]),
            look("Hub", [0, 0.05, 0], [0.8, 0.1, 0.8], "hull_stripe", shape="cylinder"),
            obj("Tip", position=[0, 0, arm]),
        ]
        comp = obstacle("Ry", Speed=r(speed), ToggleR=direction < 0)
        raft = obj("Raft", [kinematic(), comp], children=kids)
        self.moving.append(obj(name, children=[raft], position=centre, rotation=[0, self.heading, 0]))
        raft_path = self.path("Moving", name, "Raft")
        # An arm points back at the entry once a turn; board then, ride a quarter turn, roll off.
        back = self.marker(self.at(gap))
        self.point(self.at(-0.9, 0, 0.5), speed=2.0, stop=True, wait=(raft_path + "/Tip", back, 0.25))
        self.point(None, speed=2.5, radius=0.35, stop=True, parent=(kids, raft_path), local=[0, 0.5, 0])
        self.pos = centre
        self.heading += 90 * direction
        exit_back = self.marker(self.at(-arm))
        self.point(None, speed=2.5, radius=0.6, stop=True, parent=(kids, raft_path), local=[0, 0.5, 0],
                   wait=(raft_path + "/Tip", exit_back, 0.25), name="R%02dRide" % len(self.route_paths))
        self.advance(arm + gap)
        self.slab(self.uid("Deck"), self.pos, 5.0, 5.0)
        self.advance(5.0)
        self.point(self.at(-2.5, 0, 0.5), speed=4.0)

    # ---- obstacles (tag "Blade")

    def spinner(self, length=9.0, width=6.0, speed=90.0, arm=2.8, lane=1.8, go_angle=160.0):
        """A deck with an arm turning about a hub in its middle (Ry). The route passes on the right
        of the hub while the arm sweeps the left half."""
        start = list(self.pos)
        self.slab(self.uid("SpinDeck"), start, length, width)
        hub_pos = self.at(length / 2, 0, 0.45)
        name = self.uid("Spinner")
        hub = obj("Hub", [kinematic(), obstacle("Ry", Speed=r(speed))], children=[
            obj("Arm", [mesh("box", "blade"), {"type": "BoxCollider"}], tag="Blade",
                position=[0, 0, arm / 2], scale=[0.3, 0.35, arm]),
            look("Axle", [0, -0.1, 0], [0.5, 0.5, 0.5], "metal", shape="cylinder"),
            obj("Tip", position=[0, 0, arm]),
        ])
        self.moving.append(obj(name, children=[hub], position=hub_pos, rotation=[0, self.heading, 0]))
        go = self.marker(self._rot_point(hub_pos, arm, go_angle))
        self.point(self.at(length / 2 - arm - 0.9, lane, 0.5), speed=2.0, stop=True, radius=0.5,
                   wait=(self.path("Moving", name, "Hub", "Tip"), go, 0.45))
        # Out of the arm's reach before edging back: a line straight to the middle of the deck's
        # end would graze the circle it sweeps.
        self.point(self.at(length / 2 + arm + 0.8, lane, 0.5), speed=5.5, radius=0.45)
        self.advance(length)
        self.point(self.at(-0.5, lane / 2, 0.5), speed=4.5)

    def _rot_point(self, centre, radius, angle):
        """Where a hand of `radius` points after turning `angle` degrees from the path's forward
        toward its right."""
        a = math.radians(angle)
        f, s = self.fwd(), self.right()
        return [centre[0] + radius * (f[0] * math.cos(a) + s[0] * math.sin(a)), centre[1],
                centre[2] + radius * (f[2] * math.cos(a) + s[2] * math.sin(a))]

    def slider(self, length=6.0, width=5.0, speed=2.0, lane=-1.4, block=2.0, at=None):
        """A blade wall sliding across the deck (Mx). The route waits until it has pushed into the
        lane and is on its way out again, then slips through behind it."""
        start = list(self.pos)
        self.slab(self.uid("SlideDeck"), start, length, width)
        stroke = (width - block) / 2 + 0.6
        where = length / 2 if at is None else at
        name = self.uid("Slider")
        side = 1 if lane < 0 else -1   # the end away from the lane
        wall = obj("Wall", [kinematic(), {"type": "BoxCollider"}, mesh("box", "blade"),
                            obstacle("Mx", Max=r(stroke), Speed=r(speed))],
                   tag="Blade", position=[0, 0, 0], scale=[block, 1.0, 0.6])
        self.moving.append(obj(name, children=[wall], position=self.at(where, 0, 0.5),
                               rotation=[0, self.heading, 0]))
        mark = 0.3
        near = self.marker(self.at(where, -side * stroke, 0.5))
        # From its mark short of the lane-side end: there and back out of the lane, then over to
        # the far end and back into it.
        clear_d = side * lane + block / 2 + 0.65 + stroke
        approach, through = 1.6, 4.5
        delay = crossing_delay(approach, 0.3, through, (mark + clear_d) / speed,
                               (mark + 4 * stroke - clear_d) / speed, name)
        self.point(self.at(where - approach, lane, 0.5), speed=2.0, stop=True, radius=0.35,
                   wait=(self.path("Moving", name, "Wall"), near, mark, delay))
        self.point(self.at(where + 1.2, lane, 0.5), speed=through, radius=0.6)
        self.advance(length)
        self.point(self.at(-0.5, 0, 0.5), speed=4.5)

    def crusher(self, length=6.0, width=4.0, speed=1.2, stroke=1.5, depth=1.4, at=None):
        """A block coming down onto the deck and lifting again (My)."""
        start = list(self.pos)
        self.slab(self.uid("CrushDeck"), start, length, width)
        where = length / 2 if at is None else at
        name = self.uid("Crusher")
        anchor_y = stroke + 0.5
        block = obj("Block", [kinematic(), {"type": "BoxCollider"}, mesh("box", "blade"),
                              obstacle("My", Max=r(stroke), Speed=r(speed))],
                    tag="Blade", position=[0, 0, 0], scale=[width + 0.4, 1.0, depth])
        pillars = [look("PostL", [-(width / 2 + 0.5), 2.0, 0], [0.3, 4.0, 0.3], "metal"),
                   look("PostR", [width / 2 + 0.5, 2.0, 0], [0.3, 4.0, 0.3], "metal"),
                   look("Top", [0, 4.1, 0], [width + 1.3, 0.3, 0.4], "metal")]
        self.moving.append(obj(name, children=[block] + pillars, position=self.at(where, 0, anchor_y),
                               rotation=[0, self.heading, 0]))
        top = self.marker(self.at(where, 0, anchor_y + stroke))
        self.point(self.at(where - depth / 2 - 1.2, 0, 0.5), speed=2.0, stop=True, radius=0.45,
                   wait=(self.path("Moving", name, "Block"), top, 0.3))
        self.point(self.at(where + depth / 2 + 1.0, 0, 0.5), speed=5.0, radius=0.6)
        self.advance(length)
        self.point(self.at(-0.5, 0, 0.5), speed=4.5)

    def pendulum(self, length=7.0, width=4.0, speed=70.0, swing=120.0, arm=4.4, height=5.0):
        """An arm swinging across the path (Rz) between swing/12 and swing degrees."""
        start = list(self.pos)
        self.slab(self.uid("SwingDeck"), start, length, width)
        name = self.uid("Pendulum")
        low = math.radians(swing / 12)
        pivot_side = -arm * math.sin(low)
        bob = obj("Arm", [kinematic(), obstacle("Rz", Max=r(swing), Speed=r(speed))], children=[
            obj("Rod", [mesh("box", "metal"), {"type": "BoxCollider"}], tag="Blade",
                position=[0, -arm / 2, 0], scale=[0.2, arm, 0.2]),
            obj("Bob", [mesh("sphere", "blade"), {"type": "SphereCollider", "radius": 0.5}],
                tag="Blade", position=[0, -arm, 0], scale=[0.9, 0.9, 0.9]),
            obj("Tip", position=[0, -arm, 0]),
        ], rotation=[0, 0, swing / 2])
        frame = [look("PostL", [-(width / 2 + 0.4), height / 2, 0], [0.25, height, 0.25], "metal"),
                 look("PostR", [width / 2 + 0.4, height / 2, 0], [0.25, height, 0.25], "metal"),
                 look("Beam", [0, height, 0], [width + 1.1, 0.25, 0.25], "metal")]
        anchor = obj(name, children=frame + [obj("Pivot", children=[bob],
                                                 position=[r(pivot_side), height, 0])],
                     position=self.at(length / 2), rotation=[0, self.heading, 0])
        self.moving.append(anchor)
        # Go while the arm is high on the right.
        hi = math.radians(swing)
        up = self.at(length / 2, pivot_side + arm * math.sin(hi), height - arm * math.cos(hi))
        self.point(self.at(length / 2 - 1.8, 0, 0.5), speed=2.0, stop=True, radius=0.45,
                   wait=(self.path("Moving", name, "Pivot", "Arm", "Tip"), self.marker(up), 0.5))
        self.point(self.at(length / 2 + 1.5, 0, 0.5), speed=5.0, radius=0.6)
        self.advance(length)
        self.point(self.at(-0.5, 0, 0.5), speed=4.5)

    def paddles(self, length=8.0, width=4.0, speed=60.0, arm=2.1, go_angle=40.0):
        """A wheel of two paddles turning about an axle across the path (Rx); the lower paddle
        sweeps along the deck in the direction of travel."""
        start = list(self.pos)
        self.slab(self.uid("PaddleDeck"), start, length, width)
        name = self.uid("Paddles")
        hub_h = arm + 0.05
        wheel = obj("Wheel", [kinematic(), obstacle("Rx", Speed=r(speed), ToggleR=True)], children=[
            obj("PaddleA", [mesh("box", "blade"), {"type": "BoxCollider"}], tag="Blade",
                position=[0, -arm / 2, 0], scale=[width - 0.2, arm, 0.25]),
            obj("PaddleB", [mesh("box", "blade"), {"type": "BoxCollider"}], tag="Blade",
                position=[0, arm / 2, 0], scale=[width - 0.2, arm, 0.25]),
            look("Axle", [0, 0, 0], [width + 1.0, 0.3, 0.3], "metal"),
            obj("Tip", position=[0, -arm, 0]),
        ])
        frame = [look("PostL", [-(width / 2 + 0.5), hub_h / 2, 0], [0.3, hub_h, 0.3], "metal"),
                 look("PostR", [width / 2 + 0.5, hub_h / 2, 0], [0.3, hub_h, 0.3], "metal")]
        self.moving.append(obj(name, children=frame + [wheel], position=self.at(length / 2, 0, hub_h),
                               rotation=[0, self.heading, 0]))
        # The paddle tip's position go_angle degrees past the bottom, moving forward.
        a = math.radians(go_angle)
        go = self.at(length / 2 + arm * math.sin(a), 0, hub_h - arm * math.cos(a))
        self.point(self.at(length / 2 - arm - 1.2, 0, 0.5), speed=2.0, stop=True, radius=0.45,
                   wait=(self.path("Moving", name, "Wheel", "Tip"), self.marker(go), 0.35))
        self.point(self.at(length / 2 + arm + 1.0, 0, 0.5), speed=5.0, radius=0.6)
        self.advance(length)
        self.point(self.at(-0.5, 0, 0.5), speed=4.5)

    def piston(self, length=6.0, width=1.6, speed=1.6, reach=2.0, side=1, at=None):
        """A blade pushing in across a narrow path from one side and back (Mz of a piece turned
        across the path). The route waits for it to punch in, then runs past as it draws back."""
        start = list(self.pos)
        self.slab(self.uid("PistonDeck"), start, length, width, self.edge_material)
        where = length / 2 if at is None else at
        name = self.uid("Piston")
        stroke = reach / 2
        rest = width / 2 + 0.3 + stroke  # middle of the stroke, out over the water
        ram = obj("Ram", [kinematic(), {"type": "BoxCollider"}, mesh("box", "blade"),
                          obstacle("Mz", Max=r(stroke), Speed=r(speed))],
                  tag="Blade", position=[0, 0, 0], scale=[0.8, 0.9, reach + 0.4])
        anchor_pos = self.at(where, side * rest, 0.45)
        self.moving.append(obj(name, children=[ram], position=anchor_pos,
                               rotation=[0, self.heading - 90 * side, 0]))
        mark = 0.3
        home = self.marker(self.at(where, side * (rest - stroke), 0.45))
        # The ram reaches into the ball's way beyond this point of its stroke.
        blocks = width / 2 - 0.5
        approach, through = 2.0, 4.0
        delay = crossing_delay(approach, 0.4, through, (mark + stroke - blocks) / speed,
                               (mark + stroke - blocks + 2 * (blocks + stroke)) / speed, name)
        self.point(self.at(where - approach, 0, 0.5), speed=2.0, stop=True, radius=0.3,
                   wait=(self.path("Moving", name, "Ram"), home, mark, delay))
        self.point(self.at(where + 1.2, 0, 0.5), speed=through, radius=0.45)
        self.advance(length)
        self.point(self.at(-0.4, 0, 0.5), speed=4.0, radius=0.45)

    # ---- forks

    def fork(self, split, left, right, take, length, rejoin=6.0, width=12.0):
        """The path splits on a wide deck into two lanes `split` metres either side, each built by
        its function from the same cursor; they rejoin `length` metres on. The route takes one."""
        self.slab(self.uid("Split"), self.pos, 5.0, width)
        self.advance(5.0)
        self.point(self.at(-2.0, 0, 0.5), speed=4.0)
        base, heading = list(self.pos), self.heading
        ends = []
        for side, build in ((-1, left), (1, right)):
            self.pos = self.at(0, side * split, 0, origin=base)
            self.heading = heading
            recording = (side < 0) == (take == "left")
            saved = (list(self.points), list(self.route_paths))
            marks = list(self.markers)
            self.point(self.at(-1.0, 0, 0.5), speed=3.5)
            build(self)
            if not recording:
                self.points, self.route_paths = saved
                self.markers = marks
            ends.append(list(self.pos))
        self.heading = heading
        y = ends[0][1]
        assert all(abs(e[1] - y) < 1e-6 for e in ends), "fork lanes end at different heights"
        # Each lane runs on to the merge deck.
        for e in ends:
            self.heading = heading
            d = (e[0] - base[0]) * self.fwd()[0] + (e[2] - base[2]) * self.fwd()[2]
            assert d <= length + 1e-6, "a fork lane is longer than the fork"
            if length - d > 1e-3:
                self.slab(self.uid("Lane"), e, length - d, 4.0)
        self.pos = self.at(length, 0, y - base[1], origin=base)
        self.slab(self.uid("Merge"), self.pos, rejoin, width)
        self.advance(rejoin)
        self.point(self.at(-rejoin / 2, 0, 0.5), speed=4.0)

    # ---- the finish

    def boat(self, pier=6.0, celebrate=False):
        """A pier ending in the boat: the ball drops off the pier over the stern into a well it
        cannot climb out of. The well is the finish trigger."""
        self.slab(self.uid("Pier"), self.pos, pier, 4.0, "wood")
        posts = []
        for k in range(int(pier // 2) + 1):
            for s in (-1, 1):
                posts.append(look("Post%d%s" % (k, "LR"[s > 0]), self.at(k * 2.0, s * 2.1, -1.4),
                                  [0.3, 1.7, 0.3], "trunk", shape="cylinder"))
        self.advance(pier)
        self.point(self.at(-1.5, 0, 0.5), speed=4.0)
        length, width, drop, wall = 6.0, 4.0, 0.8, 1.6
        h = self.heading
        inner = width - 0.6
        centre = self.at(length / 2)
        floor_y = -drop
        hull = self.theme.hull
        parts = [
            solid("Floor", [0, floor_y - 0.2, 0], [inner, 0.4, length - 0.6], "wood"),
            solid("Port", [-(width / 2 - 0.15), floor_y + wall / 2 - 0.4, 0], [0.3, wall + 0.4, length],
                  hull),
            solid("Starboard", [width / 2 - 0.15, floor_y + wall / 2 - 0.4, 0], [0.3, wall + 0.4, length],
                  hull),
            solid("Stern", [0, (floor_y - 0.4) / 2, -(length / 2 - 0.15)], [inner, -floor_y + 0.4, 0.3],
                  hull),
            solid("Bow", [0, floor_y + wall / 2 - 0.2, length / 2 - 0.25], [inner, wall + 0.8, 0.5], hull),
            look("Keel", [0, floor_y - 0.9, 0], [width - 0.2, 1.0, length - 0.4], hull),
            look("Stripe", [0, floor_y - 0.3, 0], [width + 0.05, 0.25, length + 0.05], "hull_stripe"),
        ] + self.rigging(floor_y + wall, length)
        children = parts
        if celebrate:
            bursts = []
            for k in range(6):
                a = math.radians(60 * k)
                bursts.append(obj("Burst%d" % k, [{
                    "type": "ParticleSystem", "playOnAwake": False, "burst": 70, "rate": 25,
                    "duration": 2.5, "lifetime": 2.2, "speed": 6.5, "size": 0.22, "gravity": 0.5,
                    "color": [[1, 0.3, 0.3, 1], [1, 0.8, 0.2, 1], [0.3, 0.9, 0.4, 1],
                              [0.3, 0.6, 1, 1], [0.9, 0.4, 1, 1], [1, 1, 1, 1]][k],
                    "colorEnd": [1, 1, 1, 0], "seed": k + 1}],
                    position=[r(3.2 * math.sin(a)), 2.0, r(3.2 * math.cos(a))]))
            children = children + [obj("CelebrationParticles", children=bursts, position=[0, 1.0, 0])]
        boat = obj("Boat", [{"type": "BoxCollider", "isTrigger": True,
                             "size": [r(inner - 0.2), 1.4, r(length - 1.0)], "center": [0, r(floor_y + 0.6), 0.3]}],
                   children=children, tag="Boat", position=centre, rotation=[0, h, 0])
        self.finish = obj("Finish", children=posts + [boat])
        self.point(self.at(0.9, 0, 0.5), speed=3.0, radius=0.5)
        self.point(add(self.at(length / 2 + 0.6), [0, floor_y + 0.5, 0]), speed=2.5, radius=0.4, stop=True)
        self.advance(length)

    def rigging(self, deck_y, length):
        """What stands on the boat above its well, one of three kinds by the course's number, so
        no two courses in a row end at the same boat. Drawn only: the well stays as it is."""
        kind = self.number % 3
        t = self.theme
        if kind == 0:  # a sloop: one mast, one sail
            return [
                look("Cabin", [0, deck_y + 0.5, length / 2 - 0.9], [2.4, 1.0, 1.2], "hull"),
                look("Mast", [0, deck_y + 2.2, length / 2 - 1.0], [0.15, 2.2, 0.15], "flag_pole",
                     shape="cylinder"),
                look("Sail", [0, deck_y + 2.4, length / 2 - 1.8], [0.05, 2.6, 1.4], t.sail),
            ]
        if kind == 1:  # a launch: a wheelhouse and a funnel
            return [
                look("Cabin", [0, deck_y + 0.7, length / 2 - 1.0], [2.8, 1.4, 1.6], "hull"),
                look("Roof", [0, deck_y + 1.5, length / 2 - 1.0], [3.0, 0.2, 1.8], t.sail),
                look("Funnel", [0, deck_y + 2.1, length / 2 - 1.3], [0.5, 0.6, 0.5], t.accent,
                     shape="cylinder"),
            ]
        return [  # a ketch: two masts, two sails, a pennant
            look("Cabin", [0, deck_y + 0.4, length / 2 - 0.8], [2.0, 0.8, 1.0], "hull"),
            look("Mast", [0, deck_y + 2.6, length / 2 - 0.8], [0.15, 2.6, 0.15], "flag_pole",
                 shape="cylinder"),
            look("Sail", [0, deck_y + 2.8, length / 2 - 1.7], [0.05, 3.0, 1.5], t.sail),
            look("Mizzen", [0, deck_y + 1.8, -length / 2 + 0.9], [0.12, 1.8, 0.12], "flag_pole",
                 shape="cylinder"),
            look("MizzenSail", [0, deck_y + 1.9, -length / 2 + 0.3], [0.05, 1.8, 1.0], t.sail),
            look("Pennant", [0, deck_y + 5.3, length / 2 - 1.1], [0.05, 0.3, 0.6], t.accent),
        ]

    def start_gate(self, length=8.0, width=6.0):
        """An arch over the start deck in the setting's colours, with a line across the deck where
        the roll begins. Drawn only: nothing to bump into."""
        t = self.theme
        h = self.heading
        gate = self.at(length - 1.5)
        half = width / 2 + 0.35
        parts = [
            # High enough that the chase camera passes under the banner.
            look("PostL", [-half, 2.3, 0], [0.35, 2.3, 0.35], t.accent, shape="cylinder"),
            look("PostR", [half, 2.3, 0], [0.35, 2.3, 0.35], t.accent, shape="cylinder"),
            look("Banner", [0, 4.55, 0], [2 * half + 0.5, 0.7, 0.12], t.sail),
            look("Line", [0, 0.015, 0], [width, 0.03, 0.4], t.accent),
        ]
        self.scenery.append(obj("StartGate", children=parts, position=gate, rotation=[0, h, 0]))

    # ---- the file

    def bounds(self):
        xs, zs = [], []
        for group in (self.track, self.moving):
            for o in group:
                p = o.get("position", [0, 0, 0])
                xs.append(p[0])
                zs.append(p[2])
        return min(xs), max(xs), min(zs), max(zs)

    def build(self, settings_time=None, par=None):
        """The course as one prefab object."""
        assert self.finish is not None, "a course ends at the boat"
        x0, x1, z0, z1 = self.bounds()
        cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
        sx, sz = (x1 - x0) + 160, (z1 - z0) + 160
        water = obj("Water", [mesh("plane", self.theme.water),
                              {"type": "BoxCollider", "size": [10, 0.2, 10], "center": [0, -0.1, 0]}],
                    tag="Water", position=[cx, -2.5, cz], scale=[sx / 10, 1, sz / 10])
        settings = {"type": "Level_Settings", "is_TimeBased": settings_time is not None,
                    "Level_Instructions": "%s: %s" % (self.title, self.intro),
                    "BallPosition": self.path("BallStart")}
        if settings_time is not None:
            settings["Total_minutes"] = float(settings_time // 60)
            settings["Total_seconds"] = float(settings_time % 60)
        route = {"type": "CourseRoute", "parSeconds": float(par), "points": self.route_paths}
        children = [
            obj("BallStart", position=[0, 0.6, -3]),
            water,
            obj("Track", children=self.track),
            obj("Moving", children=self.moving),
            obj("CheckPointList", children=self.checkpoints),
            self.finish,
            obj("Scenery", children=self.scenery) if self.scenery else None,
            obj("Route", [route], children=self.points + self.markers),
        ]
        # Hidden until the level set-up shows the one being played.
        return obj(self.name, [settings], children=[c for c in children if c], active=False)
