#!/usr/bin/env python3
"""Writes the game's scenes, prefabs and materials into content/ as JSON.

The gameplay scene places the course files listed in courses.py (content/courses/, written first
by make_courses.py and edited by hand since); this script does not touch them. Run by hand after
changing a screen; the output is committed.
"""
import copy
import json
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(__file__))

import courses  # noqa: E402

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "content")
LEVEL_COUNT = len(courses.COURSES)
TRAYS = 4
PER_TRAY = LEVEL_COUNT // TRAYS


def write(rel, data):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


# ------------------------------------------------------------------ materials

MATERIALS = {
    "ball_default": {"color": [1.0, 0.55, 0.15, 1], "smoothness": 0.6},
    "ball_blue": {"color": [0.2, 0.5, 1.0, 1], "smoothness": 0.6},
    "ball_green": {"color": [0.3, 0.85, 0.35, 1], "smoothness": 0.6},
    "ball_pink": {"color": [1.0, 0.4, 0.7, 1], "smoothness": 0.6},
    "ball_gold": {"color": [1.0, 0.8, 0.2, 1], "smoothness": 0.85},
    "ball_purple": {"color": [0.55, 0.35, 0.85, 1], "smoothness": 0.6},
    "sand": {"color": [0.93, 0.83, 0.6, 1]},
    "wood": {"color": [0.62, 0.42, 0.25, 1]},
    "stone": {"color": [0.6, 0.62, 0.66, 1]},
    "grass": {"color": [0.42, 0.72, 0.35, 1]},
    "moving": {"color": [1.0, 0.82, 0.2, 1]},
    "blade": {"color": [0.85, 0.2, 0.2, 1], "smoothness": 0.8},
    "metal": {"color": [0.7, 0.72, 0.75, 1], "smoothness": 0.8},
    "flag": {"color": [0.2, 0.8, 0.4, 1]},
    "flag_pole": {"color": [0.95, 0.95, 0.95, 1]},
    "hull": {"color": [0.95, 0.95, 0.97, 1]},
    "hull_stripe": {"color": [0.1, 0.35, 0.7, 1]},
    "sail": {"color": [0.98, 0.96, 0.9, 1]},
    "water": {"color": [0.1, 0.45, 0.7, 0.9], "shader": "water", "smoothness": 0.9},
    "palm": {"color": [0.2, 0.6, 0.25, 1]},
    "trunk": {"color": [0.5, 0.35, 0.2, 1]},
    "sky_day": {"shader": "skybox", "color": [0.35, 0.6, 0.95, 1], "colorBottom": [0.85, 0.92, 1, 1]},
    "sky_dawn": {"shader": "skybox", "color": [0.45, 0.45, 0.8, 1], "colorBottom": [1.0, 0.75, 0.6, 1]},
    "sky_dusk": {"shader": "skybox", "color": [0.2, 0.25, 0.55, 1], "colorBottom": [0.95, 0.55, 0.45, 1]},
    "sky_haze": {"shader": "skybox", "color": [0.55, 0.7, 0.85, 1], "colorBottom": [0.9, 0.9, 0.85, 1]},
}
SKIES = ["materials/sky_day", "materials/sky_dawn", "materials/sky_dusk", "materials/sky_haze"]
THEMES = ["sand", "wood", "stone", "grass"]


# ------------------------------------------------------------------ object helpers

def obj(name, components=None, children=None, position=None, rotation=None, scale=None, tag=None,
        active=True):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if not active:
        o["active"] = False
    if position is not None:
        o["position"] = [round(v, 3) for v in position]
    if rotation is not None:
        o["rotation"] = [round(v, 3) for v in rotation]
    if scale is not None:
        o["scale"] = [round(v, 3) for v in scale]
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def mesh(shape, material):
    return {"type": "MeshRenderer", "mesh": shape, "materials": ["materials/" + material]}


# ------------------------------------------------------------------ user interface

def rect(anchor_min=(0.5, 0.5), anchor_max=None, pos=(0, 0), size=(100, 100), pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "anchorMin": list(anchor_min),
            "anchorMax": list(anchor_max if anchor_max else anchor_min),
            "anchoredPosition": list(pos), "sizeDelta": list(size), "pivot": list(pivot)}


STRETCH = dict(anchor_min=(0, 0), anchor_max=(1, 1), size=(0, 0))


def image(sprite=None, color=(1, 1, 1, 1), raycast=True, **kw):
    c = {"type": "Image", "color": list(color), "raycastTarget": raycast}
    if sprite:
        c["sprite"] = "sprites/%s.png" % sprite
    c.update(kw)
    return c


def text(value, size=32, color=(0.1, 0.15, 0.25, 1), align="Center"):
    return {"type": "Text", "text": value, "fontSize": size, "color": list(color),
            "alignment": align, "raycastTarget": False}


def act(op, arg=None, target="Controller", component="LevelManager", arg_type=None):
    a = {"target": target, "component": component, "op": op}
    if arg is not None:
        a["arg"] = arg
    if arg_type:
        a["argType"] = arg_type
    return a


def label(name, value, font=32, color=(0.1, 0.15, 0.25, 1), **r):
    return obj(name, [rect(**r), text(value, font, color)])


def button(name, caption, actions, pos=(0, 0), size=(260, 84), anchor=(0.5, 0.5),
           color=(0.1, 0.55, 0.8, 1), text_color=(1, 1, 1, 1), sprite="button", icon=None,
           children=None):
    kids = list(children or [])
    if icon:
        kids.append(obj("Icon", [rect(size=(size[1] * 0.7, size[1] * 0.7)),
                                 image(icon, raycast=False)]))
    if caption:
        kids.append(label("Label", caption, int(size[1] * 0.42), text_color, **STRETCH))
    return obj(name, [rect(anchor, pos=pos, size=size), image(sprite, color),
                      {"type": "Button", "onClick": actions}], children=kids)


DIM = (0.02, 0.05, 0.12, 0.6)


def portrait(o, **r):
    """Gives o another place on a screen taller than wide (rect's arguments)."""
    c = rect(**r)
    c["type"] = "PortraitRect"
    o["components"].append(c)
    return o


def upright(dialog, size, places):
    """Gives a dialog's panel its upright size and the named children of the panel (a path of
    names below it, "Trays/Tray0") their upright places."""
    body = find(dialog, "Body")
    portrait(body, size=size)
    for path, r in places.items():
        o = body
        for name in path.split("/"):
            # "Item[2]": the third child of that name.
            name, _, index = name.partition("[")
            o = [c for c in o.get("children", []) if c.get("name") == name][int(index[:-1] or 0)]
        portrait(o, **r)
    return dialog


def panel(name, children, size=(760, 560), color=(1, 1, 1, 1), dim=True, active=False):
    """A dialog: an opaque panel on a dimmed backdrop, one shown at a time, fitted to the safe
    area by the interface layer."""
    body = obj("Body", [rect(size=size), image("panel", color)], children=children)
    comps = [rect(**STRETCH)]
    if dim:
        comps.append(image("white", DIM))
    comps.append({"type": "Dialog"})
    return obj(name, comps, children=[body], active=active)


def loading_panel(active):
    return obj("Panel_Loading", [rect(**STRETCH), image("white", (0.05, 0.35, 0.55, 1))], children=[
        obj("Loading", [rect(pos=(0, 80), size=(512, 256)), image("logo", raycast=False)]),
        obj("BarBack", [rect(pos=(0, -120), size=(640, 28)), image("button", (1, 1, 1, 0.3))]),
        obj("Loading_Bar", [rect(pos=(0, -120), size=(640, 28)),
                            image("button", (1, 0.8, 0.2, 1), fillMethod="Horizontal", fillAmount=0)]),
        obj("Loading_Spin", [rect(pos=(0, -200), size=(80, 80)),
                             image("ring", (1, 1, 1, 1), fillMethod="Radial360", fillAmount=0)]),
        label("Percentage", "0%", 30, (1, 1, 1, 1), pos=(0, -160), size=(300, 40)),
    ], active=active)


