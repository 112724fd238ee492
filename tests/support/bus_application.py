"""The application a program shows on the accessibility bus."""
import pyatspi


def application_named(name):
    """The application of that name with a window on the bus, else None."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name and app.childCount > 0:
            return app
    return None
