#!/usr/bin/env python3
"""Cost growth of qortcl: each shape runs at a size N and at 8N, and the ratios are checked.

    bench/growth.sh BUILD_DIR [--quick] [--only NAME[,NAME...]] [--keep DIR]

BUILD_DIR holds tools/qortcl/qortcl (any preset; use a Release build for the figures). The
inputs are generated here. Time shapes pass when time(8N) / time(N) <= 12 (linear is 8); the
relations x interfaces shape when its seconds per output megabyte at the larger size are at
most 1.5x those at the smaller (a smaller size that runs slower per megabyte is its fixed
start-up share, not growth). Memory shapes compare peak resident sets (from /proc, sampled) with their
limits. Exit status 1 when a shape is over its limit, 2 on a usage or setup error.
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile
import time

TIME_RATIO_LIMIT = 12.0
PER_MB_RATIO_LIMIT = 1.5

RELATION_COLUMNS = [
    ("type", "text", 0, None), ("physicalid", "uuid", 0, None), ("PathTypes", "text", 1, None),
    ("idsOfPathType", "text", 1, None), ("PathOrders", "int", 1, None),
    ("PathElements", "text", 1, "QORSRParser"), ("IDRel", "int", 1, None), ("Roles", "int", 1, None),
    ("Categories", "int", 1, None), ("AppIndexes", "int", 1, None), ("PrivateDatas", "text", 1, None),
    ("SyncDomain", "text", 1, None), ("SyncSpec", "text", 1, None), ("SyncValue", "text", 1, None),
    ("OutOfScopes", "text", 2, None), ("interfaces", "text", 1, None),
]
IDENTIFIER_COLUMNS = [("type", "text", 0, None), ("physicalid", "uuid", 0, None),
                      ("logicalid", "uuid", 0, None), ("majorid", "uuid", 0, None)]


def column_json(cols):
    out = []
    for name, kind, depth, parser in cols:
        s = '{"name": "%s", "kind": "%s"' % (name, kind)
        if depth:
            s += ', "list": %d' % depth
        if parser:
            s += ', "parser": "%s"' % parser
        out.append(s + "}")
    return "[" + ", ".join(out) + "]"


RELATION_PROCESSOR = ('{"op": "AddSRAndPathDataProcessor", "iprocName": 3, "typeColumn": 1, "physicalIdColumn": 2, '
                      '"pathTypeNamesColumn": 3, "identifierColumn": 4, "isKindOfSR": 1, "firstAttrIndex": 5, '
                      '"nbAttr": 12, "isSlimSR": 0, "pathStateOfLoading": 3, "classification": 1}')
IDENTIFIER_PROCESSOR = ('{"op": "AddPLMIDProcessor", "subInfo": 2, "physicalIdColumn": 2, "secondIdColumn": 3, '
                        '"thirdIdColumn": 4, "typeColumn": 1, "classification": 1}')


def query(cols, processors, key_values="{}", type_names=None):
    s = '{"columns": %s, "processors": [%s], "keyValues": %s' % (column_json(cols), ", ".join(processors), key_values)
    if type_names is not None:
        s += ', "typeNames": %s' % type_names
    return s + "}\n"


def hexid(rng):
    return "%032X" % rng.getrandbits(128)


def relation_row(rng, relations, interfaces, sync_extensions=0):
    """One non-slim relation row: `relations` relations of one element each, every one with
    the row's `interfaces`, and the first synchronized on `sync_extensions` extensions."""
    r = range(relations)
    element = lambda: "{businessobject,VPMReference,%s,%s,%s,AAAAAAAAAAAAAAAAAAAAAAAAAAAA1700,TRUE}" % (
        hexid(rng), hexid(rng), hexid(rng))
    if sync_extensions:
        spec = ";".join("Ext%d.A" % k for k in range(sync_extensions))
        value = ";".join(str(k) for k in range(sync_extensions))
    else:
        spec, value = "V_Name", "x"
    fields = [
        "VPMReference", hexid(rng),
        "{" + ",".join("SemanticRelation" for _ in r) + "}",
        "{" + ",".join(hexid(rng) for _ in r) + "}",
        "{" + ",".join("0" for _ in r) + "}",
        "{" + ",".join(element() for _ in r) + "}",
        "{" + ",".join(str(i) for i in r) + "}",
        "{" + ",".join("1" for _ in r) + "}",
        "{" + ",".join("2" for _ in r) + "}",
        "{" + ",".join("3" for _ in r) + "}",
        "{" + ",".join("BAAAAAAAAAAAAAAAA" for _ in r) + "}",
        "{" + ",".join("DomainA" for _ in r) + "}",
        "{" + ",".join([spec] + ["V_Name"] * (relations - 1)) + "}",
        "{" + ",".join([value] + ["x"] * (relations - 1)) + "}",
        "{" + ",".join("{0}" for _ in r) + "}",
        "{" + ",".join("XP_Ext_%d" % k for k in range(interfaces)) + "}",
    ]
    return ",".join(fields) + "\n"


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


