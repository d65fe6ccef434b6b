"""The eight settings the courses are built in: deck and water materials, and the far scenery of
each (content/environments/<theme>.json), placed around a course by the gameplay scene."""
import math
import random

from course_kit import look, obj


class Theme:
    """`hull`, `sail` and `accent` colour the start gate and the boat at the finish."""

    def __init__(self, key, deck, edge, water, build, hull="hull", sail="sail", accent="flag"):
        self.key = key
        self.deck = deck
        self.edge = edge
        self.water = water
        self.build = build
        self.hull = hull
        self.sail = sail
        self.accent = accent

    @property
    def prefab(self):
        return "environments/%s.json" % self.key


MATERIALS = {
    "deck_plank": {"color": [0.78, 0.6, 0.4, 1]},
    "deck_sand": {"color": [0.93, 0.84, 0.62, 1]},
    "deck_coral": {"color": [0.95, 0.62, 0.52, 1]},
    "deck_stone": {"color": [0.62, 0.64, 0.68, 1]},
    "deck_moss": {"color": [0.66, 0.76, 0.47, 1]},
    "deck_dusk": {"color": [0.85, 0.55, 0.4, 1]},
    "deck_slate": {"color": [0.7, 0.72, 0.76, 1]},
    "deck_ice": {"color": [0.85, 0.93, 1.0, 1], "smoothness": 0.7},
    "edge_teal": {"color": [0.12, 0.32, 0.4, 1]},
    "edge_rope": {"color": [0.85, 0.75, 0.5, 1]},
    "edge_violet": {"color": [0.82, 0.74, 0.98, 1]},
    "edge_rust": {"color": [0.7, 0.35, 0.2, 1]},
    "edge_leaf": {"color": [0.3, 0.6, 0.3, 1]},
    "edge_gold": {"color": [0.55, 0.3, 0.2, 1]},
    "edge_steel": {"color": [0.55, 0.6, 0.65, 1], "smoothness": 0.7},
    "edge_frost": {"color": [0.86, 0.94, 1.0, 1], "smoothness": 0.7},
    "water_lagoon": {"color": [0.15, 0.7, 0.75, 0.9], "shader": "water", "smoothness": 0.9},
    "water_harbour": {"color": [0.12, 0.38, 0.55, 0.9], "shader": "water", "smoothness": 0.9},
    "water_reef": {"color": [0.1, 0.55, 0.85, 0.9], "shader": "water", "smoothness": 0.9},
    "water_deep": {"color": [0.05, 0.25, 0.5, 0.9], "shader": "water", "smoothness": 0.9},
    "water_green": {"color": [0.2, 0.42, 0.3, 0.9], "shader": "water", "smoothness": 0.9},
    "water_sunset": {"color": [0.45, 0.3, 0.5, 0.9], "shader": "water", "smoothness": 0.9},
    "water_storm": {"color": [0.18, 0.27, 0.3, 0.9], "shader": "water", "smoothness": 0.9},
    "water_ice": {"color": [0.3, 0.55, 0.7, 0.9], "shader": "water", "smoothness": 0.9},
    "rock": {"color": [0.5, 0.48, 0.45, 1]},
    "rock_dark": {"color": [0.28, 0.28, 0.3, 1]},
    "coral_pink": {"color": [1.0, 0.5, 0.6, 1]},
    "coral_orange": {"color": [1.0, 0.6, 0.25, 1]},
    "ice": {"color": [0.92, 0.97, 1.0, 1], "smoothness": 0.8},
    "leaves_dark": {"color": [0.15, 0.4, 0.2, 1]},
    "buoy_red": {"color": [0.9, 0.2, 0.15, 1]},
    "buoy_white": {"color": [0.97, 0.97, 0.95, 1]},
    "roof_red": {"color": [0.75, 0.25, 0.2, 1]},
    "wall_cream": {"color": [0.95, 0.9, 0.8, 1]},
    "sun_disc": {"color": [1.0, 0.7, 0.35, 1], "shader": "unlit"},
    "hull_red": {"color": [0.78, 0.18, 0.15, 1]},
    "hull_yellow": {"color": [0.98, 0.8, 0.2, 1]},
    "hull_navy": {"color": [0.1, 0.18, 0.38, 1]},
    "hull_wood": {"color": [0.55, 0.36, 0.2, 1]},
    "sail_blue": {"color": [0.45, 0.7, 0.95, 1]},
    "sail_red": {"color": [0.9, 0.35, 0.25, 1]},
}


