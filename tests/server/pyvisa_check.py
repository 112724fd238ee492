#!/usr/bin/python3
"""A user's PyVISA script against vantrel-scpi --simulation, with PyVISA's
pure-Python backend from Debian (python3-pyvisa, python3-pyvisa-py)."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from server_support import Server  # noqa: E402

import pyvisa  # noqa: E402

rm = pyvisa.ResourceManager("@py")
with Server(sys.argv[1], "--max-clients", "1") as server:
    inst = rm.open_resource(f"TCPIP::127.0.0.1::{server.port}::SOCKET",
                            read_termination="\n", write_termination="\n", timeout=5000)
    idn = inst.query("*IDN?")
    assert idn.startswith("Vantrel,vantrel-scpi,SIMULATION,"), idn

    inst.write("SOUR1:VOLT 2.5")
    assert float(inst.query("SOUR1:VOLT?")) == 2.5
    volts = inst.query_ascii_values("MEAS:VOLT:DC? 10,(@0,2:4)")
    assert volts == [2.5, 5.0, 0.0, -2.5], volts

    inst.write("ROUT:SCAN (@2,4);:TRIG:COUN 50;TIM 0")
    inst.write("FORM REAL,64")
    block = inst.query_binary_values("READ?", datatype="d", is_big_endian=True)
    assert block == [5.0, -2.5] * 50, block[:4]
    inst.write("FORM REAL,32;:FORM:BORD SWAP")
    assert inst.query_binary_values("FETC?", datatype="f", is_big_endian=False) == [5.0, -2.5] * 50
    inst.write("FORM INT,16;:FORM:BORD NORM")
    counts = inst.query_binary_values("FETC:RAW?", datatype="H", is_big_endian=True)
    assert counts == [3072, 1536] * 50, counts[:4]
    headers = inst.query_binary_values("SYST:HELP:HEAD?", datatype="B", container=bytes).decode()
    assert "MEASure[:VOLTage][:DC]?" in headers.split("\n"), headers

    inst.write("SOUR1:VOLT 12")
    assert inst.query("SYST:ERR?").startswith('-222,"Data out of range')
    assert inst.query("SYST:ERR?") == '0,"No error"'

    # A query that times out, then a device clear on the same socket: the
    # next query gets its own answer, not the late one.
    inst.write("*RST;:ROUT:SCAN (@3);:TRIG:COUN 100000;TIM 0.01")
    inst.timeout = 300
    try:
        inst.query("READ?")
        raise AssertionError("READ? of 1000 s answered")
    except pyvisa.errors.VisaIOError as error:
        assert error.error_code == pyvisa.constants.StatusCode.error_timeout, error
    inst.timeout = 5000
    inst.write("&DCL")
    idn_again = inst.query("*IDN?")
    assert idn_again == idn, idn_again
    assert inst.query("SYST:ERR?") == '-410,"Query INTERRUPTED;answers not delivered"'

    # One client too many is closed: its query fails, it reads no answer.
    # (A run in the background keeps the first one's place, however silent.)
    inst.write("ROUT:SCAN (@3);:TRIG:COUN 100000;TIM 0.01;:INIT")
    extra = rm.open_resource(f"TCPIP::127.0.0.1::{server.port}::SOCKET",
                             read_termination="\n", write_termination="\n", timeout=5000)
    try:
        told = extra.query("*IDN?")
    except (pyvisa.errors.VisaIOError, OSError, EOFError):
        told = None
    assert told is None, told
    extra.close()
    inst.close()
    assert server.stop() == 0

# A sine driven on SA1 while the inputs are read: EA0, on the loopback,
# follows it; switched off, SA1 is back at 0 V.
with Server(sys.argv[1]) as server:
    gen = rm.open_resource(f"TCPIP::127.0.0.1::{server.port}::SOCKET",
                           read_termination="\n", write_termination="\n", timeout=5000)
    gen.write("SOUR1:FUNC SIN;FREQ 5;VOLT 16;:OUTP1 ON")
    assert gen.query("OUTP1?;:STAT:OPER:COND?") == "1;256"
    reader = rm.open_resource(f"TCPIP::127.0.0.1::{server.port}::SOCKET",
                              read_termination="\n", write_termination="\n", timeout=5000)
    seen = []
    deadline = time.monotonic() + 10
    while not (seen and min(seen) < -6 and max(seen) > 6) and time.monotonic() < deadline:
        seen.append(reader.query_ascii_values("MEAS? (@0)")[0])
    assert min(seen) < -6 and max(seen) > 6, (min(seen), max(seen))
    assert gen.query("OUTP1 OFF;OUTP1?") == "0"
    assert reader.query_ascii_values("MEAS? (@0)") == [0.0]
    assert gen.query("SYST:ERR?") == '0,"No error"'
    reader.close()
    gen.close()
    assert server.stop() == 0

# After a card failure, the error queue decodes as the ASCII it must be.
with Server(sys.argv[1], "--fault=refused") as server:
    inst = rm.open_resource(f"TCPIP::127.0.0.1::{server.port}::SOCKET",
                            read_termination="\n", write_termination="\n", timeout=5000)
    inst.write("MEAS? (@2)")
    assert inst.query("SYST:ERR?") == '3,"Instruction privilegiee"'
    inst.close()
    assert server.stop() == 0
rm.close()
print("ok   PyVISA end to end")
