#!/usr/bin/env python3
"""Lumetta in Ardour 7, headless: builds a session from scratch with ardour7-lua (Dummy backend),
puts the built LV2 and VST3 on a bass track with the kick on the sidechain, exports the master
bus, and compares the export with lumetta-render on the same audio and settings. Then reloads the
saved session in a new process and checks that it exports the same audio again.

Exit codes: 0 all cases match, 1 a mismatch or a failed step, 2 bad usage, 77 Ardour's Lua
session tool is not installed.
"""

import argparse
import array
import math
import operator
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 48000
BPM = 120
# One beat of silence, then four seconds of the demo: Ardour ramps a track's gain up over its
# first few thousand samples after the transport starts (it does so with no plug-in too), and the
# kicks stay on the beat.
LEAD_IN = RATE * 60 // BPM
SECONDS = 4.0
# Ardour records the silent takes in real time; the material is padded with silence up to
# whatever length they came out.
RECORD_SECONDS = LEAD_IN / RATE + SECONDS + 0.4
PRESET_ID = "3f0f5a52-8c1e-4d9a-a1c4-5b6e2c7d9e10"
# Ardour's own "BWAV 32float Export" format: the export is 32-bit float, so no dither or
# quantisation stands between Ardour's mix and the file.
FLOAT_FORMAT_ID = "20b4ab09-6452-4cb3-bd66-b921cdbd2942"

# Each case: the lumetta-render settings, and how closely Ardour's export must match. Between
# the two stand only the block boundaries (both 1024), Ardour's unity gains and a float export,
# so the delay cases are held to float rounding. The duck's gain follows the beat position,
# which Ardour hands over in its own form (VST3: a beat count; LV2: a time in samples): a
# position a hair off moves the curve by a fraction of a sample, allowed for; a beat that is off
# by samples or more shows as a difference of a good part of full scale.
CASES = {
    "defaults": {"set": [], "max_diff": 1e-6},
    "delay": {"set": ["delayMs=-3.4"], "max_diff": 1e-6},
    "grid-duck": {"set": ["dowsenOn=on"], "max_diff": 1e-5},
    # Ardour hands the kick over no earlier than the plug-in's output (see run_case), so the
    # detector hears a kick's rise only as the output reaches it and the duck starts that rise
    # (a few samples) later than in lumetta-render, which hears the kick a latency ahead.
    "audio-duck": {"set": ["dowsenOn=on", "scTrigger=Audio"], "max_diff": 2e-3},
    # The linear-phase low split adds its 512 samples to the latency Ardour compensates and to
    # the distance between the position Ardour reports and the bass coming in. Ardour's position
    # and the render's running beat count reach a beat by different sums of doubles; where one
    # lands a hair before the beat and the other on it, that cycle starts one sample apart and its
    # 3 ms onset differs by up to 0.0005 (0.00048 measured, at one beat of the material).
    "split-grid-duck": {"set": ["dowsenOn=on", "scLowOnly=on", "scLpXover=on"], "max_diff": 1e-3, "latency": 1472},
}
MIN_CORRELATION = 0.99999
ATTEMPTS = 3
FORMATS = ("LV2", "VST3")


class CheckFailed(Exception):
    pass


class ArdourCrashed(CheckFailed):
    """ardour7-lua died of a signal with the step's result missing or incomplete."""


# ---- WAV files ------------------------------------------------------------------------------