def ring(rnd, count, near, far):
    """Places around the courses' area: the start lies at the origin and courses run toward +Z."""
    for k in range(count):
        a = 2 * math.pi * (k + rnd.uniform(0.1, 0.9)) / count
        d = rnd.uniform(near, far)
        yield k, [d * math.sin(a), 0.0, 90 + d * math.cos(a) * 1.3]


def island(name, p, rnd, size, palms=True):
    kids = [look("Sand", [0, -2.6, 0], [size * 2, 4, size * 2], "sand", shape="sphere")]
    if palms:
        for k in range(rnd.randint(1, 3)):
            dx, dz = rnd.uniform(-size / 2, size / 2), rnd.uniform(-size / 2, size / 2)
            h = rnd.uniform(2.5, 4.0)
            kids.append(look("Trunk%d" % k, [dx, h / 2 - 0.6, dz], [0.5, h / 2, 0.5], "trunk",
                             shape="cylinder"))
            kids.append(look("Leaves%d" % k, [dx, h - 0.4, dz], [3.2, 1.1, 3.2], "palm", shape="sphere"))
    return obj(name, children=kids, position=[p[0], -2.0, p[2]])


def rock(name, p, rnd, size, material="rock"):
    h = size * rnd.uniform(1.5, 4.0)
    return obj(name, children=[
        look("Stack", [0, h / 2 - 3, 0], [size, h, size * rnd.uniform(0.7, 1.2)], material,
             rotation=[0, rnd.uniform(0, 90), rnd.uniform(-6, 6)]),
        look("Cap", [0, h - 3, 0], [size * 1.1, size * 0.5, size * 1.1], material, shape="sphere"),
    ], position=p)


def lighthouse(name, p):
    kids = [look("Base", [0, -1.5, 0], [9, 3, 9], "rock", shape="sphere")]
    for k in range(5):
        kids.append(look("Band%d" % k, [0, 1 + 2.2 * k, 0], [3.2 - 0.2 * k, 1.1, 3.2 - 0.2 * k],
                         "buoy_red" if k % 2 == 0 else "buoy_white", shape="cylinder"))
    kids.append(look("Lamp", [0, 12.4, 0], [2.2, 1.2, 2.2], "flag", shape="cylinder"))
    kids.append(look("Roof", [0, 13.8, 0], [2.6, 0.8, 2.6], "roof_red", shape="sphere"))
    return obj(name, children=kids, position=p)


def moored_boat(name, p, rnd):
    yaw = rnd.uniform(0, 360)
    return obj(name, children=[
        look("Hull", [0, -2.2, 0], [3.0, 1.2, 7.0], "hull"),
        look("Stripe", [0, -2.5, 0], [3.05, 0.3, 7.05], "hull_stripe"),
        look("Cabin", [0, -1.1, -1], [2.0, 1.0, 2.4], "hull"),
        look("Mast", [0, 1.0, 0.8], [0.15, 2.8, 0.15], "flag_pole", shape="cylinder"),
        look("Sail", [0, 1.2, 1.6], [0.05, 3.4, 1.5], "sail"),
    ], position=p, rotation=[0, yaw, 0])


def shed(name, p, rnd):
    w, d, h = rnd.uniform(5, 9), rnd.uniform(5, 8), rnd.uniform(3, 5)
    return obj(name, children=[
        look("Pier", [0, -1.8, 0], [w + 3, 0.6, d + 3], "wood"),
        look("Walls", [0, h / 2 - 1.5, 0], [w, h, d], "wall_cream"),
        look("Roof", [0, h - 1.2, 0], [w + 0.6, 0.7, d + 0.6], "roof_red"),
    ], position=p, rotation=[0, rnd.uniform(0, 90), 0])


def coral(name, p, rnd):
    kids = []
    for k in range(rnd.randint(3, 6)):
        s = rnd.uniform(0.8, 2.2)
        kids.append(look("Branch%d" % k, [rnd.uniform(-3, 3), s / 2 - 2.2, rnd.uniform(-3, 3)],
                         [s * 0.6, s * 1.6, s * 0.6], rnd.choice(["coral_pink", "coral_orange"]),
                         shape="sphere"))
    return obj(name, children=kids, position=p)


def mangrove(name, p, rnd):
    kids = []
    for k in range(4):
        a = k * math.pi / 2
        kids.append(look("Root%d" % k, [1.2 * math.cos(a), -1.8, 1.2 * math.sin(a)], [0.3, 1.2, 0.3],
                         "trunk", shape="cylinder", rotation=[25 * math.sin(a), 0, 25 * math.cos(a)]))
    h = rnd.uniform(3, 5)
    kids.append(look("Trunk", [0, h / 2 - 1.2, 0], [0.6, h / 2, 0.6], "trunk", shape="cylinder"))
    kids.append(look("Crown", [0, h, 0], [5, 2.4, 5], "leaves_dark", shape="sphere"))
    return obj(name, children=kids, position=p)


