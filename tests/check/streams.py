"""Hand-made streams of the pssift-check tests, built with the end-to-end tests' field writer.

Most streams run at mux_rate 1800 (90 000 bytes per second): byte i of a pack arrives
(i - i') x 300 ticks of 27 MHz after its SCR, one 90 kHz tick per byte, so that arrival times
and timestamps are easy to line up; the SCR extension of MPEG-2 packs moves a pack by single
27 MHz ticks. Each builder returns the stream's bytes (and, where a test needs them, the places
it computed)."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from make_fixtures import (Bits, mpeg1_packet, pack1, pack2, packet,  # noqa: E402
                           pes_header, pes_packet, system_header)

SLOW = 1800       # mux_rate: 90 000 bytes/s
DVD_RATE = 25200  # 10.08 Mbit/s


# ---- elementary stream pieces ----

def seq(frame_rate_code=3):
    """A sequence header (352x240, 25 frames/s by default)."""
    return bytes([0, 0, 1, 0xB3, 0x16, 0x00, 0xF0, 0x10 | frame_rate_code, 0x11, 0x22, 0x33, 0x44])


def pic(kind):
    return bytes([0, 0, 1, 0, 0, kind << 3, 0xFF, 0xF8])


def slice_(n):
    return b"\x00\x00\x01\x01" + b"\x55" * n


def picture_unit(size, first=False):
    """A video access unit of exactly size bytes: [sequence header,] picture, slice."""
    head = (seq() if first else b"") + pic(1 if first else 2)
    return head + slice_(size - len(head) - 4)


def mp2_frame():
    """MPEG-1 Layer II, 192 kbit/s, 48 kHz: 576 bytes, 1152 samples (2160 ticks of 90 kHz)."""
    return b"\xff\xfd\xa4\x00" + b"\x55" * 572


def ac3_frame():
    """AC3 at 48 kHz, frmsizecod 0: 64 words, 128 bytes, 1536 samples."""
    return b"\x0b\x77\x00\x00\x00" + bytes(123)


def dts_frame():
    """DTS core frame: NBLKS 15 (512 samples), FSIZE 1023 (1024 bytes), 48 kHz."""
    header = (Bits().put(32, 0x7FFE8001).put(1, 1).put(5, 31).put(1, 0).put(7, 15)
              .put(14, 1023).put(6, 2).put(4, 13).put(2, 0).bytes())
    return header + bytes(1024 - len(header))


def lpcm_payload(frames, pointer=4):
    """LPCM substream 0xA0: 48 kHz, 16 bits, 2 channels (320-byte frames of 1/600 s)."""
    return bytes([0xA0, frames, pointer >> 8, pointer & 0xFF, 0x00, 0x01, 0x80]) + bytes(320 * frames)


def spu_payload(size=64):
    """Subpicture substream 0x20: one unit of size bytes."""
    return bytes([0x20, size >> 8, size & 0xFF]) + bytes(size - 2)


class Mux:
    """Appends packs and packets, remembering offsets."""

    def __init__(self):
        self.data = b""

    def here(self):
        return len(self.data)

    def add(self, piece):
        at = len(self.data)
        self.data += piece
        return at

    def pack2(self, scr90, ext=0, rate=SLOW):
        return self.add(pack2(scr90, ext=ext, mux_rate=rate))

    def pad_to(self, size):
        """A padding packet that ends the pack at offset `size` from the pack at `start`."""
        need = size - self.here()
        assert need >= 6, need
        self.add(packet(0xBE, b"\xff" * (need - 6)))


# ---- the rules at their boundaries ----

def underflow(late_ticks):
    """MPEG-2: one picture of 124 bytes whose last byte (offset 156) arrives at SCR + 148 x 300
    ticks + late_ticks, decode time SCR + 148 x 300; a second, inferred picture follows."""
    s = 90000
    m = Mux()
    m.pack2(s, ext=late_ticks)
    au = picture_unit(124, first=True)
    at = m.add(pes_packet(0xE0, au + picture_unit(22), pts=s + 148, dts=s + 148))
    assert at + 9 + 10 + len(au) - 1 == 156
    return m.data


def overflow(au_size, bound=None, wildcard=False):
    """MPEG-2: a picture of au_size bytes in a buffer of 256 bytes (its own P-STD field, or a
    system header bound for 0xE0 or for all video streams), all of it in before it leaves."""
    s = 90000
    m = Mux()
    m.pack2(s)
    if bound is None:
        m.add(pes_packet(0xE0, picture_unit(au_size, first=True), pts=s + 600, dts=s + 600,
                         extension={"buffer": (0, 2)}))
    else:
        m.add(system_header(True, [(0xB9 if wildcard else 0xE0, 0, bound)]))
        m.add(pes_packet(0xE0, picture_unit(au_size, first=True), pts=s + 600, dts=s + 600))
    m.pack2(s + 700)
    m.add(pes_packet(0xE0, picture_unit(30)))
    return m.data


def buffer_size_change():
    """MPEG-2: 256 bytes for the first picture (200 bytes, fine); the packet of the second
    picture (200 bytes) says 128 bytes: 72 over."""
    s = 90000
    m = Mux()
    m.pack2(s)
    m.add(pes_packet(0xE0, picture_unit(200, first=True), pts=s + 400, dts=s + 400,
                     extension={"buffer": (0, 2)}))
    m.pack2(s + 500)
    m.add(pes_packet(0xE0, picture_unit(200), pts=s + 3600, dts=s + 3600,
                     extension={"buffer": (0, 1)}))
    m.pack2(s + 4000)
    m.add(pes_packet(0xE0, picture_unit(30)))
    return m.data


def restart():
    """MPEG-2 audio: two frames at 10 s, then the clock falls to 1 s: two more frames."""
    m = Mux()
    for scr in (900000, 90000):
        m.pack2(scr, rate=DVD_RATE)
        m.add(pes_packet(0xC0, mp2_frame() + mp2_frame(), pts=scr + 4500,
                         extension={"buffer": (1, 4)}))
    return m.data


def pts_wrap():
    """MPEG-2 audio whose PTS wraps at 2^33 between two frames."""
    top = 1 << 33
    m = Mux()
    m.pack2(top - 20000, rate=DVD_RATE)
    m.add(pes_packet(0xC0, mp2_frame(), pts=top - 1000, extension={"buffer": (1, 4)}))
    m.pack2(top - 19900, rate=DVD_RATE)
    m.add(pes_packet(0xC0, mp2_frame(), pts=top - 1000 + 2160 - top))
    return m.data


def scr_step(extra_ticks):
    """Three packs, the third 0.7 s (plus extra_ticks of 27 MHz) after the second."""
    m = Mux()
    m.pack2(90000, rate=DVD_RATE)
    m.pack2(90100, rate=DVD_RATE)
    m.pack2(90100 + 63000, ext=extra_ticks, rate=DVD_RATE)
    return m.data


def mux_rate_early(early_ticks):
    """A 100-byte pack at 90 000 bytes/s: its byte 99 arrives 91 x 300 ticks after its SCR;
    the next pack's SCR is early_ticks before that."""
    s = 90000
    m = Mux()
    m.pack2(s)
    m.pad_to(100)
    due = (s + 91) * 300 - early_ticks
    m.pack2(due // 300, ext=due % 300)
    m.pad_to(200)
    return m.data


def dts_after_pts():
    """A picture whose DTS is 10 ms after its PTS."""
    s = 90000
    m = Mux()
    m.pack2(s)
    m.add(pes_packet(0xE0, picture_unit(100, first=True) + picture_unit(20), pts=s + 900,
                     dts=s + 1800))
    return m.data


def mpeg1_underflow(late):
    """MPEG-1: a picture whose last byte arrives at its decode time (late 0) or one 90 kHz tick
    after it (late 1); a buffer of 46 KiB from the packet's STD fields."""
    s = 90000
    data = pack1(s, mux_rate=SLOW)
    au = picture_unit(100, first=True)
    # 12-byte pack header, 6 + 2 + 10 bytes of packet header: the data begins at 30.
    last = 30 + len(au) - 1
    td = s + (last - 8) - late
    data += mpeg1_packet(0xE0, au + picture_unit(20), pts=td, dts=td, buffer=(1, 46))
    return data


def mpeg1_fatal():
    """MPEG-1: a good packet, then a packet whose header has bits MPEG-1 does not allow."""
    s = 90000
    data = pack1(s, mux_rate=SLOW)
    data += mpeg1_packet(0xC0, mp2_frame(), pts=s + 3000, buffer=(0, 32))
    data += pack1(s + 3000, mux_rate=SLOW)
    data += mpeg1_packet(0xC0, mp2_frame(), marker=0x0E)
    return data


def mux_rate_zero():
    """MPEG-2: a pack whose rate is 0 between two good ones."""
    m = Mux()
    m.pack2(90000, rate=DVD_RATE)
    m.add(pes_packet(0xC0, mp2_frame(), pts=95000, extension={"buffer": (1, 4)}))
    m.pack2(90200, rate=0)
    m.add(pes_packet(0xC0, mp2_frame()))
    m.pack2(90400, rate=DVD_RATE)
    m.add(pes_packet(0xC0, mp2_frame()))
    return m.data


# ---- DVD files ----

def dvd_pack(m, scr90, body, rate=DVD_RATE, size=2048):
    start = m.pack2(scr90, rate=rate)
    m.add(body)
    m.pad_to(start + size)


def dvd_all_kinds():
    """A DVD file: a video picture, MPEG audio, AC3, DTS, LPCM and a subpicture, one 2048-byte
    pack each, 150 ticks of 90 kHz apart, each decoded 0.1 s after its pack."""
    m = Mux()
    s = 90000
    bodies = [
        pes_packet(0xE0, picture_unit(200, first=True) + picture_unit(30),
                   pts=s + 9000, dts=s + 9000, extension={"buffer": (1, 224)}),
        pes_packet(0xC0, mp2_frame(), pts=s + 150 + 9000, extension={"buffer": (1, 4)}),
        pes_packet(0xBD, bytes([0x80, 1, 0, 1]) + ac3_frame() + ac3_frame(), pts=s + 300 + 9000,
                   extension={"buffer": (1, 58)}),
        pes_packet(0xBD, bytes([0x88, 1, 0, 1]) + dts_frame(), pts=s + 450 + 9000,
                   extension={"buffer": (1, 58)}),
        pes_packet(0xBD, lpcm_payload(2), pts=s + 600 + 9000, extension={"buffer": (1, 58)}),
        pes_packet(0xBD, spu_payload(), pts=s + 750 + 9000, extension={"buffer": (1, 58)}),
    ]
    for k, body in enumerate(bodies):
        dvd_pack(m, s + 150 * k, body)
    return m.data


def dvd_bad_packs():
    """A DVD file: a pack of 2000 bytes at rate 25000, then one of 2048 bytes at rate 0."""
    m = Mux()
    dvd_pack(m, 90000, b"", rate=25000, size=2000)
    dvd_pack(m, 90200, b"", rate=0)
    return m.data


# ---- details of the model: instants, early packs, framing offsets, fatal ends ----

def unit_at_its_removal(size, buffer_bytes=256):
    """MPEG-2 video in a buffer of buffer_bytes (own P-STD field): picture 0 of `size` bytes
    whose last byte, the last of its pack, arrives exactly at its decode time T; the next pack
    comes early, so that the first byte of picture 1 arrives at T too. Returns (data, T in
    27 MHz ticks, offset of picture 0's last byte, offset of picture 1's first byte)."""
    s = 90000
    m = Mux()
    m.pack2(s)
    head = pes_header(pts=0, dts=0, extension={"buffer": (0, buffer_bytes // 128)})
    last = m.here() + 6 + len(head) + size - 1  # its packet header, then the unit
    t = s * 300 + (last - 8) * 300
    m.add(pes_packet(0xE0, picture_unit(size, first=True), pts=t // 300, dts=t // 300,
                     extension={"buffer": (0, buffer_bytes // 128)}))
    assert m.here() - 1 == last
    start = m.here()
    first = start + 14 + 6 + 3  # pack, packet header, PES header without fields
    scr = t - (first - (start + 8)) * 300
    m.pack2(scr // 300, ext=scr % 300)
    m.add(pes_packet(0xE0, picture_unit(40)))
    m.pack2(s + 1000)
    m.add(pes_packet(0xE0, picture_unit(40)))
    return m.data, t, last, first


def early_pack():
    """MPEG-2 video at 90 000 bytes/s in a buffer of 384 bytes: pack A holds picture 0 (300
    bytes, decode time 0.1 s after A); pack B follows with the same SCR, so that its bytes
    (picture 1, 200 bytes) arrive before A's last ones. Returns (data, the packs' offsets, the
    first data offsets of their packets)."""
    s = 90000
    m = Mux()
    a = m.pack2(s)
    body = picture_unit(300, first=True)
    packet_a = pes_packet(0xE0, body, pts=s + 9000, dts=s + 9000, extension={"buffer": (0, 3)})
    pa = m.add(packet_a) + len(packet_a) - len(body)
    b = m.pack2(s)
    body = picture_unit(200)
    packet_b = pes_packet(0xE0, body)
    pb = m.add(packet_b) + len(packet_b) - len(body)
    m.pack2(s + 9500)
    m.add(pes_packet(0xE0, picture_unit(40)))
    return m.data, (a, b), (pa, pb)


def lpcm_off_grid():
    """DVD LPCM (320-byte frames): the first packet's pointer starts the grid at its first data
    byte; the second packet's pointer names its data byte 100, where the grid has no frame.
    Returns (data, the offset of the byte that second pointer names)."""
    m = Mux()
    s = 90000
    dvd_pack(m, s, pes_packet(0xBD, lpcm_payload(2), pts=s + 9000, extension={"buffer": (1, 58)}))
    start = m.pack2(s + 200, rate=DVD_RATE)
    body = bytes([0xA0, 1, 0, 4 + 100, 0x00, 0x01, 0x80]) + bytes(500)
    at = m.add(pes_packet(0xBD, body, pts=s + 9000 + 150)) + 14 + 7 + 100
    m.pad_to(start + 2048)
    return m.data, at


def spu_cut():
    """DVD subpicture: a unit that declares 100 bytes, cut after 40 by a packet with a PTS.
    Returns (data, the offset of the cutting packet's first data byte)."""
    m = Mux()
    s = 90000
    dvd_pack(m, s, pes_packet(0xBD, bytes([0x20, 0, 100]) + bytes(38), pts=s + 9000,
                              extension={"buffer": (1, 58)}))
    start = m.pack2(s + 200, rate=DVD_RATE)
    at = m.add(pes_packet(0xBD, spu_payload(), pts=s + 18000)) + 14 + 1
    m.pad_to(start + 2048)
    return m.data, at


def headerless_video_and_unframed_streams():
    """MPEG-2: video with sequence headers but no picture (DTS after PTS), MPEG audio that never
    syncs with two PTS 0.8 s apart, and private stream 1 (a file not read as DVD) with DTS after
    PTS."""
    s = 90000
    m = Mux()
    m.pack2(s)
    m.add(pes_packet(0xE0, seq() + bytes(40), pts=s + 900, dts=s + 1800))
    m.add(pes_packet(0xC0, b"\x55" * 50, pts=s + 1000))
    m.add(pes_packet(0xBD, b"\x77" * 20, pts=s + 900, dts=s + 990))
    m.pack2(s + 400)
    m.add(pes_packet(0xE0, seq() + bytes(40)))
    m.add(pes_packet(0xC0, b"\x55" * 50, pts=s + 1000 + 72000))
    return m.data


def dvd_fatal_after_audio():
    """A DVD file: three MPEG audio frames in one 2048-byte pack, then a pack whose audio packet
    has a PES extension with a pack header field (psSIFT stops there). Returns (data, the
    offset of the second pack, the offset of that packet)."""
    m = Mux()
    s = 90000
    dvd_pack(m, s, pes_packet(0xC0, mp2_frame() * 3, pts=s + 9000, extension={"buffer": (1, 4)}))
    second = m.pack2(s + 200, rate=DVD_RATE)
    m.add(pes_packet(0xC0, mp2_frame(), pts=s + 9000 + 6480))
    bad = m.add(pes_packet(0xC0, mp2_frame(), extension={"pack_header": True}))
    m.pad_to(second + 2048)
    return m.data, second, bad


def frame_over_a_restart():
    """MPEG audio: one frame and half of the next at 10 s, then the clock falls to 1 s: the rest
    of that frame and one more. Returns (data, the offset where the second pack begins)."""
    m = Mux()
    frame = mp2_frame()
    m.pack2(900000, rate=DVD_RATE)
    m.add(pes_packet(0xC0, frame + frame[:300], pts=900000 + 4500, extension={"buffer": (1, 4)}))
    second = m.pack2(90000, rate=DVD_RATE)
    m.add(pes_packet(0xC0, frame[300:] + frame, pts=90000 + 4500))
    return m.data, second


def zero_buffer(system_bound=False):
    """MPEG audio whose buffer is 0 bytes: its P-STD field, or a system header bound of 0."""
    s = 90000
    m = Mux()
    m.pack2(s, rate=DVD_RATE)
    if system_bound:
        m.add(system_header(True, [(0xC0, 0, 0)]))
        m.add(pes_packet(0xC0, mp2_frame() * 2, pts=s + 4500))
    else:
        m.add(pes_packet(0xC0, mp2_frame() * 2, pts=s + 4500, extension={"buffer": (1, 0)}))
    return m.data


def stray_sequence_extension():
    """MPEG-2 video at 25 frames/s: a sequence header with its extension (frame rate extension
    0), then pictures; the second picture's data holds an extension start code with identifier
    1 that asks for twice the rate. The pictures after the first are inferred 40 ms apart."""
    ext = bytes([0, 0, 1, 0xB5, 0x14, 0x8A, 0x00, 0x01, 0x00, 0x00])
    stray = bytes([0, 0, 1, 0xB5, 0x14, 0x8A, 0x00, 0x01, 0x00, 0x20])  # n 1: twice the rate
    s = 90000
    es = seq() + ext + pic(1) + slice_(30) + pic(2) + stray + slice_(30)
    es += pic(2) + slice_(30) + pic(2) + slice_(30)
    m = Mux()
    m.pack2(s)
    m.add(pes_packet(0xE0, es, pts=s + 9000, dts=s + 9000))
    return m.data


def reserved_lpcm_header():
    """DVD LPCM: 320-byte frames from the first packet's header; the second packet's header has
    quantization 3 (reserved) and no pointer: its frames stay 320 bytes."""
    m = Mux()
    s = 90000
    dvd_pack(m, s, pes_packet(0xBD, lpcm_payload(2), pts=s + 9000, extension={"buffer": (1, 58)}))
    body = bytes([0xA0, 0, 0, 0, 0x00, 0xC1, 0x80]) + bytes(640)
    dvd_pack(m, s + 200, pes_packet(0xBD, body))
    return m.data


def spu_size_over_two_packets():
    """DVD subpicture: packet 1 (PTS) holds unit A (64 bytes) and the first byte of unit B's
    size field; packet 2, without a PTS, the rest of B (40 bytes in all); packet 3 (PTS) unit C.
    B's first byte lies in packet 1, whose PTS A took: B has none."""
    m = Mux()
    s = 90000
    b = spu_payload(40)[1:]
    dvd_pack(m, s, pes_packet(0xBD, spu_payload(64) + b[:1], pts=s + 9000,
                              extension={"buffer": (1, 58)}))
    dvd_pack(m, s + 200, pes_packet(0xBD, bytes([0x20]) + b[1:]))
    dvd_pack(m, s + 400, pes_packet(0xBD, spu_payload(30), pts=s + 18000))
    return m.data


def picture_cut_by_the_end(header):
    """MPEG-2 video: a picture (25 frames/s), then a picture start code followed by `header`, the
    first bytes of its picture header, where the stream ends."""
    s = 90000
    m = Mux()
    m.pack2(s)
    m.add(pes_packet(0xE0, seq() + pic(1) + slice_(30) + b"\x00\x00\x01\x00" + header,
                     pts=s + 9000, dts=s + 9000))
    return m.data


SEQ_EXT = bytes([0, 0, 1, 0xB5, 0x14, 0x8A, 0x00, 0x01, 0x00, 0x00])  # MPEG-2, rate as coded


def pic_ext(structure=3):
    """A picture coding extension: 1 top field, 2 bottom field, 3 frame."""
    return bytes([0, 0, 1, 0xB5, 0x8F, 0xFF, 0xF0 | structure, 0x00, 0x80, 0x00])


def unit_between_pictures(middle):
    """MPEG-2 video at 25 frames/s: a picture with a PTS, the unit `middle`, then two pictures
    whose decode times are inferred from the units before them."""
    s = 90000
    frame = pic(2) + pic_ext() + slice_(30)
    es = seq() + SEQ_EXT + pic(1) + pic_ext() + slice_(30) + middle + frame + frame
    m = Mux()
    m.pack2(s)
    m.add(pes_packet(0xE0, es, pts=s + 9000, dts=s + 9000))
    return m.data


def lpcm_size_from_the_second_header(pointer):
    """DVD LPCM: the first packet's header has quantization 3 (reserved, no frame size yet) and a
    pointer to its first data byte (640 bytes of data); the second packet's header gives 320-byte
    frames and its pointer names its data byte `pointer` (0 for the first): the frame of unknown
    size runs to there."""
    m = Mux()
    s = 90000
    dvd_pack(m, s, pes_packet(0xBD, bytes([0xA0, 1, 0, 4, 0x00, 0xC1, 0x80]) + bytes(640),
                              pts=s + 9000, extension={"buffer": (1, 58)}))
    body = bytes([0xA0, 2, 0, 4 + pointer, 0x00, 0x01, 0x80]) + bytes(800)
    dvd_pack(m, s + 200, pes_packet(0xBD, body, pts=s + 9000 + 120))
    return m.data


def repeated_pack(td=None):
    """MPEG-2 video at 90 000 bytes/s in a buffer of 256 bytes: pack 0 holds picture 0 (100
    bytes) and the first 20 bytes of picture 1; pack 1 200 more bytes of picture 1, and pack 2
    repeats pack 1 with the same SCR, so that each byte of its packet arrives with the same byte
    of pack 1's. Picture 0 leaves when byte 100 of those packets arrives. Returns (data, the
    offsets of the two packets' first data bytes)."""
    s = 90000
    m = Mux()
    m.pack2(s)
    m.add(pes_packet(0xE0, picture_unit(100, first=True) + pic(2) + slice_(12), pts=td or 0,
                     dts=td or 0, extension={"buffer": (0, 2)}))
    body = b"\x55" * 200
    a = m.pack2(s + 300)
    pa = m.add(pes_packet(0xE0, body)) + 9
    b = m.pack2(s + 300)
    pb = m.add(pes_packet(0xE0, body)) + 9
    assert pb - b == pa - a
    due = s + 300 + (pa + 100 - (a + 8))
    if td is None:
        return repeated_pack(due)
    m.pack2(td + 4000)
    m.add(pes_packet(0xE0, picture_unit(40)))
    return m.data, (pa, pb)


def picture_before_a_restart(td=None):
    """MPEG-2 video, packs at 10 s, 10.001 s, then 1 s (a clock restart): picture 0 (200 bytes,
    decode time td if given) fills the first pack's packet; the second pack holds the two zero
    bytes of the next picture start code, which ends after the restart."""
    m = Mux()
    after = picture_unit(100)
    m.pack2(900000, rate=DVD_RATE)
    m.add(pes_packet(0xE0, picture_unit(200, first=True), pts=td, dts=td,
                     extension={"buffer": (0, 4)}))
    m.pack2(900100, rate=DVD_RATE)
    m.add(pes_packet(0xE0, after[:2]))
    m.pack2(90000, rate=DVD_RATE)
    m.add(pes_packet(0xE0, after[2:] + picture_unit(100), pts=94500, dts=94500))
    return m.data


def buffer_fields_in_a_pack_of_rate_0():
    """MPEG-2: pack 0 holds picture 0 and the first byte of picture 1, in a packet without a
    P-STD field; pack 1, of rate 0, the rest of picture 1 in a packet whose field says 6528 KiB,
    and two audio frames in a packet whose field says 4 KiB; pack 2, 0.1 s later, picture 2.
    Pictures 0 and 1 leave before pack 2 arrives."""
    s = 90000
    m = Mux()
    after = picture_unit(100)
    m.pack2(s, rate=DVD_RATE)
    m.add(pes_packet(0xE0, picture_unit(100, first=True) + after[:1], pts=s + 500, dts=s + 500))
    m.pack2(s + 100, rate=0)
    m.add(pes_packet(0xE0, after[1:], extension={"buffer": (1, 6528)}))
    m.add(pes_packet(0xC0, mp2_frame() * 2, pts=s + 4500, extension={"buffer": (1, 4)}))
    m.pack2(s + 9000, rate=DVD_RATE)
    m.add(pes_packet(0xE0, picture_unit(40)))
    return m.data