class Runner:
    def __init__(self, qortcl, work):
        self.qortcl = qortcl
        self.work = work

    def run(self, name, query_text, reply_writer, options=()):
        """Runs `qortcl decode`; returns (seconds, peak RSS in MB, last sampled RSS in MB, output MB)."""
        qpath = os.path.join(self.work, name + ".json")
        rpath = os.path.join(self.work, name + ".txt")
        opath = os.path.join(self.work, name + ".out")
        write(qpath, query_text)
        with open(rpath, "w") as f:
            reply_writer(f)
        with open(opath, "wb") as out:
            start = time.monotonic()
            # /usr/bin/time reports the peak of its own child: a child of this (large) process
            # would start from this process's resident set.
            tpath = os.path.join(self.work, name + ".time")
            p = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", tpath, self.qortcl, "decode", *options, qpath,
                                  rpath], stdout=out, stderr=subprocess.PIPE)
            last = 0
            status = None
            while True:
                pid, code, usage = os.wait4(p.pid, os.WNOHANG)
                if pid:
                    break
                try:
                    if status is None:
                        kids = open("/proc/%d/task/%d/children" % (p.pid, p.pid)).read().split()
                        if kids:
                            status = "/proc/%s/status" % kids[0]
                    with open(status or "/proc/%d/status" % p.pid) as s:
                        for line in s:
                            if line.startswith("VmRSS:"):
                                last = int(line.split()[1])
                except OSError:
                    pass
                time.sleep(0.02)
            seconds = time.monotonic() - start
            p.returncode = os.waitstatus_to_exitcode(code)
            err = p.stderr.read().decode(errors="replace")
            with open(tpath) as t:
                lines = t.read().split()
            peak = int(lines[-1]) if lines and lines[-1].isdigit() else 0  # kB
            if len(lines) > 1:  # "Command exited with non-zero status N"
                p.returncode = int(lines[-2]) if lines[-2].isdigit() else p.returncode
        if p.returncode not in (0, 1):
            raise RuntimeError("%s: qortcl exited %d: %s" % (name, p.returncode, err.strip()[:300]))
        out_mb = os.path.getsize(opath) / 1048576.0
        for path in (rpath, opath, tpath):
            os.remove(path)
        return seconds, peak / 1024.0, last / 1024.0, out_mb


def shape_sync(run, n):
    rng = random.Random(1)
    return run.run("sync%d" % n, query(RELATION_COLUMNS, [RELATION_PROCESSOR]),
                   lambda f: f.write(relation_row(rng, 1, 1, sync_extensions=n)))


def shape_interfaces(run, n):
    rng = random.Random(2)
    return run.run("interfaces%d" % n, query(RELATION_COLUMNS, [RELATION_PROCESSOR]),
                   lambda f: f.write(relation_row(rng, 1, n)))


def shape_relations(run, n):
    rng = random.Random(3)
    return run.run("relations%d" % n, query(RELATION_COLUMNS, [RELATION_PROCESSOR]),
                   lambda f: f.write(relation_row(rng, n, n)))


def shape_key_values(run, n):
    kv = "{" + ", ".join('"key%d": %d' % (k, k) for k in range(n)) + "}"
    return run.run("keyvalues%d" % n, query(IDENTIFIER_COLUMNS, [IDENTIFIER_PROCESSOR], key_values=kv),
                   lambda f: f.write("Part,%s,%s,%s\n" % (("0" * 32,) * 3)))


