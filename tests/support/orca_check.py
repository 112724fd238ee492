#!/usr/bin/python3
"""What the screen reader Orca says while a program is used with the keys
alone: Orca itself runs, speaking French into a null sound device, and its
debug file's speech lines are matched to the keys by time. Runs inside
tests/support/orca_session.sh.

  orca_check.py panel PROGRAM
      Tab through every control; SA2 chosen; F, F, F; Alt+E; Alt+R; a send
      left by Tab; EA2 on the +/- 5V range read with "Lecture"; the fields
      again; the Info window.
  orca_check.py recorder PROGRAM
      A range chosen; a recording started and paused; the chart read with
      Home, Right and End; then a card that never answers.

Each step waits for what it must say, up to a deadline scaled by
VANTREL_WAIT_FACTOR (1 by default; more on a slow or busy machine), Orca's
speech being read while it runs. Each step's speech is printed; a step whose
speech lacks what it must say, or says a value cut short, fails the check.
"""
import datetime
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bus_application import application_named  # noqa: E402

FACTOR = float(os.environ.get("VANTREL_WAIT_FACTOR", "1"))
HOME = os.environ["HOME"]
LINE_LOG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "orca_line_log.py")
# Seconds (times the factor) a step waits for what it must say: a busy
# reader speaks late, and a missing utterance fails however late.
DEADLINE = 15
# Seconds into the next step that a field's value may still be read.
LATE = 0.5
failures = []


def fail(text):
    failures.append(text)
    print("ÉCHEC : " + text, file=sys.stderr)


def wait_for(predicate, seconds):
    end = time.monotonic() + seconds * FACTOR
    while time.monotonic() < end:
        try:
            value = predicate()
        except Exception:  # the tree changes under us while it is read
            value = None
        if value:
            return value
        time.sleep(0.05)
    return None


# "12:34:56.789012 - SPEECH OUTPUT: 'text'", perhaps followed by the voice.
SPEECH = re.compile(r"^(\d\d):(\d\d):(\d\d\.\d+) - SPEECH OUTPUT: '(.*)'(?: ?\{.*\}| voice=\S+)?\s*$")


class Orca:
    """Orca with a debug file of its own, written a line at a time
    (orca_line_log.py), read while Orca runs."""

    def __init__(self):
        self.log = tempfile.mktemp(prefix="orca.", suffix=".log", dir=HOME)
        self.spoken = []  # (seconds of the day, text)
        self.file = None
        self.partial = ""
        self.process = subprocess.Popen([sys.executable, LINE_LOG, self.log],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Started once it shows on the bus (speech and settings come first),
        # and a moment more for its key listener.
        def shown():
            desktop = pyatspi.Registry.getDesktop(0)
            return any(desktop.getChildAtIndex(i) is not None and desktop.getChildAtIndex(i).name == "orca"
                       for i in range(desktop.childCount))

        if not wait_for(lambda: self.process.poll() is not None or shown(), 30) or self.process.poll() is not None:
            self.process.kill()
            self.process.wait(10)
            print("IGNORÉ : Orca ne démarre pas ici", file=sys.stderr)
            sys.exit(77)
        time.sleep(1 * FACTOR)

    def heard(self):
        """What Orca has said so far: (seconds of the day, text)."""
        if self.file is None:
            try:
                self.file = open(self.log, encoding="utf-8", errors="replace")
            except FileNotFoundError:
                return self.spoken
        lines = (self.partial + self.file.read()).split("\n")
        self.partial = lines.pop()
        for line in lines:
            match = SPEECH.match(line)
            if match:
                h, m, s, text = match.groups()
                self.spoken.append((int(h) * 3600 + int(m) * 60 + float(s), text))
        return self.spoken

    def stop(self):
        """Ends Orca and returns all it said: (seconds of the day, text)."""
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(20 * FACTOR)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(10)
        if os.environ.get("VANTREL_ORCA_LOG"):
            subprocess.run(["cp", self.log, os.environ["VANTREL_ORCA_LOG"]], check=False)
        self.heard()
        self.partial += "\n"
        return self.heard()


def now():
    t = datetime.datetime.now()
    return t.hour * 3600 + t.minute * 60 + t.second + t.microsecond / 1e6


def key(name):
    subprocess.run(["xdotool", "key", name], check=True, timeout=20 * FACTOR)


def start(command):
    """The program, its window active, and its application on the bus."""
    settings = tempfile.mkdtemp(prefix="config.", dir=HOME)
    env = dict(os.environ, XDG_CONFIG_HOME=settings, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    process = subprocess.Popen(command, env=env)
    name = os.path.basename(command[0])

    app = wait_for(lambda: application_named(name), 20)
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(process.pid)],
                            capture_output=True, text=True, timeout=20 * FACTOR).stdout.split()
    if app is None or not window:
        process.kill()
        sys.exit("ÉCHEC : %s ne montre pas sa fenêtre sur le bus d'accessibilité" % name)
    subprocess.run(["xdotool", "windowactivate", "--sync", window[0]], timeout=20 * FACTOR)
    return process, app


