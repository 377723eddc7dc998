#!/usr/bin/env python3
"""Groups a process's /proc/PID/smaps (or a saved copy) by what holds the
memory: each shared library, the heap, malloc's per-thread arenas, thread
stacks, the GStreamer registry, fonts, icons, the X shared-memory window
image and the rest.

  smaps_breakdown.py FILE_OR_PID [--top N] [--libs]
  smaps_breakdown.py --compare BEFORE AFTER [--top N]

Figures in MB: Rss, Private (clean + dirty), Shared, Anonymous."""
import os
import re
import sys

ARENA = 64 * 1024  # kB reserved by glibc per malloc arena


def read(source):
    path = f"/proc/{source}/smaps" if source.isdigit() else source
    maps = []
    cur = None
    with open(path, errors="replace") as f:
        for line in f:
            head = re.match(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$", line)
            if head:
                cur = {
                    "start": int(head.group(1), 16),
                    "end": int(head.group(2), 16),
                    "perm": head.group(3),
                    "name": head.group(4).strip(),
                }
                maps.append(cur)
                continue
            field = re.match(r"^(\w+):\s+(\d+) kB", line)
            if field and cur is not None:
                cur[field.group(1)] = int(field.group(2))
    return maps


def category(m, prev, nxt):
    name = m["name"]
    size = (m["end"] - m["start"]) // 1024
    if name == "[heap]":
        return "[heap] (main arena)"
    if name == "[stack]":
        return "[stack] (main thread)"
    if name.startswith("/SYSV") or "SYSV" in name:
        return "X shm window image (SysV)"
    if name.startswith("/memfd:"):
        return "memfd: " + name.split(":", 1)[1].split(" ")[0]
    if "gstreamer-1.0/registry" in name:
        return "GStreamer registry (mapped file)"
    if re.search(r"\.(ttf|otf|ttc|pfb|woff2?)$", name) or "/fonts/" in name:
        return "font files"
    if "fontconfig" in name:
        return "fontconfig caches"
    if "icon-theme.cache" in name or "/icons/" in name:
        return "icon caches"
    if name.endswith("locale-archive"):
        return "locale-archive"
    if "libicudata" in name:
        return "ICU data (libicudata)"
    if name.startswith("[") and name.endswith("]"):
        return name
    if name.startswith("/"):
        base = os.path.basename(name)
        if ".so" in base or os.access(name, os.X_OK) or "/bin/" in name:
            return base
        return "other files: " + base
    # Anonymous: glibc's arenas are 64 MB aligned reservations (rw part +
    # PROT_NONE rest); thread stacks are a guard page followed by the stack.
    if m["perm"].startswith("rw"):
        if m["start"] % (ARENA * 1024) == 0 and nxt is not None and nxt["perm"] == "---p" and not nxt["name"] and (
                nxt["end"] - m["start"]) // 1024 == ARENA:
            return "malloc arenas (threads)"
        if m["start"] % (ARENA * 1024) == 0 and size == ARENA:
            return "malloc arenas (threads)"
        if prev is not None and prev["perm"] == "---p" and not prev["name"] and prev["end"] == m["start"] and (
                prev["end"] - prev["start"]) // 1024 in (4, 8, 16, 64) and size >= 120:
            return "thread stacks"
    return "[anon] other"


def breakdown(maps):
    groups = {}
    for i, m in enumerate(maps):
        prev = maps[i - 1] if i > 0 else None
        nxt = maps[i + 1] if i + 1 < len(maps) else None
        c = category(m, prev, nxt)
        g = groups.setdefault(c, {"Rss": 0, "Private": 0, "Shared": 0, "Anonymous": 0, "n": 0})
        g["Rss"] += m.get("Rss", 0)
        g["Private"] += m.get("Private_Clean", 0) + m.get("Private_Dirty", 0)
        g["Shared"] += m.get("Shared_Clean", 0) + m.get("Shared_Dirty", 0)
        g["Anonymous"] += m.get("Anonymous", 0)
        g["n"] += 1
    return groups


def mb(kb):
    return f"{kb / 1024:6.1f}"


def main(argv):
    top = 40
    if "--top" in argv:
        top = int(argv[argv.index("--top") + 1])
    if "--compare" in argv:
        i = argv.index("--compare")
        a = breakdown(read(argv[i + 1]))
        b = breakdown(read(argv[i + 2]))
        keys = sorted(set(a) | set(b), key=lambda k: -max(a.get(k, {}).get("Rss", 0), b.get(k, {}).get("Rss", 0)))
        print(f"{'mapping':44} {'Rss before':>10} {'after':>7} {'anon before':>11} {'after':>7}")
        for k in keys[:top]:
            ra, rb = a.get(k, {}).get("Rss", 0), b.get(k, {}).get("Rss", 0)
            aa, ab = a.get(k, {}).get("Anonymous", 0), b.get(k, {}).get("Anonymous", 0)
            print(f"{k[:44]:44} {mb(ra):>10} {mb(rb):>7} {mb(aa):>11} {mb(ab):>7}")
        ta = sum(g["Rss"] for g in a.values())
        tb = sum(g["Rss"] for g in b.values())
        print(f"{'total':44} {mb(ta):>10} {mb(tb):>7}")
        return 0
    groups = breakdown(read(argv[1]))
    order = sorted(groups.items(), key=lambda kv: -kv[1]["Rss"])
    print(f"{'mapping':44} {'Rss':>6} {'Priv':>6} {'Shared':>6} {'Anon':>6} {'maps':>5}")
    for k, g in order[:top]:
        print(f"{k[:44]:44} {mb(g['Rss'])} {mb(g['Private'])} {mb(g['Shared'])} {mb(g['Anonymous'])} {g['n']:5}")
    tot = {f: sum(g[f] for g in groups.values()) for f in ("Rss", "Private", "Shared", "Anonymous")}
    rest = sum(g["Rss"] for _, g in order[top:])
    print(f"{'(the rest)':44} {mb(rest)}")
    print(f"{'total':44} {mb(tot['Rss'])} {mb(tot['Private'])} {mb(tot['Shared'])} {mb(tot['Anonymous'])}")
    libs = sum(g["Rss"] for k, g in groups.items() if ".so" in k)
    print(f"shared libraries (all .so): {mb(libs)} MB")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
