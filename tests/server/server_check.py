#!/usr/bin/python3
"""vantrel-scpi over loopback: several clients, the limits, the card lock as
the trace shows it, and the end on a signal."""
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from server_support import DEADLINE, Server  # noqa: E402

PROGRAM = sys.argv[1]
failures = []
skipped = []


def check(name, condition, detail=""):
    print(("ok   " if condition else "FAIL ") + name + (f" : {detail}" if detail and not condition else ""))
    if not condition:
        failures.append(name)


def clients_keep_their_own_errors():
    with Server(PROGRAM) as server:
        a, b = server.connect(), server.connect()
        a.send("NOPE\n")
        check("b's queue is its own", b.ask("SYST:ERR?") == '0,"No error"')
        check("a's queue has its error", a.ask("SYST:ERR?") == '-113,"Undefined header"')
        a.ask("SOUR1:VOLT 2.5;*OPC?")
        check("outputs are shared", b.ask("SOUR1:VOLT?;:MEAS? (@0)") == "2.5;2.5")
        check("CR LF accepted", a.ask("*IDN?\r").startswith("Vantrel,vantrel-scpi,"))
        a.close()
        b.close()
        server.wait_log(r"connexion de 127\.0\.0\.1:\d+ fermée", 2)
        check("status 0 on SIGTERM", server.stop() == 0)


def ipv6_loopback():
    try:
        socket.socket(socket.AF_INET6).bind(("::1", 0))
    except OSError:
        print("skip IPv6 (no ::1 here)")
        skipped.append("IPv6 loopback")
        return
    with Server(PROGRAM, "--listen", "[::1]:0") as server:
        c = server.connect("::1")
        check("IPv6 loopback", c.ask("*IDN?").startswith("Vantrel,"))
        c.close()
        server.stop()


# A background run, which keeps its client's place however silent it is.
LONG_RUN = "ROUT:SCAN (@3);:TRIG:COUN 100000;TIM 0.01;:INIT;:SYST:ERR?"


def one_client_too_many_is_closed_and_the_connections_listed():
    with Server(PROGRAM, "--max-clients", "2") as server:
        kept = [server.connect(), server.connect()]
        for c in kept:
            c.ask(LONG_RUN)
        extra = server.connect()
        extra.send("*IDN?\n")
        check("the extra client is closed with nothing said", extra.closed_by_peer() and extra.received == b"",
              extra.received)
        server.wait_log(r"refusée : 2 clients déjà")
        state = r"127\.0\.0\.1:\d+ \((?:silencieuse depuis \d+ s|occupée)\)"
        server.wait_log(rf"connexions : {state}, {state}\n")
        kept[0].close()
        server.wait_log(r"fermée")
        again = server.connect()
        check("a place freed is taken again", again.ask("*OPC?") == "1")
        server.stop()


def logged(server, pattern):
    try:
        server.wait_log(pattern)
        return True
    except AssertionError:
        return False


def idle_clients_give_their_place():
    # Twelve clients that connect and say nothing, with the default options:
    # eight take the places, four wait; a newcomer after them is served
    # within a few seconds, the places going to those silent longest.
    with Server(PROGRAM) as server:
        idle = [server.connect() for _ in range(12)]
        newcomer = server.connect()
        start = time.monotonic()
        idn = newcomer.ask("*IDN?")
        waited = time.monotonic() - start
        print(f"     a newcomer beside 12 idle raw clients waited {waited:.2f} s")
        check("the newcomer is served", idn.startswith("Vantrel,"), idn)
        port = newcomer.sock.getsockname()[1]
        # Said once the connection given up has ended.
        check("a silent one gave it its place",
              logged(server, rf"coupée : silencieuse depuis \d+ s, sa place va à 127\.0\.0\.1:{port}\n"),
              server.log())
        for c in idle + [newcomer]:
            c.close()
        server.stop()


