"""The Python reader against the command line: the same records for paths, bytes and
arrays, pages in input order from many threads, errors as records or ReadError."""

import json
import os
import pathlib
import threading

import numpy as np
import pytest

import tavrix
from conftest import SAMPLES, drawn_page, pdf_bytes, pgm_bytes, ppm_bytes, run_cli


@pytest.mark.parametrize("kind,page", [("digits", "digits-page-1.png"),
                                       ("letters", "letters-page-1.png")])
def test_to_json_is_the_command_lines_record(reader, kind, page):
    path = str(SAMPLES / page)
    out, code, _ = run_cli(kind, "--json", path)
    assert code == 0
    assert reader.read(path, kind).to_json() + "\n" == out


def test_regions_carry_box_class_label_confidence_and_outputs(reader):
    page = reader.read(str(SAMPLES / "digits-page-1.png"))
    record = json.loads(page.to_json())
    assert len(page.regions) == len(record["regions"]) >= 100
    for region, want in zip(page.regions, record["regions"]):
        assert region.box == (want["x"], want["y"], want["width"], want["height"])
        assert region.pixels == want["pixels"] and region.noise == want["noise"]
        assert region.class_ == want["class"] and region.label == want["label"]
        assert region.confidence == want["confidence"]
        if not region.noise:
            # The combined output of the winning class is the largest of the outputs.
            assert region.outputs.shape == (10,)
            assert region.outputs[region.class_] == want["output"] == region.outputs.max()
    assert page.model_title == reader.model_title("digits") != ""


def test_array_bytes_and_file_read_alike(reader, tmp_path):
    grey = drawn_page()
    rgb = np.repeat(grey[:, :, None], 3, axis=2)
    (tmp_path / "page.pgm").write_bytes(pgm_bytes(grey))
    (tmp_path / "page.ppm").write_bytes(ppm_bytes(rgb))
    out, code, _ = run_cli("digits", "--json", tmp_path / "page.pgm")
    assert code == 0
    want = json.loads(out)["regions"]
    assert [r["noise"] for r in want] == [False, False, True]
    for image in (grey, rgb, pgm_bytes(grey), ppm_bytes(rgb), str(tmp_path / "page.pgm"),
                  tmp_path / "page.ppm"):
        assert json.loads(reader.read(image).to_json())["regions"] == want


def test_bad_images_raise_read_error_and_bad_arguments_value_error(reader, tmp_path):
    (tmp_path / "junk.png").write_bytes(b"not a picture")
    cases = [(str(tmp_path / "missing.png"), "missing file"),
             (str(tmp_path / "junk.png"), "unreadable image"),
             (b"\x89PNG broken", "unreadable image")]
    for image, kind in cases:
        with pytest.raises(tavrix.ReadError) as err:
            reader.read(image)
        assert err.value.kind == kind
    for image in (np.full((5, 5), 2.0, dtype=np.float32), np.zeros((5, 5), dtype=np.int32),
                  np.zeros((5, 5, 2), dtype=np.uint8), np.zeros((0, 5), dtype=np.uint8)):
        with pytest.raises(ValueError):
            reader.read(image)
    with pytest.raises(ValueError):
        reader.read(drawn_page(), kind="words")
    with pytest.raises(ValueError):
        tavrix.Reader(models=str(tmp_path))


def test_read_many_keeps_input_order_with_failures_as_records(reader, tmp_path):
    pages = [SAMPLES / "digits-page-1.png", SAMPLES / "digits-page-2.png"]
    paths = [str(pages[k % 2]) for k in range(9)]
    paths.insert(4, str(tmp_path / "missing.png"))
    (tmp_path / "list.txt").write_text("\n".join(paths) + "\n")
    out, code, _ = run_cli("digits", "--json", "--files-from", tmp_path / "list.txt")
    assert code == 3
    got = [page.to_json() for page in reader.read_many(paths, jobs=4)]
    assert got == out.splitlines()
    assert json.loads(got[4])["error"]["kind"] == "missing file"


