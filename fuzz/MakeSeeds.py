#!/usr/bin/env python3
"""Writes the seed corpora of the session, AutoBin, 7PLUS receiver and
file-reader fuzz targets from what the fakes and the test fixtures carry. Records are an
operation byte, a length byte and the payload (see fuzz/session/SessionRig.h).
Run from the repository root: python3 fuzz/MakeSeeds.py"""
import os

ROOT = os.path.dirname(os.path.abspath(__file__))


def rec(op, payload=b""):
    out = b""
    # Longer payloads go out as several records of the same operation.
    while True:
        piece, payload = payload[:255], payload[255:]
        out += bytes([op, len(piece)]) + piece
        if not payload:
            return out


def write(target, name, data, corpus="corpus"):
    folder = os.path.join(ROOT, target, corpus)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def ch(op, channel):  # channel 1..4
    return op | ((channel - 1) << 3)


DATA, CONNECT, DISC, TICK, REMOTE, SWITCH = 0, 3, 4, 5, 6, 7
abc_header = b"#BIN#3#|7908#$0#A\r"
seven = open(os.path.join(ROOT, "..", "tests", "fixtures", "7plus", "one.7pl"), "rb").read()

write("session", "remote_commands",
      rec(ch(CONNECT, 1), b"DL1ABC") + rec(ch(DATA, 1), b"Hallo\r") +
      b"".join(rec(ch(REMOTE, 1), c) for c in [b"H", b"VER", b"INFO", b"TIME", b"STATUS", b"MH", b"DIR",
                                                  b"ECHO hallo", b"LOC JO62QM", b"LODIST JO62QM JN58TD",
                                                  b"QTH JO62QM", b"MYCALL"]) +
      rec(ch(TICK, 1), b"xx") + rec(ch(REMOTE, 1), b"DISC") + rec(ch(TICK, 1), b"xxxx"))
write("session", "rtt_and_write",
      rec(ch(CONNECT, 2), b"DL2XYZ") + rec(ch(REMOTE, 2), b"RTT") + rec(ch(TICK, 2)) +
      rec(ch(DATA, 2), b"\r//RTT 123 456\r") + rec(ch(REMOTE, 2), b"WRITE notiz.txt") +
      rec(ch(DATA, 2), b"erste Zeile\r") + rec(ch(DATA, 2), b"zweite Zeile\r") + rec(ch(DATA, 2), b"***END\r") +
      rec(ch(DISC, 2)))
write("session", "bridge",
      rec(ch(CONNECT, 1), b"DL1ABC") + rec(ch(REMOTE, 1), b"C DB0XYZ") + rec(ch(CONNECT, 2), b"DB0XYZ") +
      rec(ch(DATA, 2), b"Willkommen auf DB0XYZ\r") + rec(ch(DATA, 1), b"nodes\r") + rec(ch(REMOTE, 1), b"UNLINK") +
      rec(ch(DISC, 2)) + rec(ch(DISC, 1)))
write("session", "autobin",
      rec(ch(CONNECT, 3), b"DL3ABC") + rec(ch(DATA, 3), b"Text davor\r" + abc_header) + rec(ch(DATA, 3), b"abc") +
      rec(ch(DATA, 3), abc_header) + rec(ch(DATA, 3), b"ab") + rec(ch(DISC, 3)) +
      rec(ch(CONNECT, 3), b"DL3ABC") + rec(ch(REMOTE, 3), b"RBIN notiz.txt") + rec(ch(DATA, 3), b"#OK#\r") +
      rec(ch(TICK, 3)) + rec(ch(TICK, 3)))
write("session", "sevenplus",
      rec(ch(CONNECT, 4), b"DL4ABC") + b"".join(rec(ch(DATA, 4), seven[i:i + 200]) for i in range(0, len(seven), 200)) +
      rec(ch(TICK, 4)) + rec(ch(SWITCH, 4), b"\x00") + rec(ch(DATA, 4), seven[:200]))


def shifted(call, ssid):
    call = call.ljust(6)[:6].encode()
    return bytes(c << 1 for c in call) + bytes([0x60 | (ssid << 1)])


head = b"fm DB0ABC to NODES ctl UI^ pid CF"
entry = shifted("DB0XYZ", 0) + b"XYZNOD" + shifted("DB0ABC", 0) + b"\xc0"
write("monitor", "fake_traffic", b"\n".join([
    b"fm DL1ABC to CQ ctl UI^ pid F0\rCQ CQ de DL1ABC\r",
    b"fm DB0XYZ to DL1ABC ctl I21^ pid F0\rhallo",
    b"fm DL2XYZ to DB0XYZ via DB0ABC* ctl SABM+",
    b"FM dl5mon TO ID CTL UI pid F0",
    head + b" \xffABCNOD" + entry,
    head + b" ABCDEF\x01",
    head + b" " + shifted("DB0XYZ", 2) + shifted("DL1ABC", 0) + b"\x07\x01\x02\x03",
]))