def busy_clients_keep_their_place():
    # Running something is not being idle: an acquisition in the background,
    # a waveform, a query waiting for its answer. Only the idle client gives
    # its place; the next newcomer finds none and is refused.
    with Server(PROGRAM, "--max-clients", "4") as server:
        background, wave, waiting, idle = (server.connect() for _ in range(4))
        check("a run in the background", background.ask(LONG_RUN) == '0,"No error"')
        check("a waveform", wave.ask("SOUR1:FUNC SIN;FREQ 5;VOLT 1;:OUTP1 ON;:SYST:ERR?") == '0,"No error"')
        waiting.send("ROUT:SCAN (@2);:TRIG:COUN 1000;TIM 0.01;:READ?\n")
        idle.ask("*OPC?")
        first = server.connect()
        check("a newcomer takes the idle client's place", first.ask(LONG_RUN) == '0,"No error"')
        check("the idle one is closed", idle.closed_by_peer())
        second = server.connect()
        second.send("*IDN?\n")
        check("then none is given", second.closed_by_peer() and second.received == b"", second.received)
        check("the busy ones stay", background.ask("SYST:ERR?") == '0,"No error"' and wave.ask("OUTP1?") == "1")
        check("the waiting query is answered", waiting.line_of(6000) == ",".join(["5"] * 1000))
        check("one place given", server.log().count("sa place va à") == 1, server.log())
        for c in (background, wave, waiting, first):
            c.close()
        server.stop()


def silent_clients_can_be_listed_and_ended():
    with Server(PROGRAM, "--idle-timeout", "1") as server:
        silent, talking = server.connect(), server.connect()
        server.process.send_signal(signal.SIGUSR1)
        server.wait_log(r"connexions : .*\(silencieuse depuis \d+ s\)")
        # The one that keeps talking is never idle long enough.
        answers = []
        end = time.monotonic() + DEADLINE
        while "coupée : silencieuse depuis 1 s" not in server.log() and time.monotonic() < end:
            answers.append(talking.ask("*OPC?"))
            time.sleep(0.1)  # pacing: a question every tenth of a second
        check("a silent client is closed", silent.closed_by_peer())
        check("a client that talks stays", set(answers) == {"1"} and talking.ask("*IDN?").startswith("Vantrel,"))
        check("only the silent one", server.log().count("coupée") == 1, server.log())
        talking.close()
        server.stop()


def peers_are_let_in_by_allow():
    with Server(PROGRAM, "--allow", "10.0.0.0/8") as server:
        c = server.connect()
        check("a peer outside --allow is closed at accept", c.closed_by_peer())
        server.wait_log(r"connexion de 127\.0\.0\.1:\d+ refusée : adresse hors de --allow")
        server.stop()
    with Server(PROGRAM, "--allow", "10.0.0.0/8", "--allow", "127.0.0.1/32") as server:
        c = server.connect()
        check("a peer inside --allow is served", c.ask("*OPC?") == "1")
        c.close()
        server.stop()


def listening_beyond_loopback_needs_allow():
    r = subprocess.run([PROGRAM, "--simulation", "--listen", "0.0.0.0:0"], capture_output=True, timeout=10)
    check("--listen beyond loopback without --allow: status 2",
          r.returncode == 2 and "--allow doit dire qui est admis" in r.stderr.decode(), r)
    # Only loopback peers are let in; nothing is sent from elsewhere.
    with Server(PROGRAM, "--listen", "0.0.0.0:0", "--allow", "127.0.0.1/32") as server:
        server.wait_log(r"attention : quiconque atteint 0\.0\.0\.0:\d+ commande les sorties")
        server.stop()
    with Server(PROGRAM) as server:
        server.stop()
        check("loopback listens without a warning", "attention" not in server.log())