def settings_panel():
    return panel("Panel_Settings", [
        label("Title", "Settings", 48, pos=(0, 190), size=(600, 70)),
        button("Music", None, [act("MusicHandler")], pos=(-200, 30), size=(150, 150),
               sprite="music_on", color=(0.1, 0.55, 0.8, 1)),
        button("Sound", None, [act("SoundHandler")], pos=(0, 30), size=(150, 150),
               sprite="sound_on", color=(0.1, 0.55, 0.8, 1)),
        button("Vibration", None, [act("VibrationHandler")], pos=(200, 30), size=(150, 150),
               sprite="vibration_on", color=(0.1, 0.55, 0.8, 1)),
        label("MusicLabel", "Music", 26, pos=(-200, -75), size=(180, 40)),
        label("SoundLabel", "Sound", 26, pos=(0, -75), size=(180, 40)),
        label("VibrationLabel", "Vibration", 26, pos=(200, -75), size=(180, 40)),
        button("Close", "Close", [act("SettingClose")], pos=(0, -190)),
    ])


SETTINGS_REFS = {
    "Panel_Settings": "Canvas/Panel_Settings",
    # The switch pictures live on each button's icon.
    "Music_Menu": "Canvas/Panel_Settings/Body/Music",
    "Sound_Menu": "Canvas/Panel_Settings/Body/Sound",
    "Vibtate_Menu": "Canvas/Panel_Settings/Body/Vibration",
    "M_ON": "sprites/music_on.png", "M_OFF": "sprites/music_off.png",
    "S_ON": "sprites/sound_on.png", "S_OFF": "sprites/sound_off.png",
    "V_ON": "sprites/vibration_on.png", "V_OFF": "sprites/vibration_off.png",
}


def audio(name, clip, loop=False, volume=1.0):
    return obj(name, [{"type": "AudioSource", "clip": "audio/%s.wav" % clip, "loop": loop,
                       "volume": volume}])


def canvas(children):
    return obj("Canvas", [{"type": "Canvas", "referenceResolution": [1280, 720],
                           "matchWidthOrHeight": 0.5}, rect(**STRETCH)], children=children)


def camera(name="Main Camera", position=(0, 5, -10), rotation=(20, 0, 0), components=None):
    return obj(name, [{"type": "Camera", "fieldOfView": 60, "farClip": 600}] + (components or []),
               tag="MainCamera", position=position, rotation=rotation)


def light():
    return obj("Sun", [{"type": "Light", "kind": "Directional", "intensity": 1.1}],
               rotation=[50, -30, 0])


# ------------------------------------------------------------------ scenes

