"""The package's face: the type stubs say what the module has, and the
module's warnings are its own category."""

import ast
import inspect
import pathlib
import warnings

import tolmarin
from tolmarin import _tolmarin

STUBS = pathlib.Path(tolmarin.__file__).with_name("__init__.pyi")
COMPILED_STUBS = pathlib.Path(tolmarin.__file__).with_name("_tolmarin.pyi")


def stub_functions(path):
    """Each function of a stub file with its parameters' names and kinds."""
    tree = ast.parse(path.read_text())
    out = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            a = node.args
            out.setdefault(node.name, []).append(
                ([p.arg for p in a.posonlyargs + a.args], [p.arg for p in a.kwonlyargs]))
    return out, {n.name for n in tree.body if isinstance(n, ast.ClassDef)}


def test_the_stubs_match_the_functions():
    funcs, classes = stub_functions(STUBS)
    for name in tolmarin.__all__:
        obj = getattr(tolmarin, name)
        if inspect.isfunction(obj):
            sig = inspect.signature(obj).parameters.values()
            want = ([p.name for p in sig if p.kind == p.POSITIONAL_OR_KEYWORD],
                    [p.name for p in sig if p.kind == p.KEYWORD_ONLY])
            # Every overload has the function's parameters.
            assert funcs[name] and all(f == want for f in funcs[name]), name
        elif inspect.isclass(obj):
            assert name in classes, name
    stubbed, _ = stub_functions(COMPILED_STUBS)
    compiled = {n for n in dir(_tolmarin) if callable(getattr(_tolmarin, n))
                and not n.startswith("_")}
    assert set(stubbed) == compiled


def test_the_records_fields_are_in_the_stubs():
    tree = ast.parse(STUBS.read_text())
    fields = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            fields[node.name] = {n.target.id for n in node.body if isinstance(n, ast.AnnAssign)} \
                | {n.name for n in node.body if isinstance(n, ast.FunctionDef)}
    for cls in (tolmarin.SweepResult, tolmarin.ScanResult, tolmarin.CrossResult):
        assert set(cls.__slots__) <= fields[cls.__name__], cls.__name__
    assert "skipped_by" in fields["ScanResult"]
    assert set(tolmarin.Series._fields) <= fields["Series"]


def test_the_warnings_are_the_modules_own():
    assert issubclass(tolmarin.TolmarinWarning, UserWarning)
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        tolmarin.read_series("1 2\n1 3\n2 4\n3 5\n")
    assert [w.category for w in seen] == [tolmarin.TolmarinWarning]
    # Pointed at the caller's line, not at the package's.
    assert seen[0].filename == __file__
    # The category can be turned into errors on its own.
    with warnings.catch_warnings():
        warnings.simplefilter("error", tolmarin.TolmarinWarning)
        try:
            tolmarin.read_series("1 2\n1 3\n2 4\n3 5\n")
        except tolmarin.TolmarinWarning as e:
            assert "merged 1 run" in str(e)
        else:
            raise AssertionError("no warning raised")