STATUS, CHSTATUS, LINK, RESYNC, LOG, TICKS = 0, 3, 4, 5, 6, 7


def sc(op, channel):  # channel -1..10
    return op | ((channel + 1) << 3)


write("status", "fake_answers",
      rec(sc(STATUS, 0), b"8192") + rec(sc(STATUS, 0), b"IUSC") + rec(sc(STATUS, 1), b"(1) CONNECTED to DL1ABC-2 via DB0XYZ") +
      rec(sc(CHSTATUS, 1) | 0x80, b"DL1ABC") + rec(sc(LINK, 0), b"0 0 0 0 0 4") + rec(sc(STATUS, 1), b"0 3 1 2 0 4") +
      rec(sc(STATUS, 2), b"(2) BUSY fm DL2XYZ") + rec(sc(STATUS, 1), b"(1) LINK RESET fm DL1ABC") +
      rec(sc(STATUS, 1), b"(1) DISCONNECTED fm DL1ABC") + rec(sc(STATUS, 3), b"FEHLER: CHANNEL NOT CONNECTED") +
      rec(sc(RESYNC, 0), b"x") + rec(sc(RESYNC, 0)) + rec(sc(LOG, 0), b"=== RESYNC gestartet ===") + rec(sc(TICKS, 0), b"xxxxx"))

PIECE, PIECE2, TIME, END = 0, 1, 2, 3


def ab(op, channel):  # channel 1..2
    return op | (channel << 2)


write("autobin", "one_file", rec(ab(PIECE, 1), abc_header) + rec(ab(PIECE, 1), b"abc"))
write("autobin", "text_then_header_split",
      rec(ab(PIECE, 2), b"Hier kommt sie:\r" + abc_header) + rec(ab(PIECE, 2), b"a") + rec(ab(PIECE2, 2), b"bc") +
      rec(ab(PIECE, 1), b"#BIN#5#|1234#$58A3B2C1#C:\\TEMP\\BILD.JPG\r") + rec(ab(PIECE, 1), b"12") +
      rec(ab(TIME, 1), b"x" * 20) + rec(ab(END, 1) | 0x10))
write("autobin", "bad_crc_and_disconnect",
      rec(ab(PIECE, 1), b"#BIN#3#|1#$0#B\r") + rec(ab(PIECE, 1), b"abc") + rec(ab(PIECE, 2), abc_header) + rec(ab(END, 2)))

golden = open(os.path.join(ROOT, "files", "qso_sample.json"), "rb").read() if os.path.exists(
    os.path.join(ROOT, "files", "qso_sample.json")) else (
    b'[\n  [\n    {\n      "text": "Hallo",\n      "bg": "C0C0C0",\n      "fg": "000000"\n    }\n  ],\n  [],\n  [\n    "plain",\n    17\n  ],\n  []\n]\n')
write("files", "qso_json", b"\x00" + golden)
write("files", "settings_ini", b"\x01" + b"[V24]\nPort=/dev/ttyUSB0\nBaud=19200\nTransport=0\n[TNC]\nMyCall=DL1XYZ\n"
      b"Init=M USIC, E 1, U 0, T 30, R 1\n[Terminal]\nMaxChannels=6\nEcho=0\n[RemoteCommand]\nBBS=1\n")
write("files", "mhlist_ini", b"\x02" + b"[MHList]\nDL1ABC=45429.5732\nDB0XYZ=45429.1\nOLD1=45000\n")
write("files", "sysop_ini", b"\x03" + b"[Nodes]\nCount=2\n[Node0]\nName=DB0XYZ\nPassword=geheim\n[Node1]\nName=db0abc\n"
      b"Password=x\n[Window]\nLeft=10\nTop=20\nWidth=300\nHeight=200\n")

# The 7PLUS receiver reads byte 0 as the size of the pieces the station text
# arrives in (1 + byte 0), then the text: whole transfers as a station sends
# them, in pieces of 1, 80, 250 and 256 bytes.
fixtures = os.path.join(ROOT, "..", "tests", "fixtures", "7plus")
transfers = {
    "one_part": open(os.path.join(fixtures, "one.7pl"), "rb").read(),
    "exact": open(os.path.join(fixtures, "exact.7pl"), "rb").read(),
    "three_parts": b"".join(open(os.path.join(fixtures, "report.p0%d" % i), "rb").read() for i in (1, 2, 3)),
}
for name, text in transfers.items():
    for size in (1, 80, 250, 256):
        write("sevenplus", "%s_%d" % (name, size), bytes([size - 1]) + text, "receiver_corpus")