def long_lines_and_noise():
    with Server(PROGRAM) as server:
        c = server.connect()
        c.send(b"A" * 70000 + b"\n")
        check("a line beyond 64 KiB: -363, connection kept",
              c.ask("SYST:ERR?") == '-363,"Input buffer overrun"')
        noise = bytes((i * 151 + 7) % 256 for i in range(20000))
        c.send(noise + b"\n\x00\x00\xff\xfe\xc3(\n")
        c.send(b"*CLS\n")
        check("binary noise: errors, no crash", c.ask("*IDN?").startswith("Vantrel,"))
        check("no error left after *CLS", c.ask("SYST:ERR:COUN?") == "0")
        c.close()
        check("status 0", server.stop() == 0)


def peak_memory_kib(server):
    with open(f"/proc/{server.process.pid}/status") as status:
        return int(re.search(r"VmHWM:\s+(\d+) kB", status.read()).group(1))


# 100,000 readings of EA6 kept, then one line asking for all of them many
# times over: some 130 MB of answers to a line of 600 bytes.
ABUSE_SETUP = "ROUT:SCAN (@6);:TRIG:TIM 0;:TRIG:COUN 100000;:CALC:SCAL:STAT ON;:INIT;*OPC?"
ABUSE_TIMES = 100
ABUSE_LINE = ";".join(["FETC?"] * ABUSE_TIMES) + "\n"
# What the server may take beyond its own size once started (some 10 MiB
# in the plain build, several times that with the sanitizers' code).
MEMORY_GROWTH_BOUND_KIB = 54 * 1024
# Under AddressSanitizer, freed memory is held back a while: only a little
# of it, so that the peak says what the server keeps.
SMALL_QUARANTINE = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=4"}


def a_reading_client_gets_every_answer_in_bounded_memory():
    with Server(PROGRAM, env=SMALL_QUARANTINE) as server:
        c = server.connect()
        started = peak_memory_kib(server)
        check("readings taken", c.ask(ABUSE_SETUP) == "1")
        one = c.ask("FETC?")
        c.send(ABUSE_LINE)
        received = c.line_of(len(one) * ABUSE_TIMES, deadline_factor=6)
        check("the whole line's answer arrives", received == ";".join([one] * ABUSE_TIMES), len(received))
        check("the server stays within its memory bound", peak_memory_kib(server) - started < MEMORY_GROWTH_BOUND_KIB,
              f"{started} KiB once started, {peak_memory_kib(server)} KiB at the peak")
        c.close()
        server.stop()


def a_client_that_does_not_read_is_dropped():
    with Server(PROGRAM, "--write-timeout", "1", env=SMALL_QUARANTINE) as server:
        slow, other = server.connect(), server.connect()
        started = peak_memory_kib(server)
        slow.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        check("readings taken", slow.ask(ABUSE_SETUP) == "1")
        try:
            for _ in range(20):
                slow.send(ABUSE_LINE)
        except OSError:
            pass
        server.wait_log(r"coupée : ne lit pas ses réponses")
        check("its memory stays bounded", peak_memory_kib(server) - started < MEMORY_GROWTH_BOUND_KIB,
              f"{started} KiB once started, {peak_memory_kib(server)} KiB at the peak")
        check("the others go on", other.ask("*IDN?").startswith("Vantrel,"))
        other.close()
        server.stop()


def trace_operations(trace):
    """Splits the trace into whole converter operations; None when two of
    them interleave."""
    accesses = re.findall(r"^(W8|W16|R8|R16) (0x25[0-6])", trace, re.M)
    ops, i = [], 0
    while i < len(accesses):
        a = accesses[i]
        if a == ("W8", "0x253"):
            if accesses[i + 1:i + 3] != [("W8", "0x254"), ("W16", "0x256")]:
                return None
            j = i + 3
            while j < len(accesses) and accesses[j] == ("R8", "0x255"):
                j += 1
            if j >= len(accesses) or accesses[j] != ("R16", "0x256") or j == i + 3:
                return None
            ops.append("read")
            i = j + 1
        elif a in (("W16", "0x250"), ("W16", "0x252")):
            if i + 1 >= len(accesses) or accesses[i + 1] != ("W8", "0x251"):
                return None
            ops.append("send")
            i += 2
        elif a == ("R16", "0x252"):
            ops.append("reset")
            i += 1
        elif a == ("R8", "0x255"):
            # The status read alone: a send or reset before any reading
            # makes sure a card answers.
            ops.append("probe")
            i += 1
        else:
            return None
    return ops