def gameplay_scene():
    levels, envs = courses.level_instances(), courses.environment_instances()
    hearts = [obj("Heart%d" % k, [rect((0, 1), pos=(140 + 70 * k, -60), size=(60, 60),
                                       pivot=(0.5, 0.5)), image("heart", raycast=False)])
              for k in range(3)]
    stars = []
    for n in (1, 2, 3):
        stars.append(obj("star%d" % n, [rect(pos=(0, 120), size=(420, 120))], children=[
            obj("Star%d" % k, [rect(pos=(-130 + 130 * k, 0), size=(110, 110)),
                               image("star" if k < n else "star_empty", raycast=False)])
            for k in range(3)], active=False))
    msgs = [
        label("TimeOver", "Time over!", 64, (1, 0.35, 0.3, 1), pos=(0, 120), size=(800, 90)),
        label("WatchOut", "Watch out!", 64, (1, 0.85, 0.2, 1), pos=(0, 120), size=(800, 90)),
        label("HurryUp", "Hurry up!", 64, (1, 0.85, 0.2, 1), pos=(0, 120), size=(800, 90)),
    ]
    for m in msgs:
        m["active"] = False
    ui = canvas([
        obj("Panel_GamePlay", [rect(**STRETCH)], children=[
            portrait(obj("LevelFrame", [rect((0.5, 1), pos=(0, -50), size=(300, 70)),
                                        image("button", (0.05, 0.2, 0.35, 0.75), raycast=False)],
                         children=[label("LevelNo_Display", "Lv. 1", 34, (1, 1, 1, 1), **STRETCH)],
                         active=False), anchor_min=(0.5, 1), pos=(0, -135), size=(300, 70)),
            obj("Balance", [rect((1, 1), pos=(-150, -50), size=(220, 64)),
                            image("button", (0.05, 0.2, 0.35, 0.75), raycast=False)], children=[
                obj("Coin", [rect((0, 0.5), pos=(34, 0), size=(48, 48)), image("coin", raycast=False)]),
                label("MyBalance_Display", "0", 32, (1, 1, 1, 1), pos=(24, 0), size=(150, 50)),
            ]),
            button("Pause", None, [act("Pause")], anchor=(0, 1), pos=(60, -60), size=(84, 84),
                   sprite="circle", color=(0.05, 0.2, 0.35, 0.8), icon="pause"),
            obj("Attempts", [rect(**STRETCH)], children=hearts),
            portrait(obj("TimeDown", [rect((0.5, 1), pos=(0, -125), size=(220, 60)),
                                      image("button", (0.9, 0.3, 0.25, 0.85), raycast=False)],
                         children=[label("TimeDown_Display", "00:59", 34, (1, 1, 1, 1), **STRETCH)],
                         active=False), anchor_min=(0.5, 1), pos=(0, -215), size=(220, 60)),
            obj("Msgs", [rect(**STRETCH)], children=msgs),
            obj("Counter_Image", [rect(pos=(0, 60), size=(160, 200)),
                                  image("count_3", raycast=False)], active=False),
        ]),
        obj("Panel_Controls", [rect(**STRETCH)], children=[
            obj("Joystick", [rect((0, 0), pos=(190, 190), size=(260, 260)), image("joystick_base"),
                             {"type": "Joystick", "handle": "Canvas/Panel_Controls/Joystick/Knob",
                              "handleRange": 100}],
                children=[obj("Knob", [rect(size=(120, 120)), image("joystick_knob", raycast=False)])]),
            obj("Jump", [rect((1, 0), pos=(-170, 170), size=(170, 170)),
                         image("control_disc"), {"type": "JoystickButton",
                                                             "buttonName": "Jump"}],
                children=[label("Label", "Jump", 36, (1, 1, 1, 1), **STRETCH)]),
        ]),
        obj("BlockControls", [rect(**STRETCH), image("white", (0, 0, 0, 0))]),
        panel("Panel_Pause", [
            label("Title", "Paused", 52, pos=(0, 190), size=(600, 70)),
            button("Resume", "Resume", [act("Pause_Resume")], pos=(0, 80)),
            button("Restart", "Restart", [act("LoadScene", 1)], pos=(0, -20)),
            button("Settings", "Settings", [act("Setting")], pos=(0, -120)),
            button("Menu", "Menu", [act("LoadScene", 0)], pos=(0, -220), color=(0.55, 0.6, 0.65, 1)),
        ], size=(560, 560)),
        settings_panel(),
        obj("Panel_LevelFailed", [rect(**STRETCH), image("white", (0.1, 0.02, 0.02, 0.6)),
                                  {"type": "Dialog"}], children=[
            obj("Body", [rect(size=(700, 520)), image("panel")], children=[
                label("Title", "Level failed", 56, (0.8, 0.2, 0.15, 1), pos=(0, 180), size=(640, 80)),
                button("Retry", "Try again", [act("LoadScene", 1)], pos=(-150, -170)),
                button("Menu", "Menu", [act("LoadScene", 0)], pos=(150, -170), color=(0.55, 0.6, 0.65, 1)),
                obj("WatchAd", [rect(pos=(0, 20), size=(620, 200)),
                                image("button", (0.95, 0.95, 1, 1), raycast=False)], children=[
                    label("Offer", "Out of tries! Watch a video to keep going?", 28,
                          pos=(0, 50), size=(600, 60)),
                    button("Watch", "Watch video", [act("Ad_Handler", "ShowRewardedAd")], pos=(0, -40),
                           size=(320, 84), color=(0.95, 0.6, 0.1, 1)),
                ], active=False),
            ]),
        ], active=False),
        panel("Panel_NoAd_Available", [
            label("Title", "No video available right now.", 34, pos=(0, 60), size=(560, 80)),
            button("Ok", "OK", [act("DisableObject", {"object": "Canvas/Panel_NoAd_Available"})],
                   pos=(0, -90)),
        ], size=(620, 340)),
        panel("Panel_LevelComplete", stars + [
            label("Title", "Level complete!", 56, (0.1, 0.5, 0.2, 1), pos=(0, 220), size=(700, 80)),
            label("Reward", "+25 coins", 34, (0.75, 0.5, 0.05, 1), pos=(0, 35), size=(400, 50)),
            label("BestCaption", "Best", 24, pos=(-200, -30), size=(180, 36)),
            label("NowCaption", "Left", 24, pos=(0, -30), size=(180, 36)),
            label("TotalCaption", "Limit", 24, pos=(200, -30), size=(180, 36)),
            label("PreviousTime", "00:00", 34, pos=(-200, -70), size=(180, 44)),
            label("CurrentTime", "00:00", 34, pos=(0, -70), size=(180, 44)),
            label("TotalTime", "00:00", 34, pos=(200, -70), size=(180, 44)),
            button("Next", "Next level", [act("PlayNext")], pos=(-150, -200)),
            button("Menu", "Menu", [act("LoadScene", 0)], pos=(150, -200), color=(0.55, 0.6, 0.65, 1)),
        ], size=(760, 600)),
        panel("Panel_GameComplete", [
            label("Title", "Every course cleared!", 52, (0.1, 0.5, 0.2, 1), pos=(0, 130), size=(700, 80)),
            label("Body", "You reached the last boat. More tides soon.", 30, pos=(0, 30), size=(660, 60)),
            button("Menu", "Menu", [act("LoadScene", 0)], pos=(0, -150)),
        ], size=(760, 460)),
        upright(panel("Panel_Tutorial", [
            label("Title", "How to play", 52, pos=(0, 190), size=(640, 70)),
            label("Line1", "Roll with the joystick, WASD or the arrows.", 28, pos=(0, 90), size=(680, 44)),
            label("Line2", "Jump with the button or Space.", 28, pos=(0, 40), size=(680, 44)),
            label("Line3", "Water and blades send you back to the last flag.", 28, pos=(0, -10),
                  size=(680, 44)),
            label("Line4", "Roll into the boat to finish.", 28, pos=(0, -60), size=(680, 44)),
            button("Ok", "Let's go", [act("Tutorial_Ok")], pos=(0, -180)),
        ]), (640, 800), {
            # Upright the lines get room for two rows each rather than shrinking.
            "Title": dict(pos=(0, 310), size=(600, 70)),
            "Line1": dict(pos=(0, 190), size=(580, 86)), "Line2": dict(pos=(0, 90), size=(580, 86)),
            "Line3": dict(pos=(0, -10), size=(580, 86)), "Line4": dict(pos=(0, -110), size=(580, 86)),
            "Ok": dict(pos=(0, -290), size=(260, 84))}),
        loading_panel(active=True),
    ])
    # The celebration rides in front of the camera, so it shows wherever the course ends.
    celebration = obj("Celebration", [{"type": "ParticleSystem", "playOnAwake": True, "loop": True,
                                       "rate": 80, "lifetime": 2, "speed": 6, "size": 0.2,
                                       "gravity": 0.4, "color": [1, 0.85, 0.2, 1],
                                       "colorEnd": [1, 0.3, 0.6, 0]}],
                      position=[0, 1.5, 7], active=False)
    # The ferry that brought the ball, moored beside every course's start; the late courses end
    # with fireworks of their own (CelebrationParticles in each of those course files) instead.
    ferry = obj("Boat", children=[
        obj("Hull", [mesh("box", "hull")], position=[0, -1.9, 0], scale=[3.4, 1.4, 8]),
        obj("Stripe", [mesh("box", "hull_stripe")], position=[0, -2.2, 0], scale=[3.45, 0.3, 8.05]),
        obj("Cabin", [mesh("box", "hull")], position=[0, -0.7, -1.2], scale=[2.4, 1.2, 3]),
        obj("Mast", [mesh("cylinder", "flag_pole")], position=[0, 1.2, 1], scale=[0.15, 2.4, 0.15]),
        obj("Sail", [mesh("box", "sail")], position=[0, 1.4, 1.8], scale=[0.05, 3, 1.5]),
    ], position=[-6.5, 0, -4], rotation=[0, -8, 0])
    ball = obj("Ball", [
        mesh("sphere", "ball_default"),
        {"type": "SphereCollider", "radius": 0.5},
        {"type": "Rigidbody", "mass": 1, "angularDrag": 0.05},
        {"type": "Ball1", "WaterSplash": {"prefab": "prefabs/water_splash.json"},
         "BallParts": {"prefab": "prefabs/ball_parts.json"}, "checkPointControl": "CheckPoints"},
        {"type": "BallUserControl1"},
    ], tag="Player", position=[0, 0.6, -2])
    controller = {
        "type": "LevelManager", "IsGamePlay": True, "CalculateStars": True,
        "skyboxes": SKIES, "LevelStart_Sfx": "Audio/LevelStart",
        "Levels_Container": "Levels_Container", "Environment_Container": "Environment_Container",
        "Ball": "Ball", "BallRenderer": "Ball", "m_Rigidbody": "Ball", "checkPointControl": "CheckPoints",
        "Panel_GamePlay": "Canvas/Panel_GamePlay", "Panel_Pause": "Canvas/Panel_Pause",
        "Panel_Loading": "Canvas/Panel_Loading", "BlockControls": "Canvas/BlockControls",
        "Panel_Controls": "Canvas/Panel_Controls", "Control": ["Canvas/Panel_Controls"],
        "LevelNo_Display": "Canvas/Panel_GamePlay/LevelFrame/LevelNo_Display",
        "MyBalance_Display": "Canvas/Panel_GamePlay/Balance/MyBalance_Display",
        "Counter_Image": "Canvas/Panel_GamePlay/Counter_Image",
        "Counter_Texture": ["sprites/count_3.png", "sprites/count_2.png", "sprites/count_1.png"],
        "Star": ["Canvas/Panel_GamePlay/Attempts/Heart%d" % k for k in range(3)],
        "TimeDown": "Canvas/Panel_GamePlay/TimeDown",
        "TimeDown_Display": "Canvas/Panel_GamePlay/TimeDown/TimeDown_Display",
        "Msgs": ["Canvas/Panel_GamePlay/Msgs/" + m["name"] for m in msgs],
        "WatchAd": "Canvas/Panel_LevelFailed/Body/WatchAd",
        "Panel_WatchAd": "Canvas/Panel_LevelFailed/Body/WatchAd",
        "Panel_NoAd_Available": "Canvas/Panel_NoAd_Available",
        "Panel_LevelFailed": "Canvas/Panel_LevelFailed",
        "Panel_LevelComplete": "Canvas/Panel_LevelComplete",
        "Panel_GameComplete": "Canvas/Panel_GameComplete",
        "Panel_Tutorial": "Canvas/Panel_Tutorial",
        "star1": "Canvas/Panel_LevelComplete/Body/star1",
        "star2": "Canvas/Panel_LevelComplete/Body/star2",
        "star3": "Canvas/Panel_LevelComplete/Body/star3",
        "PreviousTime": "Canvas/Panel_LevelComplete/Body/PreviousTime",
        "CurrentTime": "Canvas/Panel_LevelComplete/Body/CurrentTime",
        "TotalTime": "Canvas/Panel_LevelComplete/Body/TotalTime",
        "Celebration": "Main Camera/Celebration", "Boat": "Boat",
        "Alert_Sfx": "Audio/Alert", "Complete_Sfx": "Audio/Complete", "Fail_Sfx": "Audio/Fail",
        "Checkpoint_Sfx": "Audio/Checkpoint", "Click_Sfx": "Audio/Click", "BG_Music": "Audio/Music",
        "Loading_Bar": "Canvas/Panel_Loading/Loading_Bar", "Loading_Spin": "Canvas/Panel_Loading/Loading_Spin",
        "Loading": "Canvas/Panel_Loading/Loading", "Loading_Texture": ["sprites/logo.png"],
        "loading_Percentage_Display": "Canvas/Panel_Loading/Percentage",
    }
    controller.update(SETTINGS_REFS)
    cam = camera(position=(0, 4.5, -10), rotation=(22, 0, 0), components=[
        {"type": "SmoothFollow_Custom", "target": "Ball", "distance": 8, "height": 4.5,
         "rotationDamping": 0, "heightDamping": 3}])
    cam["children"] = [celebration]
    return {
        "name": "GamePlay",
        "renderSettings": {"skybox": SKIES[0], "fog": True, "fogColor": [0.75, 0.85, 0.95, 1],
                           "fogStart": 60, "fogEnd": 320, "ambient": [0.45, 0.47, 0.52, 1]},
        "objects": [
            obj("Controller", [controller]),
            obj("CheckPoints", [{"type": "CheckPointController"}]),
            cam, light(), ball, ferry,
            obj("Levels_Container", children=levels),
            obj("Environment_Container", children=envs),
            obj("Audio", children=[
                audio("Music", "music", loop=True, volume=0.5), audio("Click", "click"),
                audio("LevelStart", "level_start"), audio("Alert", "alert"),
                audio("Complete", "complete"), audio("Fail", "fail"),
                audio("Checkpoint", "checkpoint"),
            ]),
            ui,
        ],
    }


