#!/usr/bin/python3
"""vantrel-scpi --simulation found on a small LAN of its own, as a user's
machine finds it: by mDNS (avahi-browse, lxi discover --mdns), by the
VXI-11 portmapper broadcast (lxi discover), then its LXI identification
document and welcome page over HTTP; and what it refuses. Run by
in_lan_namespaces.sh: the server here (10.77.0.1), the clients in the
other namespace (10.77.0.2) through nsenter.
  lan_check.py VANTREL_SCPI SCHEMA"""
import base64
import os
import re
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from server_support import DEADLINE, Server  # noqa: E402

program, schema = os.path.abspath(sys.argv[1]), sys.argv[2]
client_side = ["nsenter", "-t", os.environ["LAN_CLIENT_PID"], "-n", "-m"]
failures = []
LAN = ["--listen", "0.0.0.0:0", "--allow", "10.77.0.0/24", "--allow", "127.0.0.0/8"]


def check(what, ok, detail=""):
    if not ok:
        failures.append(what)
        print(f"FAIL: {what} {detail}", file=sys.stderr)


def on_client(*command, timeout=DEADLINE):
    return subprocess.run([*client_side, *command], capture_output=True, text=True, timeout=timeout)


def eventually(condition):
    end = time.monotonic() + DEADLINE
    while True:
        result = condition()
        if result or time.monotonic() > end:
            return result
        time.sleep(0.2)


def browsed():
    """avahi-browse's resolved lines: {(name, type): (port, txt)}."""
    out = on_client("avahi-browse", "-rpt", "-a").stdout
    found = {}
    for line in out.splitlines():
        fields = line.split(";")
        if fields[0] == "=" and len(fields) >= 10:
            name = re.sub(r"\\(\d{3})", lambda m: chr(int(m.group(1))), fields[3])
            found[(name, fields[4])] = (int(fields[8]), fields[9])
    return found


def http(path, method="GET", body=b"", headers=None, host="10.77.0.1", port=None):
    """Status and body of one request made from the client side with curl."""
    command = ["curl", "-s", "-o", "-", "-w", "\n%{http_code}", "-X", method, "--max-time", str(DEADLINE)]
    for name, value in (headers or {}).items():
        command += ["-H", f"{name}: {value}"]
    if body:
        command += ["--data-binary", "@-"]
    result = subprocess.run([*client_side, *command, f"http://{host}:{port}{path}"], input=body,
                            capture_output=True, timeout=DEADLINE * 2)
    text = result.stdout.decode("utf-8", "replace")
    content, _, status = text.rpartition("\n")
    return int(status or 0), content


