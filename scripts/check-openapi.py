#!/usr/bin/python3
"""Validates an OpenAPI 3.0 document against the 3.0 document schema kept beside this script.

openapi-3.0.schema.json is the OpenAPI Initiative's schema for 3.0 documents (Apache-2.0),
without its identifying "id" and "description"; python3-jsonschema does the validating."""
import json
import os
import sys

import jsonschema

SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "openapi-3.0.schema.json")

def main(paths):
    with open(SCHEMA, encoding="utf-8") as f:
        schema = json.load(f)
    validator = jsonschema.Draft4Validator(schema)
    status = 0
    for path in paths:
        with open(path, encoding="utf-8") as f:
            document = json.load(f)
        errors = sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path))
        for error in errors:
            where = "/".join(str(p) for p in error.absolute_path) or "(document)"
            print(f"{path}: {where}: {error.message}", file=sys.stderr)
        # The schema leaves references unchecked: each must name a component the document has.
        def refs(node):
            if isinstance(node, dict):
                for key, value in node.items():
                    if key == "$ref" and isinstance(value, str):
                        yield value
                    else:
                        yield from refs(value)
            elif isinstance(node, list):
                for value in node:
                    yield from refs(value)
        for ref in refs(document):
            target = document
            for part in ref.lstrip("#/").split("/"):
                target = target.get(part) if isinstance(target, dict) else None
            if target is None:
                print(f"{path}: {ref}: no such component", file=sys.stderr)
                errors.append(ref)
        if errors:
            status = 1
        else:
            print(f"{path}: a valid OpenAPI 3.0 document")
    return status

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
