"""The Python reader against the command line: the same records for paths, bytes and
arrays, pages in input order from many threads, errors as records or ReadError."""

import json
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
    for image in (np.zeros((5, 5), dtype=np.float32), np.zeros((5, 5, 4), dtype=np.uint8),
                  np.zeros((0, 5), dtype=np.uint8)):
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
    ({"remove_lines": True, "order": "reading"}, ["--remove-lines", "--order", "reading"]),
])
def test_read_options_give_the_command_lines_record(reader, options, flags):
    path = str(SAMPLES / "digits-page-1.png")
    out, code, _ = run_cli("digits", "--json", *flags, path)
    assert code == 0
    assert reader.read(path, **options).to_json() + "\n" == out
    assert [p.to_json() + "\n" for p in reader.read_pages(path, **options)] == [out]


def test_unknown_or_bad_read_options_are_refused(reader):
    path = str(SAMPLES / "digits-page-1.png")
    with pytest.raises(TypeError):
        reader.read(path, thresold="otsu")
    with pytest.raises(ValueError):
        reader.read(path, threshold="bright")
    with pytest.raises(ValueError):
        reader.read(path, digits="latin")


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
