"""Runs the examples of the README and of docs/ as a reader would type them.

    examples_check.py BUILD SOURCE

Blocks are told apart by their fence:
- ```console: a terminal session. Each "$ command" is run; the lines after
  it are what it must print (standard output, then standard error), compared
  line by line with every run of digits standing for any number (and
  words in the singular or the plural), so that times, counts and dates may differ
  but no word, unit or layout may; "..." stands
  for any lines. A command shown ending in "vantrel-acq --help donne
  l'utilisation." must fail, any other must succeed.
- ```sh: commands. The family's programs are run; one still running after a
  few seconds (a server, a long waveform) has started, and is stopped. The
  build steps (scripts/, cmake, ctest, cpack, setcap, apt) and the test
  tools (tests/) are checked
  against the presets, scripts and programs they name: CI runs them itself.
- ```python: run with Debian's Python beside a running vantrel-scpi, the
  build's vantrel module importable; a print's trailing comment is what it
  must print.
- ```text: a synopsis "PROGRAM [--option ...]": every option must be one the
  program's --help names.

Everything runs on a simulated card of its own, in a network namespace of
its own whose loopback also holds 192.168.1.10, beside an rpcbind of its
own for VXI-11, so that the server examples run as written and no port is
shared with another test.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WAIT = float(os.environ.get("VANTREL_WAIT_FACTOR", "1"))
PROGRAMS = {"vantrel-panel": "panel", "vantrel-scope": "scope", "vantrel-acq": "cli", "vantrel-scpi": "server",
            "vantrel-mqtt": "mqtt"}
# The broker, its clients and the payload's compiler, run as written in a
# ```sh block (vantrel-mqtt's walk).
TOOLS = ("mosquitto", "mosquitto_sub", "mosquitto_pub", "protoc")
FAILED = "vantrel-acq --help donne l'utilisation."
# Files an example takes as the reader's own.
GIVEN_FILES = {"profil.csv": "0\n2.5\n5\n2.5\n"}

build, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
GIVEN_FILES["sparkplug_b.proto"] = open(os.path.join(source, "mqtt", "sparkplug_b.proto"), encoding="utf-8").read()
failures = []


def fail(where, why):
    failures.append(f"{where}: {why}")


def enter_namespace():
    """Re-runs this check in a network namespace of its own (77 where none can be made),
    unless it runs in one already, beside an rpcbind of its own (tests/server/in_rpc_namespace.sh)."""
    if os.environ.get("VANTREL_EXAMPLES_NETNS") == "1" or os.environ.get("VANTREL_IN_RPC_NAMESPACE") == "1":
        for command in (["ip", "link", "set", "lo", "up"], ["ip", "addr", "add", "192.168.1.10/24", "dev", "lo"]):
            subprocess.run(command, check=True)
        return
    unshare = ["unshare", "-n"] if os.geteuid() == 0 else ["unshare", "-rn"]
    if subprocess.run(unshare + ["true"], capture_output=True).returncode != 0 or not shutil.which("ip"):
        print("no network namespace can be made here: skipped")
        sys.exit(77)
    env = dict(os.environ, VANTREL_EXAMPLES_NETNS="1")
    sys.exit(subprocess.run(unshare + [sys.executable] + sys.argv, env=env).returncode)


def blocks(path):
    """(kind, first line number, lines) of each fenced block, indented ones too."""
    found, kind, start, body, indent = [], None, 0, [], 0
    for number, line in enumerate(open(path, encoding="utf-8").read().split("\n"), 1):
        stripped = line.strip()
        if kind is None and stripped.startswith("```"):
            kind, start, body, indent = stripped[3:] or "text", number + 1, [], len(line) - len(line.lstrip())
        elif kind is not None and stripped == "```":
            found.append((kind, start, body))
            kind = None
        elif kind is not None:
            body.append(line[indent:])
    return found


def scratch():
    folder = tempfile.mkdtemp(prefix="vantrel-examples-")
    os.chmod(folder, 0o700)
    for name, text in GIVEN_FILES.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    return folder


def environment(folder):
    path = ":".join(os.path.join(build, d) for d in PROGRAMS.values())
    return dict(os.environ, PATH=path + ":" + os.environ["PATH"], XDG_RUNTIME_DIR=folder, HOME=folder,
                PYTHONPATH=os.path.join(build, "python"),
                QT_QPA_PLATFORM="offscreen", LANG="C.UTF-8", LC_ALL="C.UTF-8")


def run(command, folder, limit=20.0):
    """(status, output) of a shell command; status None when it was still running at limit seconds."""
    process = subprocess.Popen(["bash", "-c", command], cwd=folder, env=environment(folder), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        out, err = process.communicate(timeout=limit * WAIT)
        return process.returncode, out + err
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGTERM)
        out, err = process.communicate(timeout=10 * WAIT)
        return None, out + err


def masked(line):
    """Numbers as #, and every word in the singular: "0 top sauté" and
    "4 tops sautés" are the same line."""
    return re.sub(r"(\w)s\b", r"\1", re.sub(r"\d+", "#", line.rstrip()))


def check_session(where, lines, folder):
    commands = []
    for line in lines:
        if line.startswith("$ "):
            commands.append((line[2:], []))
        elif commands:
            commands[-1][1].append(line)
    for command, shown in commands:
        if command.split()[0] not in PROGRAMS:
            check_build_step(where, command)
            continue
        status, output = run(command, folder, 90.0)
        got = output.rstrip("\n").split("\n") if output.strip() else []
        must_fail = bool(shown) and shown[-1] == FAILED
        if status is None or (status != 0) != must_fail:
            fail(where, f"« {command} » ended with {status}:\n{output}")
            continue
        if not matches([masked(s) for s in shown], [masked(g) for g in got]):
            fail(where, f"« {command} » printed:\n" + "\n".join(got) + "\nwhere the text shows:\n" + "\n".join(shown))


def matches(shown, got):
    if not shown:
        return not got
    if shown[0] == "...":
        return any(matches(shown[1:], got[i:]) for i in range(len(got) + 1))
    return bool(got) and shown[0] == got[0] and matches(shown[1:], got[1:])


PRESETS = json.load(open(os.path.join(source, "CMakePresets.json")))


def preset_names(kind):
    return {p["name"] for p in PRESETS.get(kind, [])}


def check_build_step(where, command):
    """Build and install steps are CI's own; what they name must exist."""
    for part in re.split(r"&&|;|\(|\)", command):
        words = part.split()
        if not words:
            continue
        if words[0] == "sudo":
            words = words[1:]
        tool = words[0]
        if tool.startswith(("scripts/", "tests/")):
            # A test tool (the port trap's namespace) is CI's too, in its checks.
            if not os.access(os.path.join(source, tool), os.X_OK):
                fail(where, f"{tool} is not an executable script")
        elif tool in ("cmake", "ctest") and "--preset" in words:
            name = words[words.index("--preset") + 1]
            kind = "testPresets" if tool == "ctest" else "buildPresets" if "--build" in words else "configurePresets"
            if name not in preset_names(kind):
                fail(where, f"no {kind} named {name}")
        elif tool == "setcap":
            program = os.path.basename(words[-1])
            if program not in PROGRAMS:
                fail(where, f"setcap on {program}, which is not a program of the family")
        elif tool in ("cmake", "cd", "cpack", "apt"):
            pass  # the package test installs and packs the same build
        else:
            fail(where, f"« {part.strip()} » is neither a program of the family nor a build step")


