#!/usr/bin/python3
"""Checks what zot-update-cli --json printed against its contract.

    check_json_stream.py SCHEMA FILE

Every line must be one object valid under the schema. A stream (its first
object of type "start") must also keep the stream's rules: one start, first;
every event and result of a port the start named; exactly one result per
port of a run or a bench; a summary last in bench and station mode, never
in a run. Prints each problem and exits 1 when there is one.
"""
import json
import sys

import jsonschema


def problems(schema, lines):
    validator = jsonschema.Draft202012Validator(schema)
    objects = []
    for number, line in enumerate(lines, 1):
        try:
            value = json.loads(line)
        except ValueError as error:
            yield f"line {number}: not JSON ({error}): {line[:200]}"
            continue
        for error in validator.iter_errors(value):
            yield f"line {number}: {error.message[:300]}"
        objects.append(value if isinstance(value, dict) else {})
    if not objects or objects[0].get("type") != "start":
        return
    start, rest = objects[0], objects[1:]
    mode = start.get("mode")
    ports = [start.get("port")] if mode == "run" else start.get("ports")
    if any(o.get("type") == "start" for o in rest):
        yield "a second start object"
    results = {}
    for o in rest:
        if o.get("type") in ("event", "result") and ports is not None and o.get("port") not in ports:
            yield f"{o.get('type')} of a port the start did not name: {o.get('port')!r:.200}"
        if o.get("type") == "result":
            results[o.get("port")] = results.get(o.get("port"), 0) + 1
    if ports is not None:
        for port in ports:
            if results.get(port, 0) != 1:
                yield f"{results.get(port, 0)} results for port {port!r:.200}"
    summaries = [i for i, o in enumerate(rest) if o.get("type") == "summary"]
    if mode == "run" and summaries:
        yield "a summary in a single run"
    if mode in ("bench", "station") and summaries != [len(rest) - 1]:
        yield "a bench or station stream must end with its one summary"


def main():
    with open(sys.argv[1], encoding="utf-8") as file:
        schema = json.load(file)
    with open(sys.argv[2], encoding="utf-8") as file:
        lines = [line for line in file.read().split("\n") if line]
    found = list(problems(schema, lines))
    for problem in found:
        print(problem)
    if not lines:
        print("nothing was printed")
    return 1 if found or not lines else 0


if __name__ == "__main__":
    sys.exit(main())