def read_wav(path):
    """Returns (rate, [channel arrays of float]) for PCM 16/24/32-bit and 32-bit float WAVs."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise CheckFailed(f"{path} is not a WAV file")
    pos, fmt, payload = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = body
        elif cid == b"data":
            payload = body
        pos += 8 + size + (size & 1)
    if fmt is None or payload is None:
        raise CheckFailed(f"{path} lacks a fmt or data chunk")
    tag, channels, rate = struct.unpack_from("<HHI", fmt, 0)
    bits = struct.unpack_from("<H", fmt, 14)[0]
    if tag == 0xFFFE:
        tag = struct.unpack_from("<H", fmt, 24)[0]
    if tag == 3 and bits == 32:
        flat = array.array("f")
        flat.frombytes(payload[:len(payload) // 4 * 4])
    elif tag == 1 and bits in (16, 24, 32):
        width = bits // 8
        scale = float(1 << (bits - 1))
        count = len(payload) // width
        if bits == 24:
            flat = array.array("f", (int.from_bytes(payload[i * 3:i * 3 + 3], "little", signed=True) / scale
                                     for i in range(count)))
        else:
            ints = array.array("h" if bits == 16 else "i")
            ints.frombytes(payload[:count * width])
            flat = array.array("f", (v / scale for v in ints))
    else:
        raise CheckFailed(f"{path}: unsupported WAV encoding (format {tag}, {bits} bits)")
    if sys.byteorder != "little":
        flat.byteswap()
    return rate, [flat[c::channels] for c in range(channels)]


def write_wav(path, rate, channels):
    """32-bit float WAV, as Ardour records its takes."""
    n = len(channels[0])
    flat = array.array("f", bytes(4 * n * len(channels)))
    for c, samples in enumerate(channels):
        flat[c::len(channels)] = samples
    if sys.byteorder != "little":
        flat.byteswap()
    payload = flat.tobytes()
    fmt = struct.pack("<HHIIHH", 3, len(channels), rate, rate * 4 * len(channels), 4 * len(channels), 32)
    fact = struct.pack("<I", n)
    body = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"fact" + struct.pack("<I", 4) + fact
            + b"data" + struct.pack("<I", len(payload)) + payload)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


# ---- comparison -----------------------------------------------------------------------------

def _dot(a, b):
    return sum(map(operator.mul, a, b))


def _correlation_at(ref, got, lag, start, length):
    """Normalised correlation of got[n] with ref[n + lag] over n in [start, start + length)."""
    num = den_r = den_g = 0.0
    for r, g in zip(ref, got):
        rs = r[start + lag:start + lag + length]
        gs = g[start:start + length]
        num += _dot(rs, gs)
        den_r += _dot(rs, rs)
        den_g += _dot(gs, gs)
    return num / math.sqrt(den_r * den_g) if den_r > 0 and den_g > 0 else 0.0


def _decimate(x, factor):
    return array.array("d", (sum(x[i:i + factor]) / factor for i in range(0, len(x) - factor + 1, factor)))


def compare(ref, got, max_lag=2048):
    """Finds the lag in [-max_lag, max_lag] at which got[n] best matches ref[n + lag] (the
    reference is lumetta-render's output, which still carries the plug-in's latency) and returns
    the lag, the correlation over the whole overlap, the largest sample difference there and the
    overlap's length. The search runs on block averages of the whole signal first (a shorter
    excerpt lets the bass line's periodicity pick a wrong lag when the match is poor), then
    sample by sample around the best coarse lag."""
    n = min(len(ref[0]), len(got[0]))
    factor = 16
    rd = [_decimate(c, factor) for c in ref]
    gd = [_decimate(c, factor) for c in got]
    k = max_lag // factor
    m = min(len(rd[0]), len(gd[0]))
    best = max(range(-k, k + 1), key=lambda c: _correlation_at(rd, gd, c, k, m - 2 * k - 1))
    fine = range(max(-max_lag, best * factor - factor), min(max_lag, best * factor + factor) + 1)
    excerpt = min(2 * RATE, n - 2 * max_lag)
    start = max_lag + (n - 2 * max_lag - excerpt) // 2
    lag = max(fine, key=lambda c: _correlation_at(ref, got, c, start, excerpt))
    return (lag, *match_at(ref, got, lag))


def match_at(ref, got, lag):
    """Correlation and largest difference of got[n] against ref[n + lag] over their overlap."""
    n = min(len(ref[0]), len(got[0]))
    s, length = max(0, -lag), n - abs(lag)
    corr = _correlation_at(ref, got, lag, s, length)
    diff = max(max(map(abs, map(operator.sub, r[s + lag:s + lag + length], g[s:s + length])))
               for r, g in zip(ref, got))
    return corr, diff, length


def max_difference(a, b):
    if len(a) != len(b) or len(a[0]) != len(b[0]):
        return math.inf
    return max(max(map(abs, map(operator.sub, x, y))) for x, y in zip(a, b))


# ---- the plug-in's parameters ---------------------------------------------------------------

def read_parameters(lv2_bundle):
    """ID -> (name, minimum, maximum, [choice items]) from the LV2's dsp.ttl, which JUCE writes from
    the same parameter layout the VST3 shows."""
    with open(os.path.join(lv2_bundle, "dsp.ttl"), encoding="utf-8") as f:
        text = f.read()
    params = {}
    for m in re.finditer(r"^plug:(\w+)\n\ta lv2:Parameter ;(.*?)(?=^\S|\Z)", text, re.S | re.M):
        body = m.group(2)
        name = re.search(r'rdfs:label "([^"]*)"', body).group(1)
        lo = float(re.search(r"lv2:minimum (\S+?)\s*;", body).group(1))
        hi = float(re.search(r"lv2:maximum (\S+?)\s*[;.]", body).group(1))
        items = re.findall(r'rdfs:label "([^"]*)" ;\s*rdf:value', body)
        params[m.group(1)] = (name, lo, hi, items)
    if not params:
        raise CheckFailed("no parameters found in the LV2's dsp.ttl")
    return params


def plain_value(params, pid, text):
    name, lo, hi, items = params[pid]
    low = text.lower()
    if low in ("on", "off"):
        return 1.0 if low == "on" else 0.0
    for i, item in enumerate(items):
        if item.lower() == low:
            return float(i)
    return float(text)


def lua_settings(params, settings, fmt):
    """The Lua script's "control=plain:min:max;…": LV2 properties are found by ID, VST3
    parameters by the name the host shows."""
    out = []
    for s in settings:
        pid, _, text = s.partition("=")
        if pid not in params:
            raise CheckFailed(f"unknown parameter {pid}")
        name, lo, hi, _ = params[pid]
        out.append(f"{pid if fmt == 'LV2' else name}={plain_value(params, pid, text)}:{lo}:{hi}")
    return ";".join(out)


# ---- running Ardour -------------------------------------------------------------------------

class Ardour:
    def __init__(self, work, lv2_bundle, vst3_bundle, verbose):
        self.work = work
        self.verbose = verbose
        self.teardown_crashes = []
        self.crashes = []
        self.runs = 0
        self.home = os.path.join(work, "home")
        # A private home: Ardour's configuration, plug-in scan cache and recent-session list
        # stay out of the user's.
        self.env = dict(os.environ)
        self.env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "LV2_PATH": os.path.dirname(os.path.abspath(lv2_bundle)),
            "LUMETTA_LUA_DIR": HERE,
            "LUMETTA_EXPORT_PRESET": PRESET_ID,
        })
        export_dir = os.path.join(self.env["XDG_CONFIG_HOME"], "ardour7", "export")
        os.makedirs(export_dir, exist_ok=True)
        with open(os.path.join(export_dir, "lumetta-float.preset"), "w") as f:
            f.write(f"""<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="{PRESET_ID}" name="Lumetta float WAV">
  <ExportFormat id="{FLOAT_FORMAT_ID}"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="1"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="0"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