def test_threads_on_one_reader_give_the_single_thread_records(reader):
    paths = [str(SAMPLES / p) for p in ("digits-page-1.png", "digits-page-2.png")] * 4
    want = [reader.read(p).to_json() for p in paths]
    got = [None] * len(paths)

    def work(k):
        got[k] = reader.read(paths[k]).to_json()

    threads = [threading.Thread(target=work, args=(k,)) for k in range(len(paths))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert got == want


def test_formats_of_a_page(reader):
    page = reader.read(str(SAMPLES / "digits-page-1.png"))
    out, _, _ = run_cli("digits", str(SAMPLES / "digits-page-1.png"))
    assert "\n".join(page.lines()) + "\n" == out
    tsv = page.to_tsv().splitlines()
    assert tsv[0] == f"# tavrix {tavrix.__version__}; model set: {page.model_title}"
    assert tsv[1].split("\t")[:3] == ["image", "page", "x"]
    assert len(tsv) == 2 + len(page.regions)
    assert "<Glyph " in page.to_alto()


def test_first_reads_from_many_threads_at_once_do_not_deadlock(tmp_path):
    # A fresh process whose very first reads start together on eight threads.
    import subprocess
    import sys

    script = tmp_path / "first.py"
    script.write_text(
        "import threading, tavrix\n"
        "r = tavrix.Reader()\n"
        f"ts = [threading.Thread(target=r.read, args=({str(SAMPLES / 'digits-page-1.png')!r},))"
        " for _ in range(8)]\n"
        "[t.start() for t in ts]\n[t.join() for t in ts]\nprint('done')\n")
    done = subprocess.run([sys.executable, str(script)], capture_output=True, timeout=60,
                          check=False)
    assert done.stdout.strip() == b"done", done.stderr


@pytest.mark.parametrize("options,flags", [
    ({"digits": "persian", "reject_below": 0.6, "top": 2},
     ["--digits", "persian", "--reject-below", "0.6", "--top", "2"]),
    ({"threshold": "otsu", "strings": True}, ["--threshold", "otsu", "--strings"]),
    ({"threshold": "normalised"}, ["--threshold", "normalised"]),
    ({"remove_lines": True, "order": "reading"}, ["--remove-lines", "--order", "reading"]),
    ({"join_strokes": True}, ["--join-strokes"]),
    ({"join_strokes": "off"}, ["--join-strokes=off"]),
    ({"remove_lines": False}, ["--keep-lines"]),
    ({"remove_lines": None}, []),
])
def test_read_options_give_the_command_lines_record(reader, options, flags):
    path = str(SAMPLES / "digits-page-1.png")
    out, code, _ = run_cli("digits", "--json", *flags, path)
    assert code == 0
    assert reader.read(path, **options).to_json() + "\n" == out
    assert [p.to_json() + "\n" for p in reader.read_pages(path, **options)] == [out]


def test_default_preparation_is_chosen_for_each_page(reader):
    """The sample page is read at the fixed level, as with threshold=180; faint ink (200 on
    250, below what the fixed level sees) with the normalised binarisation."""
    path = str(SAMPLES / "digits-page-1.png")
    page = reader.read(path)
    assert page.threshold == "180"
    assert page.to_json() == reader.read(path, threshold=180).to_json()
    faint = np.where(drawn_page() < 128, 200, 250).astype(np.uint8)
    assert len(reader.read(faint, threshold=180).regions) == 0
    read = reader.read(faint)
    assert read.threshold == "normalised"
    assert [r.box for r in read.regions] == [(8, 10, 12, 30), (40, 15, 30, 30), (80, 50, 2, 1)]
    assert json.loads(read.to_json())["threshold"] == "normalised"


def test_unknown_or_bad_read_options_are_refused(reader):
    path = str(SAMPLES / "digits-page-1.png")
    with pytest.raises(TypeError):
        reader.read(path, thresold="otsu")
    with pytest.raises(ValueError):
        reader.read(path, threshold="bright")
    with pytest.raises(ValueError):
        reader.read(path, digits="latin")
    with pytest.raises(ValueError):
        reader.read(path, join_strokes="sometimes")


def test_every_input_kind_reads_as_the_path(reader, tmp_path):
    """Arrays of every kind numpy and PIL give, PIL images, file objects and byte buffers:
    the same result lines as the path of the 1-bit sample page."""
    Image = pytest.importorskip("PIL.Image")
    path = SAMPLES / "digits-page-1.png"
    want = reader.read(str(path)).lines()
    pil = Image.open(path)
    grey = np.asarray(pil.convert("L"))
    rgb = np.asarray(pil.convert("RGB"))
    rgba = np.dstack([rgb, np.full(grey.shape, 255, np.uint8)])
    data = path.read_bytes()
    kinds = {
        "bool (numpy of a 1-bit PIL page)": np.asarray(pil),
        "uint8 H x W": grey,
        "uint8 H x W x 1": grey[:, :, None],
        "uint8 H x W x 3": rgb,
        "uint8 H x W x 4": rgba,
        "uint16": grey.astype(np.uint16) * 257,
        "float32 in [0, 1]": grey.astype(np.float32) / 255,
        "float64 in [0, 1]": grey / 255.0,
        "not C-ordered": np.asfortranarray(grey),
        "PIL 1-bit": pil,
        "PIL L": pil.convert("L"),
        "PIL RGBA": pil.convert("RGBA"),
        "PIL P": pil.convert("P"),
        "PIL I;16": Image.fromarray(grey.astype(np.uint16) * 257),
        "bytes": data,
        "bytearray": bytearray(data),
        "memoryview": memoryview(data),
        "file object": open(path, "rb"),
        "pathlib.Path": path,
    }
    for name, image in kinds.items():
        assert reader.read(image).lines() == want, name
        if name != "file object":
            assert [p.lines() for p in reader.read_pages(image)] == [want], name
    # Alpha is composited on white: ink that is fully transparent is paper.
    clear = rgba.copy()
    clear[:, :, 3] = 0
    assert reader.read(clear).lines() == []
    with pytest.raises(TypeError):
        reader.read(open(path, "r", encoding="latin-1"))


def test_file_names_as_the_os_gives_them(reader, tmp_path):
    """A name that is not UTF-8 (str with surrogates, or a PathLike) is read, named in the
    record as the command line names it, and does not end read_many."""
    raw = os.fsencode(str(tmp_path)) + b"/p\xff.png"
    with open(raw, "wb") as f:
        f.write((SAMPLES / "digits-page-1.png").read_bytes())
    name = os.fsdecode(raw)
    out, code, _ = run_cli("digits", "--json", name)
    assert code == 0
    assert reader.read(name).to_json() + "\n" == out
    page = reader.read(pathlib.Path(name))
    assert page.to_json() + "\n" == out
    # The page and its error give the name back as the OS does (os.fsdecode).
    assert page.image == name
    assert repr(page).startswith("<Page " + repr(name) + " digits ")
    missing = os.fsdecode(os.fsencode(str(tmp_path)) + b"/q\xfe.png")
    with pytest.raises(tavrix.ReadError) as raised:
        reader.read(missing)
    assert raised.value.image == missing and raised.value.kind == "missing file"
    pages = list(reader.read_many([name, missing, str(SAMPLES / "digits-page-2.png")], jobs=2))
    assert [p.error is not None for p in pages] == [False, True, False]


def test_package_metadata_and_a_python_without_numpy():
    import importlib.metadata
    import subprocess
    import sys

    assert importlib.metadata.version("tavrix") == tavrix.__version__
    # -S leaves out the site packages, numpy with them: the message says what is missing.
    done = subprocess.run([sys.executable, "-S", "-c", "import tavrix"], capture_output=True,
                          text=True, check=False, env={**os.environ})
    assert done.returncode != 0
    assert "tavrix needs numpy" in done.stderr and "python3-numpy" in done.stderr, done.stderr


def test_alto_and_hocr_are_the_command_lines(reader):
    path = str(SAMPLES / "letters-page-1.png")
    for fmt, method in (("alto", "to_alto"), ("hocr", "to_hocr")):
        out, code, _ = run_cli("letters", "--format", fmt, path)
        assert code == 0
        assert getattr(reader.read(path, "letters"), method)() == out, fmt


def test_type_stubs_name_what_the_module_has():
    """The stubs and the compiled module agree: every class, property and method of one is in
    the other (a property added without its stub, or a stub for something gone, fails)."""
    import ast
    import importlib.resources

    from tavrix import _tavrix

    package = importlib.resources.files("tavrix")
    assert (package / "py.typed").is_file()
    stub = ast.parse((package / "_tavrix.pyi").read_text())
    stubbed = {node.name: {n.name for n in node.body if isinstance(n, ast.FunctionDef)}
               for node in stub.body if isinstance(node, ast.ClassDef)}
    functions = {n.name for n in stub.body if isinstance(n, ast.FunctionDef)}
    for name in functions:
        assert callable(getattr(_tavrix, name)), name
    for name, members in stubbed.items():
        runtime = getattr(_tavrix, name)
        if issubclass(runtime, BaseException):
            continue
        public = {m for m in vars(runtime) if not m.startswith("_")} | (members & {"__init__", "__len__"})
        assert members - {"__init__"} == public - {"__init__"}, name
    runtime_classes = {n for n, v in vars(_tavrix).items() if isinstance(v, type) and not n.startswith("_")}
    assert runtime_classes == set(stubbed), runtime_classes ^ set(stubbed)


def test_reprs_and_every_json_field_as_an_attribute(reader):
    path = str(SAMPLES / "digits-page-1.png")
    page = reader.read(path, reject_below=0.6, top=2, order="reading", strings=True)
    record = json.loads(page.to_json())
    assert repr(page) == f"<Page {path!r} digits 920x1000: {len(record['regions'])} regions>"
    assert repr(reader).startswith("<tavrix.Reader digits=")
    assert page.strings == record["strings"] and page.version == record["version"]
    assert page.threshold == record["threshold"] and page.warning is None
    for region, want in zip(page.regions, record["regions"]):
        assert region.line == want["line"]
        if region.noise:
            assert region.rejected is False and region.top == []
            continue
        assert region.rejected == want["rejected"]
        assert region.top == [(t["class"], t["label"], t["output"]) for t in want["top"]]
    assert repr(page.regions[0]).startswith("<Region ")
    plain = reader.read(path).regions[0]
    assert (plain.rejected, plain.top, plain.line) == (None, None, None)
    failed = reader.read_pages(str(SAMPLES / "none.png"))[0]
    assert "missing file" in repr(failed)
    for cls in (tavrix.Page, tavrix.Region):
        for name, member in vars(cls).items():
            if isinstance(member, property):
                assert member.__doc__, f"{cls.__name__}.{name} has no docstring"


def test_pages_of_a_pdf_read_as_the_pictures_they_hold(reader, tmp_path):
    first = drawn_page()
    second = np.ascontiguousarray(drawn_page()[:, ::-1])
    pdf = tmp_path / "two.pdf"
    pdf.write_bytes(pdf_bytes([first, second]))
    pages = reader.read_pages(str(pdf))
    out, code, _ = run_cli("digits", "--json", pdf)
    assert code == 0
    assert [p.to_json() + "\n" for p in pages] == out.splitlines(keepends=True)
    assert [p.page for p in pages] == [1, 2]
    for page, grey in zip(pages, (first, second)):
        alone = reader.read(grey)
        assert (page.width, page.height) == (90, 60)
        assert [r.box for r in page.regions] == [r.box for r in alone.regions]
    assert reader.read(pdf_bytes([first]), dpi=300).width == 180  # rendered at 300 dpi
    with pytest.raises(ValueError):
        reader.read(str(pdf), dpi=0)
    with pytest.raises(tavrix.ReadError):
        reader.read(b"%PDF-1.4\nnothing here\n")


def test_a_missing_models_directory_says_where_it_looked(tmp_path):
    with pytest.raises(tavrix.ModelSetError) as err:
        tavrix.Reader(models=str(tmp_path / "none"))
    assert f'looked for DigitsFa.MCS in, in order: "{tmp_path / "none"}" (not there)' in str(err.value)