def stop(process):
    process.terminate()
    try:
        process.wait(20 * FACTOR)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(10)


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def focused_text(app):
    """The text of the focused edit field, or None."""
    for node in walk(app):
        states = node.getState()
        if states.contains(pyatspi.STATE_FOCUSED) and node.getRoleName() in ("text", "entry"):
            text = node.queryText()
            return text.getText(0, text.characterCount)
    return None


def find(app, role, name):
    return next((n for n in walk(app) if n.getRoleName() == role and n.name == name), None)


def focus(node):
    node.queryComponent().grabFocus()
    wait_for(lambda: node.getState().contains(pyatspi.STATE_FOCUSED), 5)


class Walk:
    """Steps, each an action and what must be said after it and before the
    next one."""

    def __init__(self, app, orca):
        self.app = app
        self.orca = orca
        self.steps = []  # [label, start, expected, forbidden, whole value]
        self.ended = float("inf")
        self.captured = {}  # the groups the expectations heard so far

    def step(self, label, action, expect=(), forbid=(), settle=1.0, whole_value=False):
        """The action, a moment for what it makes said, then a wait up to
        the deadline for each utterance it must make (the field's value
        too, for whole_value)."""
        began = now()
        action()
        time.sleep(settle * FACTOR)
        value = focused_text(self.app) if whole_value else None
        wanted = list(expect) + ([re.escape(value)] if value else [])
        wait_for(lambda: self.heard_all(wanted, began), DEADLINE)
        self.steps.append((label, began, expect, forbid, value))

    def heard_all(self, patterns, since):
        said = " | ".join(text for at, text in self.orca.heard() if at >= since)
        found = {}
        for pattern in patterns:
            try:
                match = re.search(pattern.format(**{k: re.escape(v) for k, v in self.captured.items()}), said)
            except KeyError:  # nothing to wait for: the check says what is missing
                continue
            if not match:
                return False
            found.update({k: v for k, v in match.groupdict().items() if v is not None})
        self.captured.update(found)
        return True

    def keys(self, label, names, **kwargs):
        self.step(label, lambda: [key(n) for n in names.split()], **kwargs)

    def check(self, spoken):
        """Each step's speech against its expectations; returns the groups
        the expectations captured."""
        captured = {}
        for i, (label, began, expect, forbid, value) in enumerate(self.steps):
            end = self.steps[i + 1][1] if i + 1 < len(self.steps) else self.ended
            utterances = [text for at, text in spoken if began <= at < end]
            said = " | ".join(utterances)
            print("%-28s %s" % (label, said))
            # Each step waited for what it must say: it is said before
            # the next one, or it is missing.
            late = [text for at, text in spoken if end <= at < end + LATE * FACTOR]
            for pattern in expect:
                try:
                    pattern = pattern.format(**{k: re.escape(v) for k, v in captured.items()})
                except KeyError as missing:
                    fail("%s : %s, non entendu plus tôt, manque" % (label, missing))
                    continue
                match = re.search(pattern, said)
                if match:
                    captured.update({k: v for k, v in match.groupdict().items() if v is not None})
                else:
                    fail("%s : %r n'est pas dit (dit : %r)" % (label, pattern, said))
            for pattern in forbid:
                if re.search(pattern, said):
                    fail("%s : %r est dit (dit : %r)" % (label, pattern, said))
            if value:
                # The field's value whole, never cut, as read with the field:
                # just after its label and role ("N= lecture seule texte.").
                # The echo of the selection before it does not count.
                heard = utterances + late
                roles = [i for i, text in enumerate(heard) if text.endswith("texte.")]
                # The field's own line: its step's last, or a late one.
                ours = [i for i in roles if i < len(utterances)] or roles[:1]
                read = heard[ours[-1] + 1] if ours and ours[-1] + 1 < len(heard) else ""
                if not re.match(r"%s(?![\w,])" % re.escape(value), read):
                    fail("%s : la valeur %r n'est pas lue entière avec le champ (dit : %r)" % (label, value, said))
        return captured


