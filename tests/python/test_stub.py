"""The type stub names what the module has, no more and no less."""
import ast
import os

import vantrel


def stub_names():
    stub = os.path.join(os.path.dirname(vantrel.__file__), "vantrel.pyi")
    tree = ast.parse(open(stub, encoding="utf-8").read())
    names = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            names[node.name] = {n.name for n in node.body if isinstance(n, ast.FunctionDef) and not n.name.startswith("__")}
        elif isinstance(node, ast.AnnAssign):
            names[node.target.id] = set()
    return names


def module_names():
    names = {}
    for name in dir(vantrel):
        if name.startswith("_") and name != "__version__":
            continue
        value = getattr(vantrel, name)
        if isinstance(value, type):
            names[name] = {n for n in vars(value) if not n.startswith("_")} if not issubclass(value, Exception) else set()
        elif name == "__version__":
            names[name] = set()
    return names


def test_the_stub_and_the_module_name_the_same_things():
    assert stub_names() == module_names()


def test_every_public_name_has_a_docstring():
    for cls in (vantrel.Card, vantrel.Stream, vantrel.Wave):
        for name, member in vars(cls).items():
            if not name.startswith("_"):
                assert (member.__doc__ or "").strip(), f"{cls.__name__}.{name} has no docstring"