def shape_processors(run, n):
    procs = ['{"op": "AddAttributeProcessor", "subInfo": 0, "column": 1}'] * n
    return run.run("processors%d" % n, query(IDENTIFIER_COLUMNS, procs),
                   lambda f: f.write("Part,%s,%s,%s\n" % (("0" * 32,) * 3)))


def identifier_rows(f, rows, unique):
    rng = random.Random(4)
    chunk = []
    for i in range(rows):
        name = "Type%09d" % i if unique else "Type%d" % (i % 16)
        chunk.append("%s,%s,%s,%s\n" % (name, hexid(rng), hexid(rng), hexid(rng)))
        if len(chunk) == 10000:
            f.write("".join(chunk))
            chunk = []
    f.write("".join(chunk))


def shape_type_names_memory(run, rows):
    q = query(IDENTIFIER_COLUMNS, [IDENTIFIER_PROCESSOR])
    unique = run.run("unique%d" % rows, q, lambda f: identifier_rows(f, rows, True))
    repeated = run.run("repeated%d" % rows, q, lambda f: identifier_rows(f, rows, False))
    return unique, repeated


def type_names_query(size_bytes):
    entries = []
    total = 0
    k = 0
    while total < size_bytes:
        e = '"Alias%06d": "Type%06d"' % (k, k)
        entries.append(e)
        total += len(e) + 2
        k += 1
    return query(IDENTIFIER_COLUMNS, [IDENTIFIER_PROCESSOR], type_names="{" + ", ".join(entries) + "}")


def shape_type_names_query(run, size_bytes):
    return run.run("typenames%d" % size_bytes, type_names_query(size_bytes),
                   lambda f: f.write("Part,%s,%s,%s\n" % (("0" * 32,) * 3)))


def big_rows(f, count, size):
    # Rows of empty list items: the shape that costs most memory per input byte.
    items = size // 2
    line = "Part,%s,%s,%s\n" % (("0" * 32,) * 3)
    for _ in range(count):
        f.write("Part,,,,{" + "," * items + "}\n")
    f.write(line)


BIG_COLUMNS = IDENTIFIER_COLUMNS + [("items", "text", 1, None)]


def shape_big_rows(run, threads):
    q = query(BIG_COLUMNS, ['{"op": "AddAttributeProcessor", "subInfo": 0, "column": 5}'])
    return run.run("big%d" % threads, q, lambda f: big_rows(f, 8, 16 << 20), options=("--threads", str(threads)))


def shape_after_outlier(run, rows):
    q = query(IDENTIFIER_COLUMNS + [("items", "text", 1, None)],
              [IDENTIFIER_PROCESSOR, '{"op": "AddAttributeProcessor", "subInfo": 0, "column": 5}'])

    def reply(f, outlier):
        rng = random.Random(5)
        if outlier:
            f.write("Part,%s,%s,%s,{%s}\n" % (hexid(rng), hexid(rng), hexid(rng), "," * (8 << 20)))
        chunk = []
        for i in range(rows):
            chunk.append("Part,%s,%s,%s,{a,b,c}\n" % (hexid(rng), hexid(rng), hexid(rng)))
            if len(chunk) == 10000:
                f.write("".join(chunk))
                chunk = []
        f.write("".join(chunk))

    flat = run.run("flat%d" % rows, q, lambda f: reply(f, False), options=("--threads", "1"))
    after = run.run("outlier%d" % rows, q, lambda f: reply(f, True), options=("--threads", "1"))
    return flat, after


