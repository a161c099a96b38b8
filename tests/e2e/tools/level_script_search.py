#!/usr/bin/env python3
"""Finds recorded input that finishes a level, for the end-to-end tests' level scripts.

Walks right all the way (D held) and searches, greedily, for the frames at which to leap (W), running the
level in level_trace (the program itself on the recording backend) for every candidate. Where the
creature stops or dies, leaps a little earlier are tried, the best run is kept, and so on until the
creature reaches the exit, where Space completes the level. Optional extra input (wires) is given as a
fixed prefix of events.

  level_script_search.py <level_trace> <level> [--prefix "events"] [--jobs N] [--walk-start F]
"""
import argparse
import concurrent.futures
import os
import subprocess
import tempfile

W, D, SPACE = 17, 32, 57


def run(tools, level, events):
    """Runs the events with every tool (builds may differ in the last bits of their arithmetic) and
    combines the traces into the worst of them."""
    results = [run_one(tool, level, events) for tool in tools]
    if len(results) == 1:
        return results[0]
    return results


def run_one(tool, level, events):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(events)
        path = f.name
    try:
        out = subprocess.run([tool, level, path], capture_output=True, text=True, timeout=600).stdout
    finally:
        os.unlink(path)
    frames, result = [], None
    for line in out.splitlines():
        if line.startswith("RESULT"):
            result = line.split()
        elif line.startswith("BOX"):
            result = ["RESULT", "box", line]
        else:
            v = line.split()
            frames.append((int(v[0]), float(v[1]), float(v[2]), int(v[3]), int(v[4]), int(v[5]), int(v[6]),
                           int(v[7]), float(v[8])))
    return frames, result


def events_for(prefix, walk_start, leaps, space_at, walk_left=()):
    ev = [prefix] if prefix else []
    ev.append("%d:K%d" % (walk_start, D))
    for f in sorted(leaps):
        ev.append("%d:K%d %d:k%d" % (f, W, f + 3, W))
    for (a, b) in walk_left:
        ev.append("%d:k%d %d:K30 %d:k30 %d:K%d" % (a, D, a, b, b, D))
    if space_at is not None:
        # Held for a while: builds that reach the exit a few frames apart all complete the level.
        ev.append("%d:K%d %d:k%d" % (space_at, SPACE, space_at + 40, SPACE))
    return " ".join(ev)


def judge(frames, result=None, walk_start=0):
    """(finished, failure frame, best x): the frame of the first death, or where progress stopped. Given
    the traces of several builds, the worst of them."""
    if isinstance(frames, list) and frames and isinstance(frames[0], tuple) and len(frames[0]) == 2 \
            and isinstance(frames[0][0], list):
        judged = [judge_one(f, r, walk_start) for (f, r) in frames]
        finished = all(j[0][0] for j in judged)
        fail = min(j[0][1] for j in judged)
        best_x = min(j[0][2] for j in judged)
        exits = [j[1] for j in judged]
        exit_frame = min(exits) if all(e is not None for e in exits) else None
        return (finished, fail if not finished else 10**6, best_x if not finished else 10**6), exit_frame
    return judge_one(frames, result, walk_start)


def judge_one(frames, result, walk_start=0):
    if result and result[1] == "next":
        return (True, 10**6, 10**6), None
    best_x, best_at = -1e9, 0
    exit_frame = None
    for fr in frames:
        frame, x, y, state = fr[0], fr[1], fr[2], fr[3]
        if frame < walk_start:
            best_at = frame
            continue
        if state == -1:
            # Dead: what went wrong happened where the creature last made headway.
            return (False, best_at, best_x), None
        if state == 0 and fr[8] < 20 and exit_frame is None:
            exit_frame = frame
        if x > best_x + 0.5:
            best_x, best_at = x, frame
        elif frame - best_at > 40:
            return (False, best_at, best_x), exit_frame
    return (False, frames[-1][0] if frames else 0, best_x), exit_frame


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tool", help="level_trace; several separated by commas are all run, and all must finish")
    ap.add_argument("level")
    ap.add_argument("--prefix", default="")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--walk-start", type=int, default=0)
    ap.add_argument("--rounds", type=int, default=30)
    args = ap.parse_args()
    args.tool = args.tool.split(",")

    leaps = []
    space_at = None
    pool = concurrent.futures.ThreadPoolExecutor(args.jobs)
    for rnd in range(args.rounds):
        ev = events_for(args.prefix, args.walk_start, leaps, space_at)
        out = run(args.tool, args.level, ev)
        score, exit_frame = judge(*(out if len(args.tool) == 1 else (out,)), walk_start=args.walk_start)
        print("round", rnd, "leaps", leaps, "space", space_at, "score", score, flush=True)
        if score[0]:
            print("FOUND")
            print(ev)
            return
        if exit_frame is not None and space_at is None:
            space_at = exit_frame
            continue
        fail = score[1]
        base_x = score[2]

        def best_of(variants):
            futures = {pool.submit(run, args.tool, args.level,
                                   events_for(args.prefix, args.walk_start, v, space_at)): v for v in variants}
            best = None
            for fut in concurrent.futures.as_completed(futures):
                v = futures[fut]
                out = fut.result()
                s, ex = judge(*(out if len(args.tool) == 1 else (out,)), walk_start=args.walk_start)
                key = (s[0], ex is not None, round(s[2], 1), s[1])
                if best is None or key > best[0]:
                    best = (key, v, ex)
            return best

        # One more leap somewhat before the place where the run failed...
        variants = [sorted(leaps + [f]) for f in range(max(args.walk_start, fail - 40), fail + 2, 2)
                    if all(abs(f - l) > 12 for l in leaps)]
        best = best_of(variants)
        if best is None or not (best[0][0] or best[0][1] or best[0][2] > base_x + 0.5):
            # ...or the last leap moved.
            if leaps:
                last = max(leaps)
                rest = [l for l in leaps if l != last]
                variants = [sorted(rest + [f]) for f in range(max(args.walk_start, last - 30), fail + 2, 2)
                            if f != last and all(abs(f - l) > 12 for l in rest)]
                best = best_of(variants)
        if best is None or not (best[0][0] or best[0][1] or best[0][2] > base_x + 0.5):
            print("no leap helps at", fail, flush=True)
            if leaps:
                leaps.remove(max(leaps))
            continue
        leaps = best[1]
        if best[2] is not None and space_at is None:
            space_at = best[2]
    print("NOT FOUND")
    print(events_for(args.prefix, args.walk_start, leaps, space_at))


if __name__ == "__main__":
    main()