def berg(name, p, rnd):
    s = rnd.uniform(4, 10)
    return obj(name, children=[
        look("Ice", [0, -1, 0], [s * 1.4, s * 0.8, s], "ice", rotation=[0, rnd.uniform(0, 90), 0]),
        look("Peak", [0, s * 0.3, 0], [s * 0.7, s * 0.6, s * 0.6], "ice", shape="sphere"),
    ], position=p)


def build_lagoon(rnd):
    return [island("Isle%d" % k, p, rnd, rnd.uniform(5, 10)) for k, p in ring(rnd, 9, 60, 120)]


def build_harbour(rnd):
    out = [lighthouse("Lighthouse", [-70, 0, 60])]
    out += [moored_boat("Moored%d" % k, p, rnd) for k, p in ring(rnd, 6, 50, 90)]
    out += [shed("Shed%d" % k, [75 + rnd.uniform(-8, 8), 0, -20 + 45 * k], rnd) for k in range(4)]
    return out


def build_reef(rnd):
    out = [coral("Coral%d" % k, p, rnd) for k, p in ring(rnd, 14, 45, 100)]
    out += [island("Isle%d" % k, p, rnd, rnd.uniform(4, 7), palms=k % 2 == 0)
            for k, p in ring(rnd, 4, 90, 130)]
    return out


def build_cliffs(rnd):
    return [rock("Stack%d" % k, p, rnd, rnd.uniform(4, 9)) for k, p in ring(rnd, 12, 55, 120)]


def build_mangrove(rnd):
    return [mangrove("Tree%d" % k, p, rnd) for k, p in ring(rnd, 16, 40, 100)]


def build_sunset(rnd):
    out = [island("Isle%d" % k, p, rnd, rnd.uniform(5, 9)) for k, p in ring(rnd, 6, 70, 130)]
    out.append(look("Sun", [40, 30, 400], [60, 60, 1], "sun_disc", shape="sphere"))
    return out


def build_storm(rnd):
    out = [rock("Crag%d" % k, p, rnd, rnd.uniform(5, 11), "rock_dark") for k, p in ring(rnd, 10, 50, 120)]
    out.append(obj("Wreck", children=[
        look("Hull", [0, -2.5, 0], [4, 2, 12], "wood", rotation=[0, 0, 18]),
        look("Mast", [0, 1.5, 2], [0.3, 4, 0.3], "trunk", shape="cylinder", rotation=[0, 0, 30]),
    ], position=[-55, 0, 150], rotation=[0, 35, 0]))
    out.append(lighthouse("Lighthouse", [80, 0, 200]))
    return out


def build_ice(rnd):
    return [berg("Berg%d" % k, p, rnd) for k, p in ring(rnd, 12, 50, 120)]


THEMES = {
    "lagoon": Theme("lagoon", "deck_sand", "edge_teal", "water_lagoon", build_lagoon,
                    "hull", "sail", "buoy_red"),
    "harbour": Theme("harbour", "deck_plank", "edge_rope", "water_harbour", build_harbour,
                     "hull_red", "sail", "hull_stripe"),
    "reef": Theme("reef", "deck_coral", "edge_violet", "water_reef", build_reef,
                  "hull_yellow", "sail_blue", "coral_pink"),
    "cliffs": Theme("cliffs", "deck_stone", "edge_rust", "water_deep", build_cliffs,
                    "hull_navy", "sail", "buoy_red"),
    "mangrove": Theme("mangrove", "deck_moss", "edge_leaf", "water_green", build_mangrove,
                      "hull_wood", "sail_red", "flag"),
    "sunset": Theme("sunset", "deck_dusk", "edge_gold", "water_sunset", build_sunset,
                    "hull_navy", "sail_red", "coral_orange"),
    "storm": Theme("storm", "deck_slate", "edge_steel", "water_storm", build_storm,
                   "hull_yellow", "sail_red", "buoy_white"),
    "ice": Theme("ice", "deck_ice", "edge_frost", "water_ice", build_ice,
                 "hull_red", "sail_blue", "hull_stripe"),
}


def environment(key):
    """The far scenery of one theme as a prefab object."""
    rnd = random.Random(key)
    return obj("Environment_" + key, children=THEMES[key].build(rnd))