def main():
    ap = argparse.ArgumentParser(description="cost growth of qortcl at N and 8N")
    ap.add_argument("build")
    ap.add_argument("--quick", action="store_true", help="smaller sizes (a smoke run, figures not comparable)")
    ap.add_argument("--only", default="", help="comma-separated shape names")
    args = ap.parse_args()
    qortcl = os.path.join(args.build, "tools", "qortcl", "qortcl")
    if not os.access(qortcl, os.X_OK):
        print("growth: missing %s" % qortcl, file=sys.stderr)
        return 2
    only = set(filter(None, args.only.split(",")))
    q = 4 if args.quick else 1
    failures = []
    with tempfile.TemporaryDirectory() as work:
        run = Runner(qortcl, work)

        def want(name):
            return not only or name in only

        print("%-22s %10s %10s %10s %10s %8s  %s" % ("shape", "N", "t(N) s", "t(8N) s", "ratio", "limit", "result"))

        def time_shape(name, fn, n):
            if not want(name):
                return
            a, b = fn(run, n), fn(run, 8 * n)
            # Below a few milliseconds the ratio measures process start-up, not growth.
            ratio = max(b[0], 0.05) / max(a[0], 0.05)
            ok = ratio <= TIME_RATIO_LIMIT
            print("%-22s %10d %10.3f %10.3f %10.2f %8.1f  %s" % (name, n, a[0], b[0], ratio, TIME_RATIO_LIMIT,
                                                                "pass" if ok else "FAIL"))
            if not ok:
                failures.append(name)

        time_shape("sync_extensions", shape_sync, 20000 // q)
        time_shape("interfaces", shape_interfaces, 5000 // q)
        time_shape("keyvalues", shape_key_values, 10000 // q)
        time_shape("processors", shape_processors, 12500 // q)

        if want("relations_x_interfaces"):
            n1 = 500 // q
            n2 = int(n1 * 8 ** 0.5)
            a, b = shape_relations(run, n1), shape_relations(run, n2)
            pa, pb = a[0] / max(a[3], 1e-9), b[0] / max(b[3], 1e-9)
            ratio = pb / max(pa, 1e-9)
            ok = ratio <= PER_MB_RATIO_LIMIT
            print("%-22s %10s %10.3f %10.3f %10.2f %8.1f  %s   (s/MB %.4f at %dx%d, %.4f at %dx%d; %.1f and %.1f MB out)" % (
                "relations_x_interfaces", "%dx%d" % (n1, n1), a[0], b[0], ratio, PER_MB_RATIO_LIMIT,
                "pass" if ok else "FAIL", pa, n1, n1, pb, n2, n2, a[3], b[3]))
            if not ok:
                failures.append("relations_x_interfaces")

        print()
        print("%-22s %10s %12s %12s %10s  %s" % ("memory shape", "size", "peak MB", "compare MB", "limit", "result"))
        if want("unique_type_names"):
            for rows in (250000 // q, 2000000 // q):
                u, r = shape_type_names_memory(run, rows)
                ok = u[1] - r[1] <= 16
                print("%-22s %10d %12.1f %12.1f %10s  %s" % ("unique_type_names", rows, u[1], r[1], "+16 MB",
                                                             "pass" if ok else "FAIL"))
                if not ok:
                    failures.append("unique_type_names")
        if want("type_names_query"):
            for size in (11776 // q, 94208 // q):
                t = shape_type_names_query(run, size)
                ok = size < 94208 or t[1] < 64
                print("%-22s %10s %12.1f %12s %10s  %s" % ("type_names_query", "%d KB" % (size // 1024), t[1], "-",
                                                           "64 MB", "pass" if ok else "FAIL"))
                if not ok:
                    failures.append("type_names_query")
        if want("big_rows"):
            for threads in (1, 6):
                t = shape_big_rows(run, threads)
                ok = threads != 6 or t[1] < 1536
                print("%-22s %10s %12.1f %12s %10s  %s" % ("big_rows_16MB_x8", "%d thr" % threads, t[1], "-",
                                                           "1.5 GB" if threads == 6 else "-", "pass" if ok else "FAIL"))
                if not ok:
                    failures.append("big_rows")
        if want("after_outlier"):
            flat, after = shape_after_outlier(run, 300000 // q)
            ok = after[2] - flat[2] <= 32
            print("%-22s %10d %12.1f %12.1f %10s  %s   (resident at the end, after / flat)" % (
                "after_outlier", 300000 // q, after[2], flat[2], "+32 MB", "pass" if ok else "FAIL"))
            if not ok:
                failures.append("after_outlier")
    if failures:
        print("\nover the limit: " + ", ".join(failures))
        return 1
    print("\nevery shape within its limit")
    return 0


if __name__ == "__main__":
    sys.exit(main())
