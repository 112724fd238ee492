#!/usr/bin/python3
"""vantrel-scpi --realtime on its own shared simulated card, over loopback:
two waveforms started one after the other and a timed run say the grant (with
CAP_SYS_NICE) or the refusal (without it and with RLIMIT_RTPRIO 0) once, and
run either way."""
import os
import re
import socket
import subprocess
import sys
import tempfile
import time

server = sys.argv[1]
GRANTED = "vantrel-scpi : temps réel : SCHED_FIFO priorité 10 pour le fil de mesure, "
REFUSED = ("vantrel-scpi : temps réel refusé (il faut CAP_SYS_NICE, ou RLIMIT_RTPRIO de 11 au moins : "
           "le groupe vantrel-realtime le donne) ; ordonnancement ordinaire")


def has_sys_nice():
    return subprocess.run(["capsh", "--has-p=cap_sys_nice"], capture_output=True).returncode == 0


def run(prefix, expected):
    with tempfile.TemporaryDirectory() as runtime:
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, LC_ALL="C.UTF-8")
        err_path = os.path.join(runtime, "err")
        with open(err_path, "w") as err:
            process = subprocess.Popen(prefix + [server, "--simulation", "--realtime", "--no-vxi11",
                                                 "--listen", "127.0.0.1:0"], stderr=err, env=env)
        try:
            deadline = time.monotonic() + 10
            port = None
            while port is None and time.monotonic() < deadline:
                found = re.search(r"écoute sur 127\.0\.0\.1:(\d+)", open(err_path).read())
                port = int(found.group(1)) if found else None
                time.sleep(0.05)
            assert port, "le serveur n'écoute pas : " + open(err_path).read()
            with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
                f = s.makefile("rw")

                def ask(line):
                    f.write(line + "\n")
                    f.flush()
                    return f.readline().strip()

                for _ in range(2):
                    f.write("SOUR1:FUNC SIN;FREQ 10;VOLT 1;:OUTP1:STAT ON\n")
                    f.flush()
                    time.sleep(0.1)
                    f.write("OUTP1:STAT OFF\n")
                    f.flush()
                readings = ask("ROUT:SCAN (@2);:TRIG:COUN 20;TIM 0.001;:READ?")
                assert len(readings.split(",")) == 20, readings
                assert ask("SYST:ERR?").startswith("0,"), "erreur SCPI"
        finally:
            process.terminate()
            process.wait(timeout=10)
        text = open(err_path).read()
        lines = [l for l in text.splitlines() if "temps réel" in l]
        assert lines == [expected] if expected == REFUSED else (len(lines) == 1 and lines[0].startswith(expected)), \
            "lignes de temps réel : " + repr(lines)


without_right = ["prlimit", "--rtprio=0:0"]
if os.geteuid() == 0:
    without_right += ["capsh", "--drop=cap_sys_nice", "--", "-c", 'exec "$0" "$@"']
run(without_right, REFUSED)
if not has_sys_nice():
    print("IGNORÉ en partie : sans CAP_SYS_NICE, seul le refus est vérifié", file=sys.stderr)
    sys.exit(77)
run([], GRANTED)
print("temps réel accordé et refusé, dit une fois chacun")