""")
        # The stock session tool, as a user scripts it: it runs /usr/lib/ardour7/luasession, which
        # the plug-in knows for Ardour by its folder.
        self.command = ["ardour7-lua"]
        # Ardour lists a VST3 only from a bundle in its search path (~/.vst3 here) that its
        # scanner has indexed at that path.
        vst3_dir = os.path.join(self.home, ".vst3")
        os.makedirs(vst3_dir, exist_ok=True)
        self.vst3_link = os.path.join(vst3_dir, os.path.basename(os.path.normpath(vst3_bundle)))
        if not os.path.lexists(self.vst3_link):
            os.symlink(os.path.abspath(vst3_bundle), self.vst3_link)

    def scan_vst3(self):
        env = dict(self.env, LD_LIBRARY_PATH="/usr/lib/ardour7")
        p = subprocess.run(["/usr/lib/ardour7/ardour-vst3-scanner", "-f", self.vst3_link], env=env,
                           capture_output=True, text=True, timeout=120)
        if p.returncode != 0 or "Found Plugin" not in p.stdout + p.stderr:
            raise CheckFailed("Ardour's VST3 scanner did not index the bundle:\n" + p.stdout + p.stderr)

    def lua(self, script, what, **env):
        """Runs one script; returns its LUMETTA report lines as lists of fields."""
        run_env = dict(self.env)
        run_env.update({k: str(v) for k, v in env.items()})
        started = time.monotonic()
        self.runs += 1
        p = subprocess.run([*self.command, os.path.join(HERE, script)], env=run_env, capture_output=True,
                           text=True, errors="replace", timeout=240)
        elapsed = time.monotonic() - started
        reports = [line.split("\t")[1:] for line in p.stdout.splitlines() if line.startswith("LUMETTA\t")]
        log = os.path.join(self.work, "logs", what.replace(" ", "_") + ".log")
        os.makedirs(os.path.dirname(log), exist_ok=True)
        with open(log, "w") as f:
            f.write(p.stdout + "\n---- stderr ----\n" + p.stderr)
        if self.verbose:
            print(f"  [{what}: {elapsed:.1f} s, exit {p.returncode}]")
        # ardour7-lua prints a failed assert as "Error: ..." and still exits 0.
        errors = [line for line in (p.stdout + p.stderr).splitlines() if line.startswith("Error:")]
        finished = ["READY"] in reports
        if p.returncode < 0 and finished and not errors:
            # Ardour 7.3 corrupts its heap now and then while it tears down an export, with no
            # plug-in in the session as well (in its export graph's reset and in SimpleExport's
            # channel configuration). The session was saved before the export started, and the
            # caller checks that the exported file is complete: the run still counts, the crash is
            # reported.
            glibc = [line for line in p.stderr.splitlines() if "free" in line or "corrupt" in line or "malloc" in line]
            self.teardown_crashes.append(f"{what}: signal {-p.returncode} {' '.join(glibc[:1])}")
            print(f"  warning: {what}: ardour7-lua died of signal {-p.returncode} after its work was done "
                  f"({' '.join(glibc[:1]) or 'no message'}); log {log}")
            return reports
        if p.returncode != 0 or errors:
            how = f"killed by signal {-p.returncode}" if p.returncode < 0 else f"exit code {p.returncode}"
            tail = "\n".join((p.stdout + p.stderr).splitlines()[-15:])
            raise (ArdourCrashed if p.returncode < 0 else CheckFailed)(f"{what}: ardour7-lua {how}; log {log}\n{tail}")
        return reports


# ---- the check ------------------------------------------------------------------------------

def make_material(render, work):
    """The built-in demo's bass and kick, cut to a few seconds after a beat of silence; the kick made
    stereo so that Ardour and lumetta-render feed the sidechain the same two channels."""
    demo = os.path.join(work, "demo.wav")
    subprocess.run([render, "--out", demo], check=True, capture_output=True)
    n = int(SECONDS * RATE)
    _, bass = read_wav(os.path.join(work, "demo-bass.wav"))
    _, kick = read_wav(os.path.join(work, "demo-kick.wav"))
    silence = array.array("f", bytes(4 * LEAD_IN))
    bass = [silence + c[:n] for c in bass]
    kick = [silence + c[:n] for c in kick] * (2 if len(kick) == 1 else 1)
    n += LEAD_IN
    material = {"Bass": bass, "Kick": kick}
    write_wav(os.path.join(work, "bass.wav"), RATE, bass)
    write_wav(os.path.join(work, "kick.wav"), RATE, kick)
    return material, n


def make_base_session(ardour, work, material):
    session = os.path.join(work, "base")
    shutil.rmtree(session, ignore_errors=True)
    reports = ardour.lua("make-session.lua", "make session", LUMETTA_SESSION_DIR=session,
                         LUMETTA_SESSION_NAME="lumetta", LUMETTA_RECORD_SECONDS=RECORD_SECONDS)
    tempo = [r for r in reports if r[0] == "TEMPO"]
    if not tempo or abs(float(tempo[0][1]) - 120.0) > 1e-9:
        raise CheckFailed(f"the session's tempo is not 120 BPM: {tempo}")
    sources = [r for r in reports if r[0] == "SOURCE"]
    if len(sources) != 4:
        raise CheckFailed(f"expected four recorded channels, got {sources}")
    for _, track, channel, path in sources:
        _, take = read_wav(path)
        samples = material[track][int(channel)]
        if len(take[0]) < len(samples):
            raise CheckFailed(f"the recorded take {path} is shorter than the material")
        padded = array.array("f", samples)
        padded.extend(array.array("f", bytes(4 * (len(take[0]) - len(samples)))))
        write_wav(path, RATE, [padded])
    shutil.rmtree(os.path.join(session, "peaks"), ignore_errors=True)
    return session


def delayed_kick(work, samples):
    """kick.wav, or a copy starting `samples` later."""
    if samples == 0:
        return "kick.wav"
    name = f"kick-late-{samples}.wav"
    if not os.path.exists(os.path.join(work, name)):
        _, kick = read_wav(os.path.join(work, "kick.wav"))
        pad = array.array("f", bytes(4 * abs(samples)))
        write_wav(os.path.join(work, name), RATE,
                  [pad + c[:len(c) - samples] if samples > 0 else c[-samples:] + pad for c in kick])
    return name


def reference(render, work, case, settings, kick="kick.wav", extra=()):
    out = os.path.join(work, f"ref-{case}{'' if kick == 'kick.wav' else '-' + kick[:-4]}.wav")
    if not os.path.exists(out):
        cmd = [render, "--bass", os.path.join(work, "bass.wav"), "--kick", os.path.join(work, kick),
               "--out", out, "--block", "1024", "--tempo", str(BPM), *extra]
        for s in settings:
            cmd += ["--set", s]
        p = subprocess.run(cmd, capture_output=True, text=True)
        if p.returncode != 0:
            raise CheckFailed(f"lumetta-render failed for {case}: {p.stdout}{p.stderr}")
    return read_wav(out)[1]


def fresh_dir(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def exported(folder):
    """SimpleExport in Ardour 7.3 names the file after its preset, whatever set_name says: each
    export gets a folder of its own."""
    files = [f for f in os.listdir(folder) if f.endswith(".wav")]
    if len(files) != 1:
        raise CheckFailed(f"expected one exported WAV in {folder}, found {files}")
    return os.path.join(folder, files[0])


def run_case(args, ardour, params, base, fmt, case, n):
    case_def = CASES[case]
    name = f"{fmt.lower()}-{case}"
    session = os.path.join(args.work, name)
    shutil.rmtree(session, ignore_errors=True)
    # Each case its own copy: snapshots of one session folder share the LV2 plug-in's state folder.
    shutil.copytree(base, session, symlinks=True)
    exports = os.path.join(args.work, "exports")
    crashes_before = len(ardour.teardown_crashes)
    common = dict(LUMETTA_SESSION_DIR=session, LUMETTA_SESSION_NAME="lumetta", LUMETTA_EXPORT_SAMPLES=n)
    plugin_id = args.lv2_uri if fmt == "LV2" else "Lumetta Beta 2"
    first = ardour.lua("add-lumetta.lua", f"{name} add and export", LUMETTA_PLUGIN_TYPE=fmt,
                       LUMETTA_PLUGIN_ID=plugin_id, LUMETTA_PARAMS=lua_settings(params, case_def["set"], fmt),
                       LUMETTA_EXPORT_DIR=fresh_dir(os.path.join(exports, name)), **common)
    again = ardour.lua("export-again.lua", f"{name} reload and export",
                       LUMETTA_EXPORT_DIR=fresh_dir(os.path.join(exports, name + "-reloaded")), **common)
    maps = [[r for r in rep if r[0] == "INPUT_MAP"] for rep in (first, again)]
    for rep in maps:
        if [r[2] for r in rep] != ["0", "1", "2", "3"]:
            raise CheckFailed(f"{name}: the insert's input map is {rep}, not main 0-1 and sidechain 2-3")

    # Ardour 7.3 reads the Bass track ahead by the plug-in's latency but not the Kick that feeds
    # its sidechain, so the plug-in hears the kick late by the difference. The plug-in takes that
    # into account: the reference is the bass and kick as they play together.
    ahead = [r[1:] for r in first + again if r[0] == "PLAYBACK_LATENCY"]
    if len(ahead) != 2 or ahead[0] != ahead[1]:
        raise CheckFailed(f"{name}: Ardour's playback latencies (Bass, Kick) are {ahead}, not one pair twice")
    kick_late = int(ahead[0][0]) - int(ahead[0][1])
    ref = reference(args.render, args.work, case, case_def["set"])
    _, got = read_wav(exported(os.path.join(exports, name)))
    _, got_again = read_wav(exported(os.path.join(exports, name + "-reloaded")))
    for what, audio in (("export", got), ("export after the reload", got_again)):
        if len(audio) != 2 or len(audio[0]) != n:
            raise (ArdourCrashed if ardour.teardown_crashes[crashes_before:] else CheckFailed)(
                f"{name}: the {what} has {len(audio)} channels of {len(audio[0])} samples, not 2 of {n}")
    lag, corr, diff, overlap = compare(ref, got)
    reload_diff = max_difference(got, got_again)
    latency = [r[1] for r in first if r[0] == "LATENCY"]
    expected_latency = case_def.get("latency", args.latency)
    ok = lag == expected_latency and corr >= MIN_CORRELATION and diff <= case_def["max_diff"] and reload_diff <= case_def["max_diff"]
    if case_def["set"]:
        # The case must show its settings, or matching it proves nothing.
        defaults = reference(args.render, args.work, "defaults", [])
        _, untouched, _ = match_at(defaults, got, expected_latency)
        if untouched <= case_def["max_diff"]:
            raise CheckFailed(f"{name}: the export equals the defaults' render: the settings did not reach the plug-in")
    print(f"{'ok  ' if ok else 'FAIL'} {fmt:4} {case:10}  lag {lag:5d} (latency {expected_latency}, Ardour "
          f"says {latency[0] if latency else '?'})  correlation {corr:.9f}  max diff {diff:.3g} over {overlap} "
          f"samples  (limit {case_def['max_diff']:g})  reloaded vs first export: max diff {reload_diff:.3g}  "
          f"[Ardour delivers the kick {kick_late} samples late]")
    if not ok:
        explain(args, case, case_def, got, kick_late)
    return ok


def explain(args, case, case_def, got, kick_late):
    """For a mismatch: how well the export matches lumetta-render with the transport one latency
    earlier (the play-head at the plug-in's output rather than its input), with the kick as late
    as Ardour delivers it, or both: what a plug-in that took Ardour's transport and sidechain for
    a plain host's would give."""
    early = ("--start-beat", str(-case_def.get("latency", args.latency) * BPM / 60 / RATE))
    late = delayed_kick(args.work, kick_late)
    variants = (("transport one latency earlier", "early", "kick.wav", early),
                ("kick as late as Ardour delivers it", "late", late, ()),
                ("kick as late as Ardour delivers it and the transport one latency earlier", "late-early", late, early))
    for what, tag, kick, extra in variants:
        ref = reference(args.render, args.work, f"{case}-{tag}", case_def["set"], kick, extra)
        lag, corr, diff, _ = compare(ref, got)
        print(f"       vs lumetta-render with the {what}: lag {lag}, correlation {corr:.9f}, max diff {diff:.3g}")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--render", required=True, help="lumetta-render")
    ap.add_argument("--lv2", required=True, help="the built LV2 bundle")
    ap.add_argument("--lv2-uri", required=True)
    ap.add_argument("--vst3", required=True, help="the built VST3 bundle")
    ap.add_argument("--case", action="append", choices=sorted(CASES), help="run only these cases (repeatable)")
    ap.add_argument("--format", action="append", choices=FORMATS, help="run only these formats (repeatable)")
    ap.add_argument("--latency", type=int, default=960, help="the plug-in's latency at 48 kHz")
    ap.add_argument("--work", help="keep the sessions, exports and logs in this folder")
    ap.add_argument("-v", "--verbose", action="store_true")
    args = ap.parse_args()

    if shutil.which("ardour7-lua") is None:
        print("SKIPPED: ardour7-lua is not installed (Debian package ardour)")
        return 77
    keep = args.work is not None
    args.work = os.path.abspath(args.work) if keep else tempfile.mkdtemp(prefix="lumetta-ardour-")
    os.makedirs(args.work, exist_ok=True)
    started = time.monotonic()
    failed = False
    try:
        params = read_parameters(args.lv2)
        ardour = Ardour(args.work, args.lv2, args.vst3, args.verbose)
        formats = args.format or list(FORMATS)
        if "VST3" in formats:
            ardour.scan_vst3()
        material, n = make_material(args.render, args.work)
        base = make_base_session(ardour, args.work, material)
        failures = []
        for fmt in formats:
            for case in args.case or list(CASES):
                # Ardour 7.3's own crashes (see Ardour.lua) get the case a fresh start; a crash
                # the plug-in causes every time still fails it.
                for attempt in range(1, ATTEMPTS + 1):
                    try:
                        if not run_case(args, ardour, params, base, fmt, case, n):
                            failures.append(f"{fmt} {case}")
                        break
                    except ArdourCrashed as e:
                        print(f"{'FAIL' if attempt == ATTEMPTS else 'again'} {fmt:4} {case:10}  {e}")
                        ardour.crashes.append(f"{fmt} {case}: {str(e).splitlines()[0]}")
                        if attempt == ATTEMPTS:
                            failures.append(f"{fmt} {case}")
                    except CheckFailed as e:
                        print(f"FAIL {fmt:4} {case:10}  {e}")
                        failures.append(f"{fmt} {case}")
                        break
        failed = bool(failures)
        print(f"{time.monotonic() - started:.0f} s; work folder {args.work}" + ("" if keep or failed else " (removed)"))
        if ardour.teardown_crashes or ardour.crashes:
            print(f"ardour7-lua died of a signal in {len(ardour.teardown_crashes) + len(ardour.crashes)} of "
                  f"{ardour.runs} runs:")
            for c in ardour.teardown_crashes:
                print("  after finishing its work: " + c)
            for c in ardour.crashes:
                print("  with its work unfinished (the case ran again): " + c)
        if failures:
            print("FAILED: " + ", ".join(failures))
            return 1
        return 0
    except CheckFailed as e:
        failed = True
        print(f"FAILED: {e}\nwork folder {args.work}")
        return 1
    finally:
        if not keep and not failed:
            shutil.rmtree(args.work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
