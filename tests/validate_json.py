#!/usr/bin/python3
"""Validates korva-cli --json output against its schema under docs/schema/.

Usage: validate_json.py SCHEMA_DIR COMMAND [--lines] < OUTPUT
OUTPUT is one document, or the array of documents that several ports give (each element is checked);
with --lines it is JSON Lines (--jsonl): every line one whole document.
Exit status 0 when every document is valid; 1 with one line per fault; 2 when the schemas cannot be used.
"""

import json
import pathlib
import sys

import jsonschema


def main():
    folder = pathlib.Path(sys.argv[1])
    command = sys.argv[2]
    lines = sys.argv[3:] == ["--lines"]
    schema_file = folder / f"{command}.schema.json"
    if not schema_file.is_file():
        print(f"no schema for {command}: {schema_file} is missing", file=sys.stderr)
        return 2
    # Every schema of the folder, by its $id, so that references between them resolve without a network.
    store = {}
    for path in sorted(folder.glob("*.schema.json")):
        schema = json.loads(path.read_text(encoding="utf-8"))
        jsonschema.Draft202012Validator.check_schema(schema)
        store[schema["$id"]] = schema
    schema = store[f"{command}.schema.json"]
    resolver = jsonschema.RefResolver.from_schema(schema, store=store)
    validator = jsonschema.Draft202012Validator(schema, resolver=resolver)

    if lines:
        documents = [json.loads(line) for line in sys.stdin.read().split("\n") if line]
    else:
        document = json.load(sys.stdin)
        documents = document if isinstance(document, list) else [document]
    faults = []
    for index, one in enumerate(documents):
        for error in validator.iter_errors(one):
            where = "/".join(str(part) for part in error.absolute_path) or "(document)"
            faults.append(f"document {index}: {where}: {error.message}")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults or not documents else 0


if __name__ == "__main__":
    sys.exit(main())