# The name already taken on the network: the server takes Avahi's next one.
squatter = subprocess.Popen([*client_side, "avahi-publish", "-s", "Carte Vantrel sur vantrel-server",
                             "_scpi-raw._tcp", "9"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
try:
    squatter_up = eventually(lambda: ("Carte Vantrel sur vantrel-server", "_scpi-raw._tcp") in browsed())
    check("the name taken beforehand", squatter_up)
    with Server(program, *LAN, "--announce", "--http", "0", vxi11=True) as server:
        http_port = int(server.wait_log(r"HTTP sur 0\.0\.0\.0:(\d+)").group(1))
        taken = server.wait_log(r"annoncé par mDNS sous « ([^»]+) »").group(1)
        check("a clash said", "déjà pris" in server.log(), server.log())
        check("the alternative name", taken == "Carte Vantrel sur vantrel-server #2", taken)
        services = eventually(lambda: (lambda b: b if sum(k[0] == taken for k in b) == 3 else None)(browsed())) or {}
        ports = {kind: services.get((taken, kind), (None, ""))[0] for kind in
                 ("_lxi._tcp", "_vxi-11._tcp", "_scpi-raw._tcp")}
        check("the three services browsed", ports == {"_lxi._tcp": http_port, "_vxi-11._tcp": 111,
                                                      "_scpi-raw._tcp": server.port}, f"{ports} {services}")
        txt = services.get((taken, "_lxi._tcp"), (0, ""))[1]
        for record in ("txtvers=1", "Manufacturer=Vantrel", "Model=vantrel-scpi", "SerialNumber=SIMULATION",
                       "FirmwareVersion="):
            check(f"TXT {record}", f'"{record}' in txt, txt)

        discover = on_client("lxi", "discover", "-t", "2", timeout=DEADLINE * 2)
        check("lxi discover prints *IDN?",
              re.search(r'Found "Vantrel,vantrel-scpi,SIMULATION,[^"]+" on address 10\.77\.0\.1', discover.stdout),
              discover.stdout + discover.stderr)
        mdns = on_client("lxi", "discover", "--mdns", "-t", "2", timeout=DEADLINE * 2)
        for kind, port in (("lxi", http_port), ("vxi-11", 111), ("scpi-raw", server.port)):
            check(f"lxi discover --mdns: {kind}", f"{kind} service on port {port}" in mdns.stdout, mdns.stdout)

        status, document = http("/lxi/identification", port=http_port)
        check("identification served", status == 200, status)
        with tempfile.NamedTemporaryFile("w", suffix=".xml") as f:
            f.write(document)
            f.flush()
            lint = subprocess.run(["xmllint", "--noout", "--schema", schema, f.name], capture_output=True, text=True)
        check("identification valid against the schema", lint.returncode == 0, lint.stderr + document)
        for resource in ("TCPIP::10.77.0.1::INSTR", f"TCPIP::10.77.0.1::{server.port}::SOCKET"):
            check(f"identification names {resource}", f">{resource}<" in document, document)

        status, page = http("/", port=http_port)
        check("welcome page in French", status == 200 and '<html lang="fr">' in page and "simulée" in page, page)
        # A client that writes its own Host is not echoed back.
        status, document = http("/lxi/identification", headers={"Host": "<evil>"}, port=http_port)
        check("Host header ignored", status == 200 and "evil" not in document, document)

        # Bounded requests: a body beyond 4 KiB (below cpp-httplib's own
        # 8 KiB), a head beyond 8 KiB.
        status, _ = http("/", method="POST", body=b"x" * 6000, headers={"Expect": ""}, port=http_port)
        check("oversized body refused", status == 413, status)
        status, _ = http("/", headers={"X-Padding": "y" * 20000}, port=http_port)
        check("oversized head refused", status in (400, 414, 431, 0), status)

    # The outputs' control, even with everything right, from another machine:
    # the password would have crossed the network in clear.
    secrets = tempfile.NamedTemporaryFile("w", prefix="vantrel-web-", delete=False)
    secrets.write("technicien:s3cret-de-test\n")
    secrets.close()
    with Server(program, *LAN, "--http", "0", "--web-control", secrets.name) as server:
        http_port = int(server.wait_log(r"HTTP sur 0\.0\.0\.0:(\d+)").group(1))
        status, page = http("/", port=http_port)
        token = re.search(r'<meta name="jeton" content="([0-9a-f]+)">', page)
        check("the page's token", token, page[:300])
        status, body = http("/commande", method="POST", body=b"sortie=SA1&volts=1", port=http_port, headers={
            "Origin": f"http://10.77.0.1:{http_port}", "X-Jeton": token.group(1) if token else "",
            "Authorization": "Basic " + base64.b64encode(b"technicien:s3cret-de-test").decode(), "Expect": ""})
        check("control from another machine refused", status == 403 and "cette machine" in body, f"{status} {body}")
    os.unlink(secrets.name)

    # A peer outside --allow.
    with Server(program, "--listen", "0.0.0.0:0", "--allow", "127.0.0.0/8", "--http", "0") as server:
        http_port = int(server.wait_log(r"HTTP sur 0\.0\.0\.0:(\d+)").group(1))
        status, body = http("/lxi/identification", port=http_port)
        check("peer outside --allow refused", status == 403 and "LXIDevice" not in body, f"{status} {body}")
        server.wait_log(r"10\.77\.0\.2 refusé : adresse hors de --allow")
finally:
    squatter.terminate()
    squatter.wait(timeout=DEADLINE)

# Without avahi-daemon (no system bus where it looks): one line, and the
# server goes on serving.
with Server(program, "--announce", env={"DBUS_SYSTEM_BUS_ADDRESS": "unix:path=/nonexistent/bus"}) as server:
    server.wait_log(r"avahi-daemon ne répond pas")
    time.sleep(0.5)
    check("said once", server.log().count("avahi-daemon") == 1, server.log())
    client = server.connect()
    check("served without avahi-daemon", client.ask("*IDN?").startswith("Vantrel,"))

# A system bus without avahi-daemon (the client side's, its daemon stopped):
# one line, the server waits for the daemon and serves meanwhile.
daemon = on_client("sh", "-c", "sed -n 2p /run/lan-pids").stdout.strip()
on_client("kill", daemon)
check("the client side's avahi-daemon stopped",
      eventually(lambda: on_client("avahi-daemon", "--check").returncode != 0))
runtime = tempfile.mkdtemp(prefix="vantrel-lan-check-")
log_path = os.path.join(runtime, "log")
with open(log_path, "wb") as log:
    waiting = subprocess.Popen([*client_side, "env", f"XDG_RUNTIME_DIR={runtime}", program, "--simulation",
                                "--listen", "127.0.0.1:0", "--no-vxi11", "--announce"], stderr=log)
try:
    said = eventually(lambda: "annonce mDNS en attente : avahi-daemon ne répond pas" in open(log_path).read())
    check("waiting for avahi-daemon said", said, open(log_path).read())
    check("still serving", waiting.poll() is None and "écoute sur" in open(log_path).read(), open(log_path).read())
finally:
    waiting.terminate()
    waiting.wait(timeout=DEADLINE)
    check("said once", open(log_path).read().count("avahi-daemon") == 1, open(log_path).read())
    subprocess.run(["rm", "-rf", runtime])

if failures:
    print(f"{len(failures)} failure(s): " + "; ".join(failures), file=sys.stderr)
    sys.exit(1)
print("LAN: found by mDNS and VXI-11 discovery, identification and page served, refusals kept")
