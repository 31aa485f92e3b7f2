#!/usr/bin/env python3
"""The JSON Schema of ".lumo" documents (docs/lumo.schema.json): every
document of the project validates against it, and broken documents are
rejected, each for the fault it was given."""
import copy
import glob
import json
import os
import sys
import unittest

import jsonschema

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "lumodoc"))
sys.path.insert(0, os.path.join(ROOT, "tests", "app", "production"))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))

with open(os.path.join(ROOT, "docs", "lumo.schema.json"), encoding="utf-8") as f:
    SCHEMA = json.load(f)
VALIDATOR = jsonschema.Draft202012Validator(SCHEMA)

# A small valid document; each broken case below changes one thing in it.
VALID = {"nodes": [
    {"node": "Document", "id": 1, "name": "doc",
     "slots": {"graphs": {"connect": [2]}, "movie": {"connect": 3}, "properties": {"connect": 4}}},
    {"node": "Graph", "id": 2, "slots": {"nodes": {"connect": [3, 4]}}},
    {"node": "Movie", "id": 3, "slots": {"clips": {"connect": [5]}}},
    {"node": "Properties", "id": 4, "slots": {"BPM": {"default": 120}}},
    {"node": "Clip", "id": 5, "slots": {"scene": {"connect": 6}, "Clip Length": {"default": 8},
                                        "Track": {"connect": 12, "default": 0}}},
    {"node": "Scene", "id": 6, "position": {"x": 10, "y": 20.5},
     "slots": {"Camera": {"connect": 7}, "Drawables": {"connect": [8]},
               "Skylight color": {"default": {"x": 1, "y": 1, "z": 1}}}},
    {"node": "Camera", "id": 7, "slots": {"Distance": {"default": 20}}},
    {"node": "Drawable", "id": 8, "slots": {"Mesh": {"connect": 9}, "Material": {"connect": 10},
                                            "Move": {"ghost": True, "default": {"x": 0, "y": 1, "z": 0}}}},
    {"node": "Static Mesh", "id": 9, "format": 1, "vertexcount": 3, "vertices": [0, 0, 0, 1, 0, 0, 0, 1, 0],
     "indices": [0, 1, 2], "indexcount": 3},
    {"node": "Solid Material", "id": 10, "slots": {"colour": {"connect": 11, "default": {"x": 0, "y": 0, "z": 0,
                                                                                           "w": 0}},
                                                   "colourMap": {"connect": 13}}},
    {"node": "Stub", "id": 11, "source": ":name \"c\"\n:returns vec4\n:param float k\nSHADER\n{\n}\n",
     "slots": {"k": {"default": 0.5}}},
    {"node": "Float Spline", "id": 12, "base": [{"time": 0, "value": 1, "autotangent": True, "breakpoint": False,
                                                  "linear": True}],
     "slots": {"Beat spike enabled": {"default": 1}}},
    {"node": "Texture", "id": 13, "width": 1, "height": 1, "type": "RGBA8", "base64": "AAAA/w=="},
    {"node": "ghost", "id": 14, "slots": {"Original": {"connect": 8}, "Move": {"connect": 15}}},
    {"node": "Vec3", "id": 15, "value": {"x": 1, "y": 2, "z": 3}},
]}


def node(document, node_id):
    return next(n for n in document["nodes"] if n["id"] == node_id)


def broken(change):
    document = copy.deepcopy(VALID)
    change(document)
    return document


