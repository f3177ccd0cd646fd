#!/usr/bin/env python3
"""Adds up the counts that the coverage build's programs wrote, one file for
each run (tests/coverage/count_writer.cpp), into the gcda file of each
object, where gcov reads them.

usage: merge_counts.py RUNS_FOLDER (tests/coverage/report.py runs it first)

A run's file that is not whole (its write failed part way) is left out, and
so is an object's stream that does not match the others of its object (a
program of an older build); each is counted in what the script prints."""
import os
import struct
import sys

MAGIC = 0x67636461
FUNCTION = 0x01000000
SUMMARY = 0xA1000000
COUNTERS = 0x01A10000  # the first kind of counter; each kind is 1 << 17 apart


def is_counts(tag):
    return tag >= COUNTERS and (tag - COUNTERS) % (1 << 17) == 0 and tag < COUNTERS + (32 << 17)


def records(stream):
    """The header and the records of a gcda stream, as (tag, words or counts)."""
    magic, version, stamp, checksum = struct.unpack_from("<4I", stream, 0)
    if magic != MAGIC:
        raise ValueError("not a gcda stream")
    at = 16
    found = []
    while at + 8 <= len(stream):
        tag, length = struct.unpack_from("<Ii", stream, at)
        at += 8
        if is_counts(tag):
            if length < 0:  # all its counts 0, written by their number alone
                found.append((tag, [0] * (-length // 8)))
                continue
            counts = struct.unpack_from("<%dQ" % (length // 8), stream, at)
            found.append((tag, list(counts)))
        else:
            found.append((tag, list(struct.unpack_from("<%dI" % (length // 4), stream, at))))
        at += abs(length)
    # The stream ends with a word 0.
    if at + 4 != len(stream) or struct.unpack_from("<I", stream, at)[0] != 0:
        raise ValueError("a record runs past the stream's end")
    return (version, stamp, checksum), found


def add(total, header, found):
    """Adds a stream's counts to the total of its object; False where they
    do not match."""
    if total["header"] != header or len(total["records"]) != len(found):
        return False
    for (tag, values), (their_tag, theirs) in zip(total["records"], found):
        if tag != their_tag or len(values) != len(theirs):
            return False
        if tag == FUNCTION and values != theirs:
            return False
    for (tag, values), (_, theirs) in zip(total["records"], found):
        if tag == SUMMARY:
            values[0] += theirs[0]  # runs
            values[1] = max(values[1], theirs[1])
        elif tag != FUNCTION:
            for i, count in enumerate(theirs):
                values[i] += count
    return True


def streams(run):
    """The (object's gcda path, stream) pairs of one run's file."""
    at = 0
    while at < len(run):
        (length,) = struct.unpack_from("<I", run, at)
        name = run[at + 4 : at + 4 + length].decode()
        at += 4 + length
        (length,) = struct.unpack_from("<I", run, at)
        if at + 4 + length > len(run):
            raise ValueError("cut short")
        yield name, run[at + 4 : at + 4 + length]
        at += 4 + length


def write(path, total):
    version, stamp, checksum = total["header"]
    out = [struct.pack("<4I", MAGIC, version, stamp, checksum)]
    for tag, values in total["records"]:
        if not is_counts(tag):
            out.append(struct.pack("<Ii%dI" % len(values), tag, 4 * len(values), *values))
        else:
            out.append(struct.pack("<Ii%dQ" % len(values), tag, 8 * len(values), *values))
    out.append(struct.pack("<I", 0))
    with open(path, "wb") as f:
        f.write(b"".join(out))


def merge(folder):
    """Writes every object's gcda file, and says what it added up."""
    totals = {}
    runs = cut_short = mismatched = 0
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            run = f.read()
        try:
            pairs = [(path, records(stream)) for path, stream in streams(run)]
        except (ValueError, struct.error, UnicodeDecodeError):
            cut_short += 1
            continue
        runs += 1
        for path, (header, found) in pairs:
            if path not in totals:
                totals[path] = {"header": header, "records": found}
            elif not add(totals[path], header, found):
                mismatched += 1
    for path, total in totals.items():
        write(path, total)
    return ("%d runs' counts added up into %d objects' files; %d runs' files not whole, %d "
            "objects' counts of another build left out" % (runs, len(totals), cut_short,
                                                           mismatched))


def main():
    print(merge(sys.argv[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
