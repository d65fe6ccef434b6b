"""The courses of the gameplay scene, in play order: one prefab per course under
content/courses/ and the theme whose scenery (content/environments/<theme>.json) surrounds it.

The course files are the source of truth; tools/content/make_courses.py wrote their first version.
Scenes that play the courses (the gameplay scene, the mode scenes) take their containers from
here, so every scene shows the same courses in the same order.
"""

COURSES = [
    ("course01", "lagoon"), ("course02", "lagoon"), ("course03", "harbour"), ("course04", "reef"),
    ("course05", "lagoon"), ("course06", "harbour"), ("course07", "cliffs"), ("course08", "sunset"),
    ("course09", "reef"), ("course10", "harbour"), ("course11", "cliffs"), ("course12", "mangrove"),
    ("course13", "lagoon"), ("course14", "sunset"), ("course15", "storm"), ("course16", "harbour"),
    ("course17", "mangrove"), ("course18", "reef"), ("course19", "cliffs"), ("course20", "storm"),
    ("course21", "sunset"), ("course22", "ice"), ("course23", "mangrove"), ("course24", "storm"),
    ("course25", "ice"), ("course26", "harbour"), ("course27", "reef"), ("course28", "cliffs"),
    ("course29", "mangrove"), ("course30", "ice"), ("course31", "storm"), ("course32", "sunset"),
]


def course_prefabs():
    """The course files, relative to content/."""
    return ["courses/%s.json" % stem for stem, _ in COURSES]


def level_instances():
    """Children of a scene's Levels_Container: one course each, in order."""
    return [{"prefab": path} for path in course_prefabs()]


def environment_instances():
    """Children of a scene's Environment_Container: course i's scenery is child i."""
    return [{"prefab": "environments/%s.json" % theme, "name": "Environment%02d" % (i + 1)}
            for i, (_, theme) in enumerate(COURSES)]
