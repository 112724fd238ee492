#!/usr/bin/python3
"""What a screen reader finds in a program's windows, read with pyatspi, the
client screen readers use. Runs inside tests/support/reader_session.sh.

  reader_check.py names PROGRAM [ARGS...]
      Every interactive control has a name of its own (not merely what it
      holds) or a label relation; then the roles, states and key bindings
      the program promises (a table per program, below).
  reader_check.py recorder PROGRAM [ARGS...]
      The recorder's status changes and card failures reach the reader as
      notifications, and the chart's keyboard cursor moves its description
      and is announced.
"""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bus_application import application_named  # noqa: E402
from gi.repository import GLib

failures = []


def fail(text):
    failures.append(text)
    print("ÉCHEC : " + text, file=sys.stderr)


def turn(seconds):
    """Runs the client's event loop for a while."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


WAIT_FACTOR = float(os.environ.get("VANTREL_WAIT_FACTOR", "1"))


def wait_for(predicate, seconds=10):
    """The predicate's first true value within the deadline, else None. An
    object gone while it is read (the tree changes under us) is tried
    again; any other error is the check's own, and raised at once."""
    end = time.monotonic() + seconds * WAIT_FACTOR
    last_error = None
    while time.monotonic() < end:
        try:
            value = predicate()
        except (GLib.Error, LookupError) as error:
            value, last_error = None, error
        if value:
            return value
        turn(0.1)
    if last_error is not None:
        print("dernière erreur du lecteur : %s" % last_error, file=sys.stderr)
    return None


def start(command):
    # Each start from the settings of a first start: the recorder keeps
    # those of its last run.
    settings = tempfile.mkdtemp(prefix="config.", dir=os.environ.get("HOME"))
    process = subprocess.Popen(command, env=dict(os.environ, XDG_CONFIG_HOME=settings))
    name = os.path.basename(command[0])

    app = wait_for(lambda: application_named(name), 20)
    if app is None:
        process.kill()
        sys.exit("ÉCHEC : %s n'apparaît pas sur le bus d'accessibilité" % name)
    turn(0.5)
    return process, app


def stop(process):
    """Ends the program as the session would; a sanitizer's report at its
    end (an abort, or an exit status of its own) fails the check."""
    process.terminate()
    try:
        status = process.wait(20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(10)
        fail("le programme ne s'arrête pas sur SIGTERM")
        return
    if status not in (0, 128 + 15, -15):
        fail("le programme finit avec le code %d" % status)


def walk(node, skip_inside=()):
    yield node
    if node.getRoleName() in skip_inside:
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, skip_inside)


def states(node):
    return set(node.getState().getStates())


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return ""


def labels_of(node):
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() != pyatspi.RELATION_LABELLED_BY:
            continue
        for i in range(relation.getNTargets()):
            target = relation.getTarget(i)
            # A group box labels all its controls at once: that names none.
            if target.getRoleName() == "label" and target.name.strip():
                names.append(target.name)
    return names


def key_binding(node, action_name):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return None
    for i in range(action.nActions):
        if action.getName(i) == action_name:
            return action.getKeyBinding(i)
    return None


INTERACTIVE = {"push button", "toggle button", "check box", "radio button", "combo box", "text",
               "password text", "spin button", "slider", "list", "menu item", "chart", "entry"}


def own_name(node):
    """A name that says what the control is. Qt names a combo box by its
    current text on Linux, so that is no name of its own."""
    name = node.name.strip()
    if node.getRoleName() == "combo box" or not name:
        return ""
    return "" if name == text_of(node).strip() else name


def describe(node):
    """The control, its value, and where it is: its place among its
    parent's children and the object before it (often the label beside)."""
    where = []
    parent, child = node.parent, node
    while parent is not None and parent.getRoleName() != "application":
        where.append(str(child.getIndexInParent()))
        parent, child = parent.parent, parent
    index = node.getIndexInParent()
    before = node.parent.getChildAtIndex(index - 1) if index > 0 else None
    return "%s %r (valeur %r), chemin %s%s" % (
        node.getRoleName(), node.name, text_of(node), "/".join(reversed(where)),
        ", après %s %r" % (before.getRoleName(), before.name) if before is not None else "")


def extents(node):
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def gap(a, b):
    """The distance between two rectangles on the screen, 0 when they touch."""
    dx = max(b.x - (a.x + a.width), a.x - (b.x + b.width), 0)
    dy = max(b.y - (a.y + a.height), a.y - (b.y + b.height), 0)
    return (dx * dx + dy * dy) ** 0.5


