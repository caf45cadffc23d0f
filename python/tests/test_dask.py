"""tavrix.dask on a local cluster of two worker processes: the same records as the command
line, in input order, a missing page as an error record."""

import json
import subprocess
import sys

import pytest

from conftest import SAMPLES, run_cli

distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None)
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


def paths_with_a_missing_one(tmp_path):
    paths = [str(SAMPLES / p) for p in ("digits-page-1.png", "digits-page-2.png",
                                        "letters-page-1.png")] * 2
    paths.insert(3, str(tmp_path / "missing.png"))
    return paths


def test_bag_records_are_the_command_lines(client, tmp_path):
    import tavrix.dask

    paths = paths_with_a_missing_one(tmp_path)
    (tmp_path / "list.txt").write_text("\n".join(paths) + "\n")
    want, code, _ = run_cli("digits", "--json", "--files-from", tmp_path / "list.txt")
    assert code == 3
    got = tavrix.dask.read(paths, "digits", client=client, partition_size=2).compute()
    assert got == want.splitlines()
    assert json.loads(got[3])["error"]["kind"] == "missing file"


def test_module_command_writes_json_lines_via_a_scheduler_address(client, tmp_path):
    paths = paths_with_a_missing_one(tmp_path)
    (tmp_path / "list.txt").write_text("\n".join(paths) + "\n")
    want, _, _ = run_cli("letters", "--json", "--files-from", tmp_path / "list.txt")
    done = subprocess.run([sys.executable, "-m", "tavrix.dask", "--scheduler",
                           client.scheduler.address, "--kind", "letters", "--files-from",
                           str(tmp_path / "list.txt")], capture_output=True, check=False)
    assert done.returncode == 3, done.stderr
    assert done.stdout.decode("utf-8") == want


def test_pdf_pages_and_the_dpi_option_as_the_command_line(client, tmp_path):
    import tavrix.dask
    from conftest import drawn_page, pdf_bytes

    pdf = tmp_path / "pages.pdf"
    pdf.write_bytes(pdf_bytes([drawn_page(), drawn_page()]))
    want, code, _ = run_cli("digits", "--json", "--dpi", "300", pdf)
    assert code == 0
    got = tavrix.dask.read([str(pdf)], "digits", client=client, dpi=300).compute()
    assert got == want.splitlines()
    assert [json.loads(r)["width"] for r in got] == [180, 180]