def clients_never_interleave_on_the_card():
    with Server(PROGRAM, "--trace") as server:
        acquiring = server.connect()
        acquiring.send("ROUT:SCAN (@0:7);:TRIG:COUN 2000;TIM 0;:INIT\n")
        errors = []

        def hammer(k):
            try:
                c = server.connect()
                for i in range(40):
                    c.send(f"SOUR{1 + k % 2}:VOLT {i % 10 - 5}\n")
                    if c.ask(f"MEAS? (@{k % 8},2)").count(",") != 1:
                        errors.append(k)
                if c.ask("SYST:ERR:COUN?") != "0":
                    errors.append(k)
                c.close()
            except Exception as error:  # a client that could not finish is an error
                errors.append((k, repr(error)))

        threads = [threading.Thread(target=hammer, args=(k,)) for k in range(6)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=3 * DEADLINE)
        check("every client finished", not any(t.is_alive() for t in threads))
        check("several clients at once, no error", not errors, errors)
        check("acquisition done meanwhile", acquiring.ask("*OPC?;:DATA:POIN?") == "1;16000")
        acquiring.close()
        server.stop()
        ops = trace_operations(server.log())
        check("the trace is whole operations, never interleaved", ops is not None)
        check("every operation traced", ops is not None and ops.count("read") >= 16000 + 6 * 40 * 2
              and ops.count("send") == 6 * 40, ops and (ops.count("read"), ops.count("send")))
        check("the outputs reset once at the end", ops is not None and ops[-1] == "reset" and ops.count("reset") == 1)
        check("a card that answered is not probed again", ops is not None and ops.count("probe") <= 1,
              ops and ops.count("probe"))


def conversions(server):
    return server.log().count("R16 0x256")


def a_client_gone_mid_acquisition_leaves_nothing_running():
    # Gone while the acquisition runs in the background, or while a query
    # waits for the 1000 s it would take: reset (RST) or closed (FIN). Its
    # place is taken again by the next client.
    for start, reset in (("INIT", False), ("READ?", True), ("READ?", False), ("INIT;*WAI", False),
                         ("INIT;*OPC?", False)):
        name = f"{start} then {'RST' if reset else 'FIN'}"
        with Server(PROGRAM, "--trace", "--max-clients", "1") as server:
            c = server.connect()
            c.send(f"ROUT:SCAN (@3);:TRIG:COUN 100000;TIM 0.01;:{start}\n")
            server.wait_log(r"R16 0x256", 3)  # the acquisition runs
            if reset:
                c.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            c.close()
            server.wait_log(r"connexion de 127\.0\.0\.1:\d+ fermée")
            before = conversions(server)
            d = server.connect()
            asked = 0
            end = time.monotonic() + 0.3  # some thirty conversions' time of the run left behind
            answers = set()
            while time.monotonic() < end:
                answers.add(d.ask("MEAS? (@2)"))
                asked += 1
            check(f"{name}: its place is free again", answers == {"5"}, answers)
            check(f"{name}: its acquisition stopped with it", conversions(server) == before + asked,
                  (conversions(server), before, asked))
            d.close()
            server.stop()


def a_half_closed_client_still_gets_its_answers():
    with Server(PROGRAM) as server:
        c = server.connect()
        c.send("ROUT:SCAN (@2);:TRIG:COUN 30;TIM 0.02;:READ?;:DATA:POIN?\n")
        c.sock.shutdown(socket.SHUT_WR)
        check("READ? answered after the client ended its input", c.line() == ",".join(["5"] * 30) + ";30")
        check("then closed", c.closed_by_peer())
        server.stop()