# (what is wrong, the change that makes it so)
BROKEN = [
    ("no nodes array", lambda d: d.pop("nodes")),
    ("nodes is not an array", lambda d: d.update(nodes={})),
    ("a member beside nodes", lambda d: d.update(node=[])),
    ("a node without an id", lambda d: node(d, 7).pop("id")),
    ("an id that is a string", lambda d: node(d, 7).update(id="7")),
    ("an id with a fraction", lambda d: node(d, 7).update(id=7.5)),
    ("an id beyond 32 bits", lambda d: node(d, 7).update(id=2 ** 31)),
    ("an unknown class", lambda d: node(d, 7).update(node="Kamera")),
    ("a class in other letter case", lambda d: node(d, 7).update(node="camera")),
    ("a misspelt member", lambda d: node(d, 7).update(slot=node(d, 7).pop("slots"))),
    ("a name that is no string", lambda d: node(d, 7).update(name=7)),
    ("a position without y", lambda d: node(d, 6).update(position={"x": 1})),
    ("a slot the class lacks", lambda d: node(d, 7)["slots"].update(Distanse={"default": 1})),
    ("a float slot without its default", lambda d: node(d, 5)["slots"].update(Track={"connect": 12})),
    ("a float default that is a string", lambda d: node(d, 7)["slots"].update(Distance={"default": "20"})),
    ("a vec3 default without z", lambda d: node(d, 6)["slots"].update(
        **{"Skylight color": {"default": {"x": 1, "y": 1}}})),
    ("a multi slot given one id", lambda d: node(d, 6)["slots"].update(Drawables={"connect": 8})),
    ("a single slot given a list", lambda d: node(d, 6)["slots"].update(Camera={"connect": [7]})),
    ("a default on a node slot", lambda d: node(d, 6)["slots"].update(Camera={"connect": 7, "default": 1})),
    ("a ghost flag that is a string", lambda d: node(d, 8)["slots"]["Move"].update(ghost="yes")),
    ("a Float without its value", lambda d: d["nodes"].append({"node": "Float", "id": 20})),
    ("a Vec3 value as an array", lambda d: node(d, 15).update(value=[1, 2, 3])),
    ("a spline key without linear", lambda d: node(d, 12)["base"][0].pop("linear")),
    ("a spline key flag that is a number", lambda d: node(d, 12)["base"][0].update(autotangent=1)),
    ("a texture of an unknown type", lambda d: node(d, 13).update(type="RGB8")),
    ("a texture without its pixels", lambda d: node(d, 13).pop("base64")),
    ("pixels with a line break", lambda d: node(d, 13).update(base64="AAAA\n/w==")),
    ("a mesh format above bit 3", lambda d: node(d, 9).update(format=16)),
    ("mesh indices without their count", lambda d: node(d, 9).pop("indexcount")),
    ("a negative mesh index", lambda d: node(d, 9).update(indices=[0, -1, 2])),
    ("a stub without its source", lambda d: node(d, 11).pop("source")),
    ("a ghost whose original is a list", lambda d: node(d, 14)["slots"].update(Original={"connect": [8]})),
]


def project_documents():
    """(name, document) for every document of the project."""
    documents = []
    for path in sorted(glob.glob(os.path.join(ROOT, "demo", "*.lumo")) +
                       glob.glob(os.path.join(ROOT, "docs", "tutorial", "*.lumo"))):
        with open(path, encoding="utf-8") as f:
            documents.append((os.path.relpath(path, ROOT), json.load(f)))
    # The tests' productions, as their scripts write them.
    import make_production
    import make_flash_production
    documents.append(("tests' production demo.lumo", json.loads(make_production.build().text())))
    documents.append(("tests' production loading.lumo", json.loads(make_production.loading().text())))
    documents.append(("video tests' production", json.loads(make_flash_production.build().text())))
    return documents


class SchemaTest(unittest.TestCase):
    def test_the_schema_is_a_valid_draft_2020_12_schema(self):
        jsonschema.Draft202012Validator.check_schema(SCHEMA)

    def test_every_document_of_the_project_validates(self):
        documents = project_documents()
        self.assertGreaterEqual(len(documents), 11)
        for name, document in documents:
            with self.subTest(document=name):
                errors = ["%s: %s" % ("/".join(str(p) for p in e.absolute_path), e.message)
                          for e in VALIDATOR.iter_errors(document)]
                self.assertEqual(errors[:5], [])

    def test_the_base_of_the_broken_documents_validates(self):
        self.assertEqual(list(VALIDATOR.iter_errors(VALID)), [])
        with_schema = dict(VALID, **{"$schema": "../docs/lumo.schema.json"})
        self.assertEqual(list(VALIDATOR.iter_errors(with_schema)), [])

    def test_broken_documents_are_rejected(self):
        for fault, change in BROKEN:
            with self.subTest(fault=fault):
                self.assertFalse(VALIDATOR.is_valid(broken(change)), fault)


if __name__ == "__main__":
    unittest.main()