def check_labels_beside(app):
    """Each label shown on the screen names the control the eye pairs it
    with: of the controls such labels name, the nearest. Swapped buddies (a=
    naming b's field) fail."""
    pairs = []  # (label's name, its extents, the control it names)
    for node in walk(app, skip_inside=("combo box",)):
        for relation in node.getRelationSet():
            if relation.getRelationType() != pyatspi.RELATION_LABELLED_BY:
                continue
            for i in range(relation.getNTargets()):
                label = relation.getTarget(i)
                if label.getRoleName() == "label" and label.name.strip() and pyatspi.STATE_SHOWING in states(label):
                    pairs.append((label.name, extents(label), node))
    controls = [node for _, _, node in pairs]
    for name, where, node in pairs:
        nearest = min(controls, key=lambda control: gap(extents(control), where))
        if nearest != node:
            fail("l'étiquette %r nomme %s, mais le champ le plus proche est %s" % (name, describe(node),
                                                                                   describe(nearest)))


def check_names(app):
    check_labels_beside(app)
    before = len(failures)
    count = 0
    for node in walk(app, skip_inside=("combo box",)):
        role = node.getRoleName()
        if role not in INTERACTIVE and pyatspi.STATE_FOCUSABLE not in states(node):
            continue
        if role in ("frame", "dialog", "filler", "panel", "application", "window"):
            continue
        count += 1
        if not own_name(node) and not labels_of(node):
            fail("sans nom pour un lecteur d'écran : " + describe(node))
    if count == 0:
        fail("aucune commande trouvée")
    if len(failures) == before:
        print("%s %r : %d commandes, chacune nommée" % (app.getRoleName(), app.name, count))


def find(app, role, name=None, label=None):
    for node in walk(app, skip_inside=("combo box",)):
        if node.getRoleName() != role:
            continue
        if name is not None and node.name != name:
            continue
        if label is not None and label not in labels_of(node):
            continue
        return node
    return None


def expect(app, role, name=None, label=None, key=None, pressed=None, description=None):
    node = find(app, role, name, label)
    what = "%s %s" % (role, repr(name or label))
    if node is None:
        fail("introuvable : " + what)
        return None
    if key is not None and key_binding(node, "Press") != key:
        fail("%s : raccourci %r au lieu de %r" % (what, key_binding(node, "Press"), key))
    if pressed is not None and (pyatspi.STATE_PRESSED in states(node)) != pressed:
        fail("%s : %s" % (what, "pas enfoncé" if pressed else "enfoncé"))
    if description is not None and description not in node.description:
        fail("%s : description %r sans %r" % (what, node.description, description))
    return node


def panel_promises(app):
    if find(app, "frame", None) is None or not find(app, "frame").name.startswith(
            "Convertisseurs de la carte Vantrel"):
        fail("la fenêtre du panneau n'est pas un cadre (frame) à son titre")
    if find(app, "check box"):
        fail("une case à cocher reste : " + describe(find(app, "check box")))
    send = expect(app, "push button", "Envoi", key="Alt+E", pressed=False)
    expect(app, "push button", "Remise à 0", key="Alt+R", pressed=True)
    expect(app, "push button", "Informations", key="F1")
    expect(app, "combo box", label="Calibre", description="Alt+C")
    for digit in (1, 2, 3):
        expect(app, "combo box", label="Chiffre %d (base 16)" % digit)
    expect(app, "push button", "Voie suivante")
    expect(app, "push button", "Voie précédente")
    # The reader's press of "Envoi" sends, and the pair shows it.
    if send is not None:
        action = send.queryAction()
        action.doAction([action.getName(i) for i in range(action.nActions)].index("Press"))
        if not wait_for(lambda: pyatspi.STATE_PRESSED in states(send)):
            fail("Envoi : pas enfoncé après l'action Press du lecteur")
        reset = find(app, "push button", "Remise à 0")
        if reset is not None and pyatspi.STATE_PRESSED in states(reset):
            fail("Remise à 0 : reste enfoncé après l'envoi")
    # The reader's press of "Informations" opens the Info window, whose
    # controls are named too; its OK closes it.
    press(app, "push button", "Informations")
    info = wait_for(lambda: next((n for n in walk(app) if n.getRoleName() == "dialog"
                                  and n.name == "Info"), None))
    if info is None:
        fail("l'action Press de « Informations » n'ouvre pas la fenêtre Info")
        return
    check_names(info)
    press(info, "push button", "OK")
    if not wait_for(lambda: pyatspi.STATE_SHOWING not in states(info) or info.childCount == 0):
        fail("OK ne ferme pas la fenêtre Info")


def recorder_promises(app):
    if find(app, "frame") is None or not find(app, "frame").name.startswith("Enregistreur Vantrel"):
        fail("la fenêtre de l'enregistreur n'est pas un cadre (frame) à son titre")
    for channel in range(8):
        expect(app, "combo box", label="Calibre de EA%d" % channel)
    # The measuring controls, each by the name a reader says.
    for name in ("Mode de déclenchement", "Entrée qui déclenche", "Front", "Échelle verticale",
                 "Zoom vertical", "Mesures sur"):
        expect(app, "combo box", label=name)
    for name in ("Niveau en volts", "Hystérésis en volts", "Prédéclenchement en pour cent"):
        expect(app, "spin button", name)
    expect(app, "check box", "Vue XY (une entrée selon une autre)")
    expect(app, "table", "Mesures")
    chart = expect(app, "chart", "Graphique des mesures")
    if chart is not None:
        if not chart.description:
            fail("le graphique n'a pas de description")
        if chart.childCount:
            fail("le graphique a %d enfants sans nom" % chart.childCount)