def level_button(i):
    # Two rows of four on each tray.
    column, row = i % PER_TRAY % 4, i % PER_TRAY // 4
    level = obj("Level", [rect(pos=(-225 + 150 * column, 75 - 150 * row), size=(120, 120)),
                         image("circle", (0.1, 0.55, 0.8, 1)),
                         {"type": "Button", "onClick": [act("Set_MySelected_Level", i)]}],
               children=[
                   obj("Lock", [rect(pos=(38, -38), size=(56, 56)), image("lock", raycast=False)]),
                   obj("Selected", [rect(size=(150, 150)), image("ring", (1, 0.8, 0.2, 1),
                                                                  raycast=False)], active=False),
                   label("Number", str(i + 1), 44, (1, 1, 1, 1), **STRETCH),
               ])
    # Upright: four rows of two.
    k = i % PER_TRAY
    return portrait(level, pos=(-80 + 160 * (k % 2), 225 - 150 * (k // 2)), size=(120, 120))


def menu_scene():
    trays = []
    for t in range(TRAYS):
        trays.append(portrait(obj("Tray%d" % t, [rect(pos=(0, 20), size=(800, 300))],
                                  children=[level_button(t * PER_TRAY + k) for k in range(PER_TRAY)],
                                  active=(t == 0)), pos=(0, 0), size=(400, 600)))
    ui = canvas([
        obj("Backdrop", [rect(**STRETCH), image("white", (0, 0, 0, 0), raycast=False)]),
        obj("Panel_Menu", [rect(**STRETCH)], children=[
            portrait(obj("Logo", [rect((0.5, 1), pos=(0, -135), size=(400, 200)),
                                  image("logo", raycast=False)]),
                     anchor_min=(0.5, 1), pos=(0, -260), size=(440, 220)),
            obj("Balance", [rect((1, 1), pos=(-150, -50), size=(220, 64)),
                            image("button", (0.05, 0.2, 0.35, 0.75), raycast=False)], children=[
                obj("Coin", [rect((0, 0.5), pos=(34, 0), size=(48, 48)), image("coin", raycast=False)]),
                label("MyBalance_Display", "0", 32, (1, 1, 1, 1), pos=(24, 0), size=(150, 50)),
            ]),
            button("Play", "Play", [act("Play_LevelSelection")], pos=(0, -30), size=(320, 100),
                   color=(0.95, 0.6, 0.1, 1)),
            button("Shop", "Shop", [act("Play_Inventory")], pos=(0, -175)),
            button("Settings", None, [act("Setting")], anchor=(0, 0), pos=(80, 80), size=(96, 96),
                   sprite="circle", icon="gear"),
            button("RateUs", "Rate", [act("RateUs")], anchor=(1, 0), pos=(-320, 70), size=(180, 72)),
            button("MoreGames", "More", [act("MoreGames")], anchor=(1, 0), pos=(-120, 70), size=(180, 72)),
            portrait(button("Privacy", "Privacy", [act("PrivacyPolicy")], anchor=(0, 0),
                            pos=(260, 70), size=(200, 72), color=(0.55, 0.6, 0.65, 1)),
                     anchor_min=(0.5, 0), pos=(0, 175), size=(200, 72)),
        ], active=False),
        upright(panel("Panel_PrivacyPolicy", [
            label("Title", "Welcome to Tiderun", 48, pos=(0, 190), size=(680, 70)),
            label("Body1", "We show ads to keep the game free.", 28, pos=(0, 90), size=(680, 44)),
            label("Body2", "Read how we treat your data in our privacy policy.", 28, pos=(0, 45),
                  size=(680, 44)),
            button("Read", "Privacy policy", [act("PolicyVisit")], pos=(0, -60), size=(340, 80),
                   color=(0.55, 0.6, 0.65, 1)),
            button("Accept", "Accept", [act("PolicyAccept")], pos=(0, -180), color=(0.2, 0.7, 0.35, 1)),
        ], active=False), (640, 760), {
            "Title": dict(pos=(0, 290), size=(600, 70)),
            "Body1": dict(pos=(0, 170), size=(580, 86)), "Body2": dict(pos=(0, 70), size=(580, 86)),
            "Read": dict(pos=(0, -90), size=(340, 80)), "Accept": dict(pos=(0, -250), size=(260, 84))}),
        upright(panel("Panel_LevelSelection", [
            label("Title", "Choose a course", 48, pos=(0, 200), size=(680, 70)),
            obj("Trays", [rect(**STRETCH)], children=trays),
            button("Left", None, [act("Previous", "LevelSelection")], pos=(-430, 20), size=(90, 90),
                   sprite="circle", icon="arrow_left"),
            button("Right", None, [act("Next", "LevelSelection")], pos=(430, 20), size=(90, 90),
                   sprite="circle", icon="arrow_right"),
            button("PlayLevel", "Play", [act("Play")], pos=(120, -190), color=(0.95, 0.6, 0.1, 1)),
            button("Close", "Back", [act("LevelSelectionClose")], pos=(-180, -190),
                   color=(0.55, 0.6, 0.65, 1)),
        ], size=(960, 560)), (640, 940), {
            "Title": dict(pos=(0, 400), size=(600, 70)),
            "Left": dict(pos=(-255, 0), size=(90, 90)), "Right": dict(pos=(255, 0), size=(90, 90)),
            "PlayLevel": dict(pos=(140, -390), size=(260, 84)),
            "Close": dict(pos=(-140, -390), size=(260, 84))}),
        panel("Panel_Inventory", [
            label("Title", "Shop", 48, pos=(0, 190), size=(600, 70)),
            label("Body", "New balls and boats are on their way.", 30, pos=(0, 40), size=(680, 50)),
            button("Close", "Back", [act("InventoryClose")], pos=(0, -180)),
        ]),
        settings_panel(),
        panel("Panel_Exit", [
            label("Title", "Leave the game?", 48, pos=(0, 90), size=(600, 70)),
            button("Yes", "Quit", [act("ExitYes")], pos=(-150, -80), color=(0.8, 0.3, 0.25, 1)),
            button("No", "Stay", [act("ExitNo")], pos=(150, -80)),
        ], size=(640, 380)),
        loading_panel(active=False),
        # Shown by the game itself when the progress store can only be read.
        obj("Notice_ReadOnly", [rect((0.5, 1), pos=(0, -22), size=(1000, 34)),
                                text("Progress will not be saved: the game cannot write its data folder",
                                     22, (1, 0.9, 0.55, 1)), {"type": "SafeAreaPanel"}],
            active=False),
    ])
    controller = {
        "type": "LevelManager", "IsMenu": True,
        "Panel_Menu": "Canvas/Panel_Menu", "Panel_PrivacyPolicy": "Canvas/Panel_PrivacyPolicy",
        "Panel_LevelSelection": "Canvas/Panel_LevelSelection", "Panel_Inventory": "Canvas/Panel_Inventory",
        "Panel_Exit": "Canvas/Panel_Exit", "Panel_Loading": "Canvas/Panel_Loading",
        "MyBalance_Display": "Canvas/Panel_Menu/Balance/MyBalance_Display",
        "Level_Tray": ["Canvas/Panel_LevelSelection/Body/Trays/Tray%d" % t for t in range(TRAYS)],
        "LevelButton": ["Canvas/Panel_LevelSelection/Body/Trays/Tray%d/Level[%d]" % (t, k)
                        for t in range(TRAYS) for k in range(PER_TRAY)],
        "LeftBtn": "Canvas/Panel_LevelSelection/Body/Left",
        "RightBtn": "Canvas/Panel_LevelSelection/Body/Right",
        "Click_Sfx": "Audio/Click", "BG_Music": "Audio/Music",
        "Loading_Bar": "Canvas/Panel_Loading/Loading_Bar", "Loading_Spin": "Canvas/Panel_Loading/Loading_Spin",
        "Loading": "Canvas/Panel_Loading/Loading", "Loading_Texture": ["sprites/logo.png"],
        "loading_Percentage_Display": "Canvas/Panel_Loading/Percentage",
    }
    controller.update(SETTINGS_REFS)
    island = obj("Island", children=[
        obj("Sand", [mesh("sphere", "sand")], position=[0, -2.3, 0], scale=[14, 4, 14]),
        obj("Trunk", [mesh("cylinder", "trunk")], position=[3, 1.6, 2], scale=[0.5, 2.0, 0.5]),
        obj("Leaves", [mesh("sphere", "palm")], position=[3, 3.7, 2], scale=[3.4, 1.2, 3.4]),
        obj("Ball", [mesh("sphere", "ball_default")], position=[-1.5, 0.5, -1]),
    ], position=[4.5, 0, 11])
    water = obj("Water", [mesh("plane", "water")], position=[0, -0.6, 40], scale=[40, 1, 40])
    return {
        "name": "MainMenu",
        "renderSettings": {"skybox": SKIES[0], "fog": True, "fogColor": [0.75, 0.85, 0.95, 1],
                           "fogStart": 60, "fogEnd": 320, "ambient": [0.45, 0.47, 0.52, 1]},
        "objects": [
            obj("Controller", [controller]),
            camera(position=(0, 3, -6), rotation=(8, 0, 0)),
            light(), island, water,
            obj("Audio", children=[audio("Music", "music", loop=True, volume=0.5),
                                   audio("Click", "click")]),
            ui,
        ],
    }


# ------------------------------------------------------------------ ball skins (scene 2)

# Tile name, material, shown name, owned from the start.
SKINS = [
    ("Sunset", "ball_default", "Sunset", True),
    ("Lagoon", "ball_blue", "Lagoon", True),
    ("Palm", "ball_green", "Palm", False),
    ("Coral", "ball_pink", "Coral", False),
    ("Treasure", "ball_gold", "Treasure", False),
    ("Dusk", "ball_purple", "Dusk", False),
]


def skin_action(op, arg=None):
    return act(op, arg, target="Screen", component="BallUnlockController")


def skin_tile(k, name, material, shown_name, owned):
    path = "Canvas/Tiles/" + name
    tile = obj(name, [
        rect(pos=(-375 + 150 * k, 10), size=(130, 130)),
        image("circle", MATERIALS[material]["color"]),
        {"type": "Button", "onClick": [skin_action("ClickedButton", {"object": path})]},
        {"type": "BallUnlockScript", "prefName": "Skin_" + name, "locked": not owned,
         "videoAdsIcon": path + "/Video", "tickBox": path + "/TickBox",
         "tick": path + "/TickBox/Tick", "attachedMaterial": "materials/" + material},
    ], children=[
        label("Name", shown_name, 26, (1, 1, 1, 1), pos=(0, -100), size=(150, 36)),
        obj("TickBox", [rect((1, 0), pos=(-16, 16), size=(48, 48)),
                        image("circle", (1, 1, 1, 0.95), raycast=False)], children=[
            obj("Tick", [rect(size=(40, 40)), image("tick", raycast=False)])]),
        # The video badge covers a locked tile and asks for the video that unlocks it.
        obj("Video", [rect(size=(100, 100)), image("circle", (0.05, 0.2, 0.35, 0.85)),
                      {"type": "Button", "onClick": [skin_action("UnlockBall", {"object": path + "/Video"})]}],
            children=[obj("Icon", [rect(size=(50, 50)), image("play", raycast=False)])]),
    ])
    return portrait(tile, pos=(-200 + 200 * (k % 3), 120 - 270 * (k // 3)), size=(130, 130))


def skins_scene():
    # After a course is chosen: pick the ball, or let each course pick one of those you own.
    ui = canvas([
        obj("Backdrop", [rect(**STRETCH), image("white", (0.05, 0.35, 0.55, 1))]),
        portrait(label("Title", "Choose your ball", 60, (1, 1, 1, 1), anchor_min=(0.5, 1),
                       pos=(0, -90), size=(640, 90)),
                 anchor_min=(0.5, 1), pos=(0, -170), size=(680, 80)),
        portrait(label("Hint", "Tap a ball to roll with it; watch a video to unlock a new one.", 28,
                       (0.85, 0.93, 1, 1), anchor_min=(0.5, 1), pos=(0, -160), size=(1000, 44)),
                 anchor_min=(0.5, 1), pos=(0, -255), size=(680, 90)),
        obj("Tiles", [rect(**STRETCH)], children=[skin_tile(k, *s) for k, s in enumerate(SKINS)]),
        portrait(button("Random", None, [skin_action("SelectAllRandom")], pos=(-180, -180),
                        size=(340, 84), color=(0.05, 0.2, 0.35, 0.85), children=[
                            obj("Box", [rect((0, 0.5), pos=(46, 0), size=(48, 48)),
                                        image("circle", (1, 1, 1, 0.95), raycast=False)], children=[
                                obj("RandomTick", [rect(size=(40, 40)), image("tick", raycast=False)])]),
                            label("Label", "Random ball", 34, (1, 1, 1, 1), pos=(32, 0),
                                  size=(250, 60))]),
                 pos=(-180, -400), size=(340, 84)),
        portrait(button("Next", "Roll out", [skin_action("NextButtonClick")], pos=(190, -180),
                        size=(300, 100), color=(0.95, 0.6, 0.1, 1)),
                 pos=(190, -400), size=(300, 100)),
        button("Back", "Back", [skin_action("BackButtonCalled")], anchor=(0, 1), pos=(120, -70),
               size=(180, 72), color=(0.55, 0.6, 0.65, 1)),
        panel("Panel_Video", [
            label("Title", "Unlock this ball?", 44, pos=(0, 100), size=(600, 70)),
            label("Body", "Watch a short video to make it yours.", 28, pos=(0, 30), size=(600, 44)),
            button("Watch", "Watch video", [skin_action("ShowVideoAdNow")], pos=(-150, -90),
                   size=(280, 84), color=(0.95, 0.6, 0.1, 1)),
            button("Close", "Not now", [skin_action("VideoAdPopUpClose")], pos=(150, -90),
                   size=(280, 84), color=(0.55, 0.6, 0.65, 1)),
        ], size=(680, 340)),
        panel("Panel_NoVideo", [
            label("Title", "No video available right now.", 34, pos=(0, 40), size=(560, 70)),
            button("Ok", "OK", [skin_action("CloseInternetMessage")], pos=(0, -70)),
        ], size=(620, 300)),
        loading_panel(active=False),
    ])
    screen = {"type": "BallUnlockController",
              "allBalls": ["Canvas/Tiles/" + s[0] for s in SKINS],
              "selectRandomTick": "Canvas/Random/Box/RandomTick",
              "videoPopUpPanel": "Canvas/Panel_Video", "NoInternetAvailable": "Canvas/Panel_NoVideo"}
    controller = {
        "type": "LevelManager",
        "Panel_Loading": "Canvas/Panel_Loading", "Click_Sfx": "Audio/Click", "BG_Music": "Audio/Music",
        "Loading_Bar": "Canvas/Panel_Loading/Loading_Bar", "Loading_Spin": "Canvas/Panel_Loading/Loading_Spin",
        "Loading": "Canvas/Panel_Loading/Loading", "Loading_Texture": ["sprites/logo.png"],
        "loading_Percentage_Display": "Canvas/Panel_Loading/Percentage",
    }
    return {
        "name": "BallSelection",
        "renderSettings": {"skybox": SKIES[1]},
        "objects": [
            obj("Controller", [controller]),
            obj("Screen", [screen]),
            camera(position=(0, 1, -4), rotation=(0, 0, 0)), light(),
            obj("Audio", children=[audio("Music", "music", loop=True, volume=0.5),
                                   audio("Click", "click")]),
            ui,
        ],
    }


# ------------------------------------------------------------------ shop, modes, leaderboard

# Shop items: shown name and picture. Prices are indexed by the owned count after a find, so the
# first find (the second item owned) costs entry 2.
SHOP_ITEMS = [("Shell", "item_shell"), ("Starfish", "item_starfish"), ("Anchor", "item_anchor"),
              ("Lifebuoy", "item_lifebuoy"), ("Lighthouse", "item_lighthouse"),
              ("Pearl", "item_pearl")]
SHOP_PRICES = [0, 0, 25, 60, 100, 150, 200]
SHOP = "Canvas/Panel_Inventory/Body/"


def find(o, name):
    """The first child of o with that name."""
    return next(c for c in o.get("children", []) if c.get("name") == name)


def shop_item_button(i, picture):
    # Children by convention: 0 lock badge, 1 selection marker, 2 owned marker.
    return obj("Item", [rect(pos=(-325 + 130 * i, -40), size=(110, 110)),
                        image(picture), {"type": "Button", "onClick": [act("Set_MySelected_Item", i)]}],
               children=[
                   obj("Lock", [rect((1, 0), pos=(-14, 14), size=(46, 46)), image("lock", raycast=False)]),
                   obj("Selected", [rect(size=(136, 136)), image("ring", (1, 0.8, 0.2, 1), raycast=False)],
                       active=False),
                   obj("Owned", [rect((1, 1), pos=(-14, -14), size=(36, 36)), image("tick", raycast=False)],
                       active=False),
               ])


def shop_panel():
    trays = [obj("Tray%d" % i, [rect(pos=(0, 120), size=(320, 190))], children=[
        obj("Picture", [rect(pos=(0, 20), size=(140, 140)), image(picture, raycast=False)]),
        label("Name", name, 30, pos=(0, -78), size=(320, 40)),
    ], active=(i == 0)) for i, (name, picture) in enumerate(SHOP_ITEMS)]
    prices = ", ".join(str(p) for p in SHOP_PRICES[2:])
    p = panel("Panel_Inventory", [
        label("Title", "Beach finds", 48, pos=(0, 245), size=(600, 64)),
        obj("Trays", [rect(**STRETCH)], children=trays),
        obj("Items", [rect(**STRETCH)], children=[shop_item_button(i, p) for i, (_, p) in enumerate(SHOP_ITEMS)]),
        label("Prices", "Each find costs more: %s coins." % prices, 24, pos=(0, -128), size=(820, 36)),
        label("PaidCaption", "Last find:", 24, pos=(-330, -200), size=(160, 36)),
        label("ItemPrice", "-", 28, pos=(-230, -200), size=(80, 36)),
        button("Unlock", "Find an item", [act("UnlockRandom")], pos=(100, -205), size=(300, 84),
               color=(0.95, 0.6, 0.1, 1), children=[
                   obj("NewItem", [rect((1, 1), pos=(-8, -8), size=(40, 40)),
                                   image("circle", (0.98, 0.42, 0.33, 1), raycast=False)],
                       children=[label("Mark", "!", 30, (1, 1, 1, 1), **STRETCH)], active=False)]),
        button("Close", "Back", [act("InventoryClose")], pos=(350, -205), size=(180, 84),
               color=(0.55, 0.6, 0.65, 1)),
    ], size=(960, 600))
    # Upright: the finds in two rows of three, the buttons below.
    places = {"Title": dict(pos=(0, 400), size=(600, 64)),
              "Prices": dict(pos=(0, -240), size=(600, 36)),
              "PaidCaption": dict(pos=(-70, -300), size=(160, 36)),
              "ItemPrice": dict(pos=(40, -300), size=(80, 36)),
              "Unlock": dict(pos=(-90, -385), size=(300, 84)),
              "Close": dict(pos=(190, -385), size=(180, 84))}
    for i in range(len(SHOP_ITEMS)):
        places["Trays/Tray%d" % i] = dict(pos=(0, 230), size=(320, 190))
        places["Items/Item[%d]" % i] = dict(pos=(-140 + 140 * (i % 3), 20 - 140 * (i // 3)),
                                            size=(110, 110))
    return upright(p, (640, 900), places)


SHOP_REFS = {
    "ItemButton": [SHOP + "Items/Item[%d]" % i for i in range(len(SHOP_ITEMS))],
    "Inventory_Tray": [SHOP + "Trays/Tray%d" % i for i in range(len(SHOP_ITEMS))],
    "PriceList": SHOP_PRICES,
    "ItemPrice_Text": SHOP + "ItemPrice",
    "Unlock": SHOP + "Unlock",
    "NewItem_Notification": SHOP + "Unlock/NewItem",
    "ItemUnlocked_Popup": "Canvas/Panel_ItemUnlocked",
    "UnlockedItem_Image": "Canvas/Panel_ItemUnlocked/Body/Picture",
    "ItemUnlocked_Texture": ["sprites/%s.png" % p for _, p in SHOP_ITEMS],
}


def item_unlocked_popup():
    return panel("Panel_ItemUnlocked", [
        label("Title", "New find!", 48, pos=(0, 140), size=(500, 64)),
        obj("Picture", [rect(pos=(0, 20), size=(150, 150)), image("item_shell", raycast=False)]),
        button("Ok", "Great", [act("DisableObject", {"object": "Canvas/Panel_ItemUnlocked"})],
               pos=(0, -130)),
    ], size=(560, 420))


# Mode i plays in scene MODE_SCENES[i]; both reuse the gameplay scene's courses.
MODE_SCENES = [
    (3, "scenes/mode_timetrial.json", "TimeTrial", "Time trial", "Race the clock on every course",
     {"AllTimeBased": True}),
    (4, "scenes/mode_endless.json", "Endless", "Endless", "Course after course, no end",
     {"Endless": True}),
]


def mode_action(op, arg=None):
    return act(op, arg, target="ModeSelection", component="Script_ModeSelection")


def mode_button(i, title, blurb):
    # Children by convention: 0 lock badge, 1 selection marker.
    card = obj("Mode%d" % i, [rect(pos=(-210 + 420 * i, 30), size=(380, 230)),
                              image("button", (0.1, 0.55, 0.8, 1)),
                              {"type": "Button", "onClick": [mode_action("Set_Mode", i)]}], children=[
        obj("Lock", [rect((1, 1), pos=(-30, -30), size=(50, 50)), image("lock", raycast=False)]),
        obj("Selected", [rect((0.5, 0), pos=(0, 40), size=(200, 44)), image("button", (1, 0.8, 0.2, 1),
                                                                            raycast=False)],
            children=[label("Label", "Chosen", 26, **STRETCH)], active=False),
        label("Title", title, 42, (1, 1, 1, 1), pos=(0, 50), size=(360, 56)),
        label("Blurb", blurb, 21, (0.9, 0.95, 1, 1), pos=(0, -5), size=(360, 40)),
    ])
    return portrait(card, pos=(0, 160 - 260 * i), size=(380, 230))


def modes_panel():
    p = panel("Panel_Modes", [
        portrait(label("Title", "Game modes", 48, pos=(0, 220), size=(600, 64)),
                 pos=(0, 340), size=(600, 64)),
        obj("Modes", [rect(**STRETCH)], children=[
            mode_button(i, m[3], m[4]) for i, m in enumerate(MODE_SCENES)]),
        portrait(button("Play", "Play", [mode_action("LoadScene")], pos=(120, -190),
                        color=(0.95, 0.6, 0.1, 1)), pos=(140, -330), size=(260, 84)),
        portrait(button("Close", "Back", [act("DisableObject", {"object": "Canvas/Panel_Modes"})],
                        pos=(-180, -190), color=(0.55, 0.6, 0.65, 1)),
                 pos=(-140, -330), size=(260, 84)),
    ], size=(900, 560))
    portrait(find(p, "Body"), size=(620, 820))
    return p


def login_panels():
    return [
        panel("Panel_LoginFailed", [
            label("Title", "Could not sign in.", 40, pos=(0, 30), size=(560, 60)),
            label("Body", "Check your connection and try again.", 26, pos=(0, -30), size=(560, 40)),
        ], size=(620, 240)),
        panel("Panel_AskLogin", [
            label("Title", "Sign in to see the leaderboard.", 34, pos=(0, 0), size=(560, 60)),
        ], size=(620, 200)),
    ]


def with_progression(menu):
    """The menu with its shop, mode screen, leaderboard button and safe-area fitting."""
    canvas_obj = find_object(menu, "Canvas")
    children = canvas_obj["children"]
    at = next(i for i, c in enumerate(children) if c["name"] == "Panel_Inventory")
    children[at:at + 1] = [shop_panel(), item_unlocked_popup(), modes_panel()] + login_panels()
    menu_panel = find(canvas_obj, "Panel_Menu")
    menu_panel["components"].append({"type": "SafeAreaPanel"})
    shop = find(menu_panel, "Shop")
    shop["components"][0].update(rect(pos=(-140, -135), size=(250, 84)))
    portrait(shop, pos=(0, -150), size=(320, 84))  # upright, one column under the play button
    # The shop panel opens with the shop's own entry steps and every item button refreshed.
    shop["components"][2]["onClick"] = [act("Play_Inventory"), act("EnableInventory"),
                                        act("Inventory_Status")]
    menu_panel["children"] += [
        portrait(button("Modes", "Modes", [act("play_ClickSound"),
                                           act("EnableObject", {"object": "Canvas/Panel_Modes"})],
                        pos=(140, -135), size=(250, 84)),
                 pos=(0, -255), size=(320, 84)),
        button("Leaderboard", "Leaderboard", [act("play_ClickSound"),
                                              act("LoginGameServices", target="LeaderBoard",
                                                  component="LeaderBoardManager")],
               anchor=(0, 1), pos=(170, -60), size=(280, 72), color=(0.05, 0.2, 0.35, 0.85)),
    ]
    find_object(menu, "Controller")["components"][0].update(SHOP_REFS)
    menu["objects"] += [
        obj("ModeSelection", [{"type": "Script_ModeSelection", "clickSound": "Audio/Click",
                               "Mode": ["Canvas/Panel_Modes/Body/Modes/Mode%d" % i
                                        for i in range(len(MODE_SCENES))],
                               "Loading": "Canvas/Panel_Loading",
                               "loading_status": "Canvas/Panel_Loading/Percentage",
                               "Loading_Bar": "Canvas/Panel_Loading/Loading_Bar",
                               "Is_Load_Bar": True, "is_Load_Circle": True, "UnLock_Modes": True}]),
        obj("LeaderBoard", [{"type": "LeaderBoardManager",
                             "Panel_loginFailed": "Canvas/Panel_LoginFailed",
                             "Panel_AskLogin": "Canvas/Panel_AskLogin"}]),
        obj("SafeArea", [{"type": "SafeAreaDetection"}]),
    ]
    return menu


def find_object(scene, name):
    return next(o for o in scene["objects"] if o["name"] == name)


def with_safe_area(scene, panels):
    """Fits the named panels under the scene's canvas to the screen's safe area."""
    canvas_obj = find_object(scene, "Canvas")
    for name in panels:
        find(canvas_obj, name)["components"].append({"type": "SafeAreaPanel"})
    scene["objects"].append(obj("SafeArea", [{"type": "SafeAreaDetection"}]))
    return scene


def rewire_actions(o, fn):
    for c in o.get("components", []):
        if c.get("type") == "Button":
            c["onClick"] = [x for a in c["onClick"] for x in fn(a)]
    for child in o.get("children", []):
        rewire_actions(child, fn)


def mode_scene(gameplay, index, name, title, flags):
    """A game mode: the gameplay scene, courses and all, with the mode's switches, and its retry
    and next buttons staying in the mode."""
    scene = copy.deepcopy(gameplay)
    scene["name"] = name
    find_object(scene, "Controller")["components"][0].update(flags)

    def stay(a):
        if a.get("op") == "LoadScene" and a.get("arg") == 1:
            return [dict(a, arg=index)]
        if a.get("op") == "PlayNext":
            return [act("play_ClickSound"), act("LoadScene", index)]
        return [a]
    for o in scene["objects"]:
        rewire_actions(o, stay)
    hud = find(find_object(scene, "Canvas"), "Panel_GamePlay")
    hud["children"].append(portrait(label("ModeName", title, 28, (1, 1, 1, 1), anchor_min=(0, 1),
                                          pos=(200, -115), size=(240, 40)),
                                    anchor_min=(0.5, 1), pos=(0, -280), size=(240, 40)))
    return scene


def prefabs():
    write("prefabs/water_splash.json", obj("WaterSplash", [
        {"type": "ParticleSystem", "playOnAwake": True, "burst": 50, "rate": 0, "lifetime": 1.2,
         "speed": 5, "size": 0.18, "gravity": 1, "color": [0.75, 0.9, 1, 1], "colorEnd": [1, 1, 1, 0]},
    ]))
    pieces = []
    rnd = random.Random(5)
    for k in range(8):
        a = k * math.pi / 4
        pieces.append(obj("Piece%d" % k, [mesh("sphere", "ball_default"),
                                          {"type": "SphereCollider", "radius": 0.5},
                                          {"type": "Rigidbody", "mass": 0.1}],
                          position=[0.35 * math.cos(a), 0.3 + rnd.uniform(0, 0.3), 0.35 * math.sin(a)],
                          scale=[0.3, 0.3, 0.3]))
    write("prefabs/ball_parts.json", obj("BallParts", [{"type": "BallParticle"}], children=pieces))


# ------------------------------------------------------------------ ads and cross-promotion
# Kept apart from the screens above: these functions add the process-wide services to a finished
# scene, so the scene functions stay as they are.

MORE_GAMES_ICONS = 6


def build_settings():
    with open(os.path.join(ROOT, "settings.json")) as f:
        return json.load(f)


def ad_manager(settings):
    """The process-wide ad manager; a later scene's copy removes itself. It reads the ad unit ids
    of content/settings.json itself when the game starts, so the scene names none."""
    return obj("MobAdsNetwork", [{"type": "MobAdsNetwork", "PackageName": settings["packageId"]}])


def cross_promotion():
    """The process-wide cross-promotion fetcher with the menu's more-games panel, its icon places
    and the button that opens it. When the menu is loaded again the first fetcher takes these over
    from the new scene's copy. Its back-key scene switch stays off: on the menu the back key opens
    the exit question. With no fetchURL it asks the address of content/settings.json, which the
    command line may replace."""
    return obj("ServerIconAD", [{
        "type": "ServerIconAD", "switchSceneOnBack": False,
        "AdsPanel": "Canvas/Panel_MoreGames", "moreGamesButton": "Canvas/Panel_Menu/MoreGames",
        "iconsPlacements": ["Canvas/Panel_MoreGames/Body/Icons/Icon%d" % k
                            for k in range(MORE_GAMES_ICONS)]}])


def promo(op):
    return act(op, target="ServerIconAD", component="ServerIconAD")


def more_games_panel():
    icons = []
    for k in range(MORE_GAMES_ICONS):
        col, row = k % 3, k // 3
        icons.append(obj("Icon%d" % k, [
            rect(pos=(-200 + 200 * col, 60 - 170 * row), size=(150, 150)),
            image(None, (1, 1, 1, 1)),
            {"type": "Button", "onClick": []},
            {"type": "TSIconAds", "indexOfAd": k},
            {"type": "ScaleIcons"},
        ]))
    return panel("Panel_MoreGames", [
        label("Title", "More games", 48, pos=(0, 230), size=(680, 70)),
        label("Hint", "Tap a game to see it in the store; games appear once downloaded.",
              22, pos=(0, 178), size=(760, 36)),
        obj("Icons", [rect(size=(700, 360))], children=icons),
        button("All", "All our games", [act("MoreGames")], pos=(-160, -235), size=(300, 72),
               color=(0.55, 0.6, 0.65, 1)),
        button("Close", "Back", [act("play_ClickSound"), promo("CancelMoreGames")], pos=(160, -235),
               size=(220, 72)),
    ], size=(820, 600))


def ad_test_panel():
    """Buttons that drive the ad manager, the standalone video and the rewarded counts; reached
    from the menu's settings. The standalone video loads a second after the panel first opens, so
    nothing is requested before the player has accepted the privacy policy."""
    me = "Canvas/Panel_AdTest"
    def call(op, component="AdsCallingScript"):
        return act(op, target=me, component=component)
    grey = (0.55, 0.6, 0.65, 1)
    p = panel("Panel_AdTest", [
        label("Title", "Ad test", 48, pos=(0, 230), size=(680, 70)),
        button("Initialize", "Start ads", [call("InitializeAds")], pos=(-190, 130), size=(330, 76)),
        button("ShowBanner", "Show banner", [call("ShowBanner")], pos=(190, 130), size=(330, 76)),
        button("HideBanner", "Hide banner", [call("HideBanner")], pos=(190, 40), size=(330, 76)),
        button("Interstitial", "Interstitial", [call("ShowIntersitial")], pos=(-190, 40),
               size=(330, 76)),
        button("Rewarded", "Rewarded video", [call("ShowRewardedAd")], pos=(-190, -50),
               size=(330, 76)),
        button("Standalone", "Standalone video", [call("ShowRewardedAd", "RewardedVideo")],
               pos=(190, -50), size=(330, 76)),
        label("SuccessLabel", "Rewarded", 28, pos=(-250, -140), size=(200, 44)),
        label("successCount", "0", 36, pos=(-110, -140), size=(100, 44)),
        label("FailLabel", "Failed", 28, pos=(90, -140), size=(200, 44)),
        label("failCOunt", "0", 36, pos=(220, -140), size=(100, 44)),
        button("Close", "Back", [act("DisableObject", me, arg_type="object")], pos=(0, -235),
               size=(220, 72), color=grey),
    ], size=(820, 600))
    p["components"] += [
        {"type": "AdsCallingScript", "successCount": me + "/Body/successCount",
         "failCOunt": me + "/Body/failCOunt"},
        {"type": "RewardedVideo", "activeScene": "MainMenu"},
    ]
    return p


def find_child(o, name):
    for c in o.get("children", []):
        if c["name"] == name:
            return c
    raise KeyError(name)


def with_menu_services(scene):
    settings = build_settings()
    scene["objects"] = [ad_manager(settings), cross_promotion()] + scene["objects"]
    ui = next(o for o in scene["objects"] if o["name"] == "Canvas")
    # Under the loading panel, which must cover everything.
    at = next(i for i, c in enumerate(ui["children"]) if c["name"] == "Panel_Loading")
    ui["children"].insert(at, more_games_panel())
    ui["children"].insert(at + 1, ad_test_panel())
    settings = find_child(find_child(ui, "Panel_Settings"), "Body")
    # A developer's tool: shown only with the developer switch.
    ad_test = button(
        "AdTest", "Ad test", [act("play_ClickSound"),
                              act("EnableObject", "Canvas/Panel_AdTest", arg_type="object")],
        pos=(280, -190), size=(150, 56), color=(0.55, 0.6, 0.65, 1))
    ad_test = {"name": ad_test.pop("name"), "active": False, **ad_test}
    settings["children"].append(ad_test)
    scene["objects"].append(obj("DeveloperSwitch", [
        {"type": "DeveloperSwitch", "objects": ["Canvas/Panel_Settings/Body/AdTest"]}]))
    more = find_child(find_child(ui, "Panel_Menu"), "MoreGames")
    more["components"][-1]["onClick"] = [act("play_ClickSound"), promo("MoreGamesClicked")]
    return scene


def with_gameplay_services(scene):
    scene["objects"] = [ad_manager(build_settings())] + scene["objects"]
    return scene


def main():
    for name, m in MATERIALS.items():
        write("materials/%s.json" % name, m)
    prefabs()
    write("scenes/menu.json", with_menu_services(with_progression(menu_scene())))
    gameplay = with_safe_area(with_gameplay_services(gameplay_scene()),
                              ["Panel_GamePlay", "Panel_Controls"])
    write("scenes/gameplay.json", gameplay)
    write("scenes/skins.json", with_safe_area(skins_scene(),
                                              ["Title", "Hint", "Tiles", "Random", "Next", "Back"]))
    for index, path, name, title, _, flags in MODE_SCENES:
        write(path, mode_scene(gameplay, index, name, title, flags))
    write("build.json", ["scenes/menu.json", "scenes/gameplay.json", "scenes/skins.json"] +
          [m[1] for m in MODE_SCENES])


if __name__ == "__main__":
    main()