def run_panel(command):
    orca = Orca()
    process, app = start(command + ["--simulation"])
    w = Walk(app, orca)
    try:
        # The focus starts on the output's channel, SA1.
        w.step("fenêtre", lambda: None, settle=2.0,
               expect=[r"Voie \(sortie SA\).*\b1\b"])
        w.keys("Haut : SA2", "Up", expect=[r"\bSA2\b"])
        for digit in (1, 2, 3):
            w.keys("Tab : chiffre %d" % digit, "Tab")
            w.keys("F : chiffre %d" % digit, "f", expect=[r"\bF\b"])
        # A read-only field is read once, with no word on its selection.
        quiet = [r"sélectionné"]
        w.keys("Tab : valeur en base 10", "Tab", whole_value=True, expect=[r"\b4095\b"], forbid=quiet)
        w.keys("Alt+E", "alt+e", expect=[r"SA2 : 0xFFF envoyé"])
        w.keys("Alt+R", "alt+r", expect=[r"Sorties remises à 0 V"])
        w.keys("Alt+E encore", "alt+e", expect=[r"SA2 : 0xFFF envoyé"])
        # Leaving the output side resets the outputs.
        w.keys("Tab : Lecture", "Tab", expect=[r"Sorties remises à 0 V", r"Lecture"])
        w.keys("Tab : N", "Tab")
        w.keys("Tab : voie d'entrée", "Tab", whole_value=True, forbid=quiet)
        w.keys("Haut : EA1", "Up", expect=[r"\bEA1\b"])
        w.keys("Haut : EA2", "Up", expect=[r"\bEA2\b"])
        w.keys("Alt+C : calibre", "alt+c")
        w.keys("Bas Bas : +/- 5V", "Down Down", expect=[r"±5 V"])
        w.keys("Tab : Lecture", "Tab")
        w.keys("Espace : lecture", "space", settle=1.5,
               expect=[r"EA2, calibre ±5 V : N = (?P<n>\d+), X = (?P<x>-?[\d,.]+) volts"])
        w.keys("Tab : N", "Tab", whole_value=True, expect=[r"\b{n}\b"], forbid=quiet)
        w.keys("Tab : voie d'entrée", "Tab", whole_value=True, expect=[r"\b2\b"], forbid=quiet)
        w.keys("Tab : a", "Tab", whole_value=True)
        w.keys("Tab : b", "Tab", whole_value=True)
        w.keys("Tab : X", "Tab", whole_value=True, expect=[r"{x}.*\b(V|volts)\b"])
        w.keys("F1 : Info", "F1", settle=1.5, expect=[r"Info", r"Entrée ferme"])
        w.keys("Entrée : fermer Info", "Return")
    finally:
        stop(process)
        spoken = orca.stop()
    w.check(spoken)


def run_recorder(command):
    orca = Orca()
    process, app = start(command + ["--simulation"])
    w = Walk(app, orca)
    try:
        w.step("EA0 coché", lambda: (focus(find(app, "check box", "EA0")), key("space")))
        w.keys("Tab : calibre de EA0", "Tab", expect=[r"Calibre de EA0.*±10 V"])
        w.keys("Bas : calibre suivant", "Down", expect=[r"±5 V"])
        # A combo box takes no focus from the bus: Tab from the span's field,
        # past the scale, the zoom and the measured stretch.
        w.step("mode de déclenchement",
               lambda: (focus(find(app, "text", "Durée affichée :")), [key("Tab") for _ in range(4)]),
               expect=[r"Mode"])
        w.keys("Bas : Auto", "Down", expect=[r"Auto"])
        # The trigger's state is said as it changes (its quick changes at
        # the start may be said as the last one only).
        w.step("Démarrer", lambda: (focus(find(app, "push button", "Démarrer")), key("space")),
               settle=2.5, expect=[r"Enregistrement en cours", r"Déclenchement : (Attente|Armé|Déclenché)"])
        w.keys("Pause", "space", expect=[r"En pause"])
        w.step("graphique", lambda: focus(find(app, "chart", "Graphique des mesures")))
        w.keys("Début", "Home", expect=[r"t = (?P<t0>[\d,.]+) s\s+EA0 : [^|]*V"])
        w.keys("Droite", "Right", expect=[r"t = [\d,.]+ s\s+EA0 : [^|]*V"], forbid=[r"t = {t0} s"])
        # The end of the time axis: the newest reading, or none past it.
        w.keys("Fin", "End", expect=[r"t = [\d,.]+ s\s+EA0 : ([^|]*V|aucune mesure)"])
        # Past the differences between the cursors, the measurements table.
        w.keys("Tab : écarts", "Tab", expect=[r"Écarts"])
        w.keys("Tab : mesures", "Tab", expect=[r"Mesures", r"tableau"])
        # Orca reads the row: the input, then its measurements.
        w.keys("Droite : minimum", "Right", expect=[r"EA0", r"-?[\d,]+ V"])
        w.ended = now()
    finally:
        stop(process)
    # A card that never answers: the stop is said, after the controls settled.
    process, app = start(command + ["--simulation", "--fault=no-card"])
    w2 = Walk(app, orca)
    try:
        w2.step("EA0 coché", lambda: (focus(find(app, "check box", "EA0")), key("space")))
        w2.step("Démarrer sans carte", lambda: (focus(find(app, "push button", "Démarrer")), key("space")),
                expect=[r"alerte", r"OK bouton"])
        w2.keys("Entrée : boîte fermée", "Return", expect=[r"Enregistrement arrêté : "])
    finally:
        process.kill()
        process.wait(10)
        spoken = orca.stop()
    w.check(spoken)
    w2.check(spoken)


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("panel", "recorder"):
        sys.exit(__doc__)
    (run_panel if sys.argv[1] == "panel" else run_recorder)(sys.argv[2:])
    if failures:
        sys.exit("%d échec(s)" % len(failures))
    print("bon")


if __name__ == "__main__":
    main()
