# Prints the control that holds the keyboard focus in a running client, as
# a screen reader sees it through AT-SPI: role, name and on-screen box, or
# "none". Needs Debian's at-spi2-core and python3-pyatspi; shots_keyboard
# runs it after each Tab press.
import sys
import time

import pyatspi


def application(name_part, timeout=10):
    start = time.time()
    while time.time() - start < timeout:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and name_part in (a.name or ''):
                return a
        time.sleep(0.2)
    return None


def focused(root):
    stack = [root]
    while stack:
        n = stack.pop()
        try:
            if n.getState().contains(pyatspi.STATE_FOCUSED) and n != root:
                return n
            for i in range(n.childCount - 1, -1, -1):
                c = n.getChildAtIndex(i)
                if c is not None:
                    stack.append(c)
        except Exception:
            pass
    return None


a = application(sys.argv[1] if len(sys.argv) > 1 else 'Vexa')
n = focused(a) if a is not None else None
if n is None:
    print('none')
else:
    e = n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    print(f'{n.getRoleName()}: {n.name!r} @{e.x},{e.y} {e.width}x{e.height}')