def check_commands(where, lines, folder):
    background = []
    try:
        check_lines(where, lines, folder, background)
    finally:
        for process in background:
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            process.communicate(timeout=10 * WAIT)


def check_lines(where, lines, folder, background):
    for line in lines:
        command = line.split(" #")[0].strip()
        if not command:
            continue
        first = command.split()[0]
        if command.endswith("&") and (first in PROGRAMS or first in TOOLS):
            # Started for the lines after it, stopped at the block's end.
            process = subprocess.Popen(["bash", "-c", "exec " + command[:-1]], cwd=folder, env=environment(folder),
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                       start_new_session=True)
            background.append(process)
            time.sleep(1.0 * WAIT)
            if process.poll() is not None:
                fail(where, f"« {command} » ended with {process.returncode}:\n{process.communicate()[0]}")
            continue
        if first not in PROGRAMS and first not in TOOLS and not command.startswith("lxi "):
            check_build_step(where, command)
            continue
        if first in TOOLS:
            # A failure anywhere in a pipe of the broker's tools fails the line.
            command = "set -o pipefail; " + command
        with server_if(command.startswith("lxi "), folder):
            status, output = run(command, folder, 3.0 if command.startswith("vantrel-") else 20.0)
        # Still running: it started (a server, a long waveform).
        if status not in (None, 0):
            fail(where, f"« {command} » ended with {status}:\n{output}")


