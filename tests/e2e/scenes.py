"""Packages the end-to-end checks open: the demo scene, the demo with a camera position, a corner message
and a script that uses them, written with the demo's own writer, and the showcase scene."""
import math
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, 'data', 'demo'))
sys.path.insert(0, os.path.join(ROOT, 'data', 'showcase'))
sys.path.insert(0, os.path.join(ROOT, 'tools'))
import make_demo  # noqa: E402
import make_showcase  # noqa: E402
from make_resources import write_zip  # noqa: E402

DEMO_PACKAGE = os.path.join(ROOT, 'data', 'demo', 'KavroDemo.zip')
SHOWCASE_PACKAGE = os.path.join(ROOT, 'data', 'showcase', 'KavroShowcase.zip')

# The corner message: a square of one strong colour that nothing else in the demo shows.
MESSAGE_COLOUR = (255, 0, 255)
MESSAGE_SIZE = (200, 80)
# Where the script puts the camera: south-west of the crossing, looking at it.
CROSSING_EYE = (1440.0, 112.0, 1215.0)
CROSSING_VIEW = (1500.0, 100.0, 1275.0)
SCRIPT_END = 6.0  # seconds


def camera_lines(positions):
    """The scene's camera positions: (name, eye, view point) each."""
    out = ['  cameraPosition.size = %d' % len(positions)]
    for n, (name, eye, view) in enumerate(positions, 1):
        out.append('  cameraPosition.name[%d] = "%s"' % (n, name))
        for i, v in enumerate(eye, 1):
            out.append('  cameraPosition.eye[%d, %d] = %s' % (n, i, make_demo.fmt(v)))
        for i, v in enumerate(view, 1):
            out.append('  cameraPosition.viewPoint[%d, %d] = %s' % (n, i, make_demo.fmt(v)))
    return out


def script_lines():
    """A camera position, a message in the top left corner, and "Tour": the message shows, the camera
    goes to the position and turns 90 degrees, the message goes, the script ends."""
    r, g, b = MESSAGE_COLOUR
    out = camera_lines([('Crossing', CROSSING_EYE, CROSSING_VIEW)])
    out += ['  scriptMessageList.size = 1', '  scriptMessageList.name[1] = "Welcome"',
            '  scriptMessageList.line[1, 1] = "Welcome to the crossing"',
            '  scriptMessageList.width[1] = %d' % MESSAGE_SIZE[0],
            '  scriptMessageList.height[1] = %d' % MESSAGE_SIZE[1],
            '  scriptMessageList.colour[1] = %d' % (r | g << 8 | b << 16),
            '  scriptMessageList.position[1] = 0', '  scriptMessageList.fontName[1] = "DejaVu Sans"',
            '  scriptMessageList.fontSize[1] = 10', '  scriptMessageList.fontColour[1] = 0']
    actions = [  # time, code, argument key, value
        (0.1, 27, 'intArg', '0'),  # show message 1
        (0.5, 20, 'strArg', '"Crossing"'),  # camera position
        (1.0, 21, 'floatArg', '90'),  # turn the heading 90 degrees
        (SCRIPT_END, 28, 'intArg', '0'),  # hide message 1
    ]
    out += ['  scriptList.size = 1', '  scriptList[1] = ScriptClass', '    name = "Tour"',
            '    actionList.size = %d' % len(actions)]
    for i, (time, code, key, value) in enumerate(actions, 1):
        out += ['    actionList.time[%d] = %s' % (i, make_demo.fmt(time)),
                '    actionList.action[%d] = %d' % (i, code), '    actionList.%s[%d] = %s' % (key, i, value)]
    out.append('  end ScriptClass')
    return out


def demo_with(lines):
    """The demo scene with more keys of its project."""
    scene = make_demo.demo_scene()
    end = b'end ProjectClass\n'
    assert scene.endswith(end)
    return scene[:-len(end)] + ('\n'.join(lines) + '\n').encode() + end


# The demo with a traffic profile whose model the scene lacks: a scene the window refuses once it is read.
REFUSED_LINES = ['  trafficProfile = TrafficProfileClass', '    option = TrafficProfileOptionClass',
                 '      model = 99', '    end TrafficProfileOptionClass', '  end TrafficProfileClass']


def refused_scene():
    return demo_with(REFUSED_LINES)


def script_scene():
    return demo_with(script_lines())


# Two camera positions far apart, for the digit keys: the eye is at one of them only.
KEY_CAMERAS = [('Crossing', CROSSING_EYE, CROSSING_VIEW), ('West', (300.0, 150.0, 300.0), (400.0, 140.0, 400.0))]
KEY_FLIGHT_PATH = 'Circuit'


def keys_scene():
    """The demo with two camera positions and a 3D flight path round the crossing, for the keys after each
    mode's dialog."""
    points = [(1500 + 300 * math.cos(a), 160.0, 1275 + 300 * math.sin(a))
              for a in (2 * math.pi * k / 8 for k in range(8))]
    path = (['  flightPath3D.size = 1', '  flightPath3D = FlightPath3DClass',
             '    FriendlyName = "%s"' % KEY_FLIGHT_PATH] + make_showcase.hermite(points, closed=True) +
            ['  end FlightPath3DClass'])
    return demo_with(camera_lines(KEY_CAMERAS) + path)


def write_package(path, scene):
    """A package of one scene named after the package, as the program looks for it."""
    name = os.path.splitext(os.path.basename(path))[0] + '.rd'
    os.makedirs(os.path.dirname(path), exist_ok=True)
    write_zip(path, [(name, scene)])
    return path


def showcase_scripts():
    """{name: the time of its last action} of the showcase's scripts, as its generator writes them."""
    scripts, name = {}, None
    for line in make_showcase.scripts():
        field, _, value = line.strip().partition(' = ')
        if field == 'name':
            name = value.strip('"')
            scripts[name] = 0.0
        elif field.startswith('actionList.time['):
            scripts[name] = max(scripts[name], float(value))
    return scripts


def showcase_camera(name):
    """The eye of a camera position of the showcase."""
    return next(eye for n, eye, _, _ in make_showcase.CAMERAS if n == name)


def showcase_start():
    """(x, z) where the program starts the eye on the showcase: on its Valley Road, west of the river."""
    return make_showcase.world(*make_showcase.START)