def a_device_clear_drops_the_query_that_waits():
    with Server(PROGRAM, "--trace") as server:
        c = server.connect()
        c.send("ROUT:SCAN (@3);:TRIG:COUN 100000;TIM 0.01;:READ?\n")
        server.wait_log(r"R16 0x256", 3)  # READ? waits
        c.send("&DCL\n")
        check("after &DCL the next query gets its own answer", c.ask("*IDN?").startswith("Vantrel,"))
        error = c.ask("SYST:ERR?")
        check("the dropped query is said in the queue", error == '-410,"Query INTERRUPTED;answers not delivered"',
              error)
        c.close()
        server.stop()


def signals_end_cleanly():
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        with Server(PROGRAM, "--trace") as server:
            c = server.connect()
            c.send("SOUR1:VOLT 3;:TRIG:COUN INF;:INIT\n")
            c.ask("*IDN?")
            status = server.stop(sig)
            log = server.log()
            check(f"{signal.Signals(sig).name}: status 0", status == 0, status)
            check(f"{signal.Signals(sig).name}: connection closed, outputs reset once",
                  "fermée" in log and log.count("R16 0x252") == 1 and "arrêt, sorties remises à 0" in log)


def card_failures_are_logged():
    with Server(PROGRAM, "--fault=refused") as server:
        c = server.connect()
        c.send("MEAS? (@2)\n")
        check("the client reads the card's failure in ASCII", c.ask("SYST:ERR?") == '3,"Instruction privilegiee"')
        server.wait_log(r'127\.0\.0\.1:\d+ : 3,"Instruction privilégiée"')
        c.close()
        server.stop()


NO_CARD = ('5,"Aucune carte ne repond au port 0x250 : verifier qu\'elle est bien enfoncee dans son '
           'connecteur et que son adresse est reglee sur 0x250"')


def an_empty_bus_is_said_and_then_costs_nothing():
    # A send first: one status read tells the empty bus, nothing is written,
    # and the reading and the reset after it fail at once.
    with Server(PROGRAM, "--fault=no-card", "--trace") as server:
        c = server.connect()
        c.send("SOUR1:VOLT 1\n")
        check("no card: the send fails with error 5", c.ask("SYST:ERR?") == NO_CARD)
        started = time.monotonic()
        c.send("MEAS? (@2)\n")
        check("no card: then the reading too", c.ask("SYST:ERR?") == NO_CARD)
        check("no card: at once", time.monotonic() - started < 0.5)
        c.send("OUTP:RES\n")
        check("no card: and the reset", c.ask("SYST:ERR?") == NO_CARD)
        c.close()
        server.stop()
        accesses = re.findall(r"^[RW](?:8|16) 0x25[0-7] 0x[0-9a-f]+$", server.log(), re.M)
        check("no card: a single status read, nothing written", accesses == ["R8 0x255 0xff"], accesses)


def a_taken_port_is_said():
    with Server(PROGRAM) as server:
        r = subprocess.run([PROGRAM, "--simulation", "--listen", f"127.0.0.1:{server.port}"],
                           capture_output=True, timeout=10,
                           env=dict(os.environ, XDG_RUNTIME_DIR=server.runtime, HOME=server.runtime))
        check("a named address that cannot be opened: status 1",
              r.returncode == 1 and "écoute impossible sur 127.0.0.1:" in r.stderr.decode(), r)
        server.stop()


def a_killed_server_has_its_outputs_reset_by_its_guardian():
    with Server(PROGRAM) as server:
        c = server.connect()
        check("SA1 set on the shared card", c.ask("SOUR1:VOLT 2.5;*OPC?;:MEAS? (@0)") == "1;2.5")
        server.process.kill()
        server.process.wait(timeout=10)
        server.wait_log(r"sorties remises à 0 par son gardien")
        with Server(PROGRAM, runtime=server.runtime) as other:
            d = other.connect()
            check("the guardian reset the outputs", d.ask("MEAS? (@0)") == "0")
            d.close()
            other.stop()