class server_if:
    """A vantrel-scpi on the simulated card for the examples that talk to it."""

    def __init__(self, wanted, folder):
        self.wanted, self.folder, self.process = wanted, folder, None

    def __enter__(self):
        if not self.wanted:
            return self
        self.process = subprocess.Popen(["bash", "-c", "exec vantrel-scpi --simulation"], cwd=self.folder,
                                        env=environment(self.folder), stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 10 * WAIT
        while time.monotonic() < deadline:
            if subprocess.run(["bash", "-c", "exec 3<>/dev/tcp/127.0.0.1/5025"], capture_output=True).returncode == 0:
                return self
            time.sleep(0.05)
        self.process.kill()
        raise RuntimeError("vantrel-scpi did not start listening: " + self.process.communicate()[1])

    def __exit__(self, *_):
        if self.process:
            self.process.send_signal(signal.SIGTERM)
            self.process.communicate(timeout=10 * WAIT)


def module_built():
    return any(name.startswith("vantrel.") and name.endswith(".so") for name in os.listdir(os.path.join(build, "python"))) \
        if os.path.isdir(os.path.join(build, "python")) else False


def check_python(where, lines, folder):
    script = "\n".join(lines) + "\n"
    if re.search(r"^\s*import vantrel\b", script, re.M) and not module_built():
        print(f"{where}: not run, this build has no vantrel module (the sanitizer builds)")
        return
    shown = []
    for line in lines:
        m = re.match(r"\s*print\(.*\)\s*#\s*(.*)$", line)
        if m:
            shown.append(m.group(1))
    with open(os.path.join(folder, "example.py"), "w") as f:
        f.write(script)
    with server_if(True, folder):
        status, output = run("/usr/bin/python3 example.py", folder, 30.0)
    got = output.rstrip("\n").split("\n")
    if status != 0 or not matches([masked(s) for s in shown], [masked(g) for g in got]):
        fail(where, f"the Python example ended with {status} and printed:\n{output}\nwhere its comments show:\n"
             + "\n".join(shown))


def check_synopsis(where, lines, folder):
    program = lines[0].split()[0] if lines and lines[0].split() else ""
    if program not in PROGRAMS:
        return
    _, helptext = run(f"{program} --help", folder)
    for option in sorted(set(re.findall(r"--[a-z][a-z0-9-]*", "\n".join(lines)))):
        if option not in helptext:
            fail(where, f"{program} --help does not name {option}")


def main():
    enter_namespace()
    pages = [os.path.join(source, "README.md")] + sorted(
        os.path.join(source, "docs", name) for name in os.listdir(os.path.join(source, "docs")) if name.endswith(".md"))
    checks = {"console": check_session, "sh": check_commands, "python": check_python, "text": check_synopsis}
    ran = 0
    for page in pages:
        for kind, line, body in blocks(page):
            if kind not in checks:
                fail(f"{page}:{line}", f"a block of kind {kind}, which nothing checks")
                continue
            folder = scratch()
            try:
                checks[kind](f"{os.path.relpath(page, source)}:{line}", body, folder)
            finally:
                shutil.rmtree(folder, ignore_errors=True)
            ran += 1
    for failure in failures:
        print("ÉCHEC :", failure, file=sys.stderr)
    print(f"{ran} blocks checked, {len(failures)} failures")
    sys.exit(1 if failures else 0)


main()