PROMISES = {"vantrel-panel": panel_promises, "vantrel-scope": recorder_promises}


def press(app, role, name, action_name="Press"):
    node = find(app, role, name)
    if node is None:
        fail("introuvable : %s %r" % (role, name))
        return
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index(action_name))


def run_names(command):
    process, app = start(command)
    try:
        check_names(app)
        PROMISES[os.path.basename(command[0])](app)
    finally:
        stop(process)


def run_recorder(command):
    spoken = []

    def shown(event):
        if event.detail1 == 1 and event.source.getRoleName() in ("notification", "alert"):
            spoken.append((event.source.getRoleName(), event.source.name))

    described = []

    def description_changed(event):
        if event.source.getRoleName() == "chart":
            described.append(event.source.description)
        # A reader speaks the new description of the control it is on.
        if pyatspi.STATE_FOCUSED in states(event.source):
            spoken.append(("focus", event.source.description))

    def focused(event):
        # And the focused control's description with the focus.
        if event.detail1 == 1:
            spoken.append(("focus", event.source.description))

    pyatspi.Registry.registerEventListener(shown, "object:state-changed:showing")
    pyatspi.Registry.registerEventListener(description_changed,
                                           "object:property-change:accessible-description")
    pyatspi.Registry.registerEventListener(focused, "object:state-changed:focused")

    def heard(role, beginning):
        return wait_for(lambda: any(r == role and n.startswith(beginning) for r, n in spoken))

    def said(beginning):
        """Announced, or said with the focus."""
        return wait_for(lambda: any(r in ("notification", "focus") and n.startswith(beginning)
                                    for r, n in spoken))

    def use(name):
        """The button pressed from the keyboard: the focus on it first."""
        button = find(app, "push button", name)
        if button is not None:
            button.queryComponent().grabFocus()
            wait_for(lambda: pyatspi.STATE_FOCUSED in states(button))
        press(app, "push button", name)

    def activate():
        """The window given the focus, as a window manager does."""
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Enregistreur"],
                                capture_output=True, text=True, timeout=20 * WAIT_FACTOR).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=20 * WAIT_FACTOR)

    # A recording started and paused, each said; then the chart read with
    # the keys, its description following the cursor.
    process, app = start(command)
    try:
        activate()
        press(app, "check box", "EA0", "Toggle")
        use("Démarrer")
        if not said("Enregistrement en cours"):
            fail("le début de l'enregistrement n'est pas annoncé : %r" % spoken)
        turn(1)
        use("Pause")
        if not said("En pause"):
            fail("la pause n'est pas annoncée : %r" % spoken)
        chart = find(app, "chart")
        chart.queryComponent().grabFocus()
        wait_for(lambda: pyatspi.STATE_FOCUSED in states(chart))
        subprocess.run(["xdotool", "key", "End"], check=True, timeout=20)
        at_end = wait_for(lambda: chart.description if chart.description.startswith("t = ") else None)
        if not at_end or "EA0 :" not in at_end:
            fail("Fin ne place pas le curseur du graphique : %r" % chart.description)
        if not wait_for(lambda: at_end in described):
            fail("le changement de description du graphique n'atteint pas le lecteur : %r" % described)
        # A reader speaks no change of a description: the line is a notice too.
        if not heard("notification", at_end):
            fail("le curseur du graphique n'est pas annoncé : %r" % spoken)
        subprocess.run(["xdotool", "key", "Left"], check=True, timeout=20)
        if not wait_for(lambda: chart.description != at_end and chart.description.startswith("t = ")):
            fail("la flèche gauche ne déplace pas le curseur : %r" % chart.description)
    finally:
        stop(process)

    # A card that never answers: its box is an alert, and once it is closed
    # the stop is said.
    spoken.clear()
    process, app = start(command + ["--fault=no-card"])
    try:
        activate()
        press(app, "check box", "EA0", "Toggle")
        use("Démarrer")
        alert = wait_for(lambda: next((n for n in walk(app) if n.getRoleName() == "alert"), None))
        if alert is None:
            fail("le rapport de la panne n'est pas une alerte")
        else:
            press(alert, "push button", "OK")
            if not wait_for(lambda: not any(n.getRoleName() == "alert" for n in walk(app))):
                fail("la boîte de la panne ne se ferme pas")
            activate()
        if not said("Enregistrement arrêté"):
            fail("la panne de la carte n'est pas annoncée : %r" % spoken)
    finally:
        process.kill()
        process.wait(10)
    print("annonces entendues : %r" % spoken)


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("names", "recorder"):
        sys.exit(__doc__)
    command = sys.argv[2:]
    (run_names if sys.argv[1] == "names" else run_recorder)(command)
    if failures:
        sys.exit("%d échec(s)" % len(failures))
    print("bon")


if __name__ == "__main__":
    main()