def a_guardian_killed_under_the_server_is_said():
    with Server(PROGRAM) as server:
        guardian = subprocess.run(["pgrep", "-P", str(server.process.pid)], capture_output=True, text=True)
        check("the server has its guardian", guardian.stdout.split() != [], guardian)
        os.kill(int(guardian.stdout.split()[0]), signal.SIGKILL)
        server.wait_log(r"Le gardien des sorties s'est arrêté \(tué par le signal SIGKILL\)")
        c = server.connect()
        check("the server goes on", c.ask("*IDN?").startswith("Vantrel,"))
        c.close()
        check("status 0", server.stop() == 0)
        check("said once", server.log().count("Le gardien des sorties") == 1)


def two_servers_share_the_users_simulated_card():
    with Server(PROGRAM) as one:
        with Server(PROGRAM, runtime=one.runtime) as two:
            a, b = one.connect(), two.connect()
            a.ask("SOUR2:VOLT -5;*OPC?")
            check("the other server reads SA2 on EA1", b.ask("MEAS? (@1)") == "-5")
            a.close()
            b.close()
            check("status 0", two.stop() == 0 and one.stop() == 0)


def wrong_command_lines():
    import subprocess
    for args in (["--listen", "nowhere"], ["--max-clients", "0"], ["--allow", "10.0.0.0/33"], ["--fault=refused"],
                 ["--http", "70000"], ["--web-control", "/dev/null"]):
        r = subprocess.run([PROGRAM, *args], capture_output=True, timeout=10)
        check(f"{' '.join(args)}: status 2", r.returncode == 2 and b"--help" in r.stderr, r)
    # The web side's password file unreadable: said before the card is touched.
    r = subprocess.run([PROGRAM, "--simulation", "--http", "0", "--web-control", "/nonexistent/secrets"],
                       capture_output=True, timeout=10)
    check("--web-control unreadable: status 2", r.returncode == 2 and "illisible".encode() in r.stderr, r)
    # The help and the version: 0 when read, 1 when they cannot be written.
    for args in (["--help"], ["--version"]):
        r = subprocess.run([PROGRAM, *args], capture_output=True, timeout=10)
        check(f"{args[0]}: status 0", r.returncode == 0 and b"vantrel-scpi" in r.stdout, r)
        with open("/dev/full", "wb") as full:
            r = subprocess.run([PROGRAM, *args], stdout=full, stderr=subprocess.PIPE, timeout=10)
        check(f"{args[0]} > /dev/full: status 1", r.returncode == 1 and "Écriture impossible".encode() in r.stderr, r)


for test in (clients_keep_their_own_errors, ipv6_loopback, one_client_too_many_is_closed_and_the_connections_listed,
             idle_clients_give_their_place, busy_clients_keep_their_place,
             silent_clients_can_be_listed_and_ended, peers_are_let_in_by_allow, listening_beyond_loopback_needs_allow,
             long_lines_and_noise, a_reading_client_gets_every_answer_in_bounded_memory,
             a_client_that_does_not_read_is_dropped, clients_never_interleave_on_the_card,
             a_client_gone_mid_acquisition_leaves_nothing_running, a_half_closed_client_still_gets_its_answers,
             a_device_clear_drops_the_query_that_waits, signals_end_cleanly,
             card_failures_are_logged, an_empty_bus_is_said_and_then_costs_nothing, a_taken_port_is_said,
             a_killed_server_has_its_outputs_reset_by_its_guardian, a_guardian_killed_under_the_server_is_said,
             two_servers_share_the_users_simulated_card,
             wrong_command_lines):
    # Names given after the program: only those checks.
    if sys.argv[2:] and test.__name__ not in sys.argv[2:]:
        continue
    try:
        test()
    except Exception as error:  # a check that could not run is a failure
        check(test.__name__, False, repr(error))
# 77: all that ran passed, but something could not run here.
sys.exit(1 if failures else 77 if skipped else 0)
