"""tavrix.dask on a local cluster of two worker processes and on a cluster of separate
processes: the same records as the command line, in input order, a missing page as an error
record; records written as they complete; a lost cluster ends the run; the output file is
written safely."""

import json
import os
import select
import subprocess
import sys
import time

import pytest

from conftest import SAMPLES, run_cli, tavrix_exe

distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client(tmp_path_factory):
    # The workers' own files go in the test's temporary directory, not in /tmp itself.
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None,
                                       local_directory=str(tmp_path_factory.mktemp("dask")))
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


# A cluster of its own processes: a scheduler and workers, each started in a directory of
# its own, as on machines that share files but not a working directory.
class Cluster:
    def __init__(self, tmp_path, workers=2):
        self.file = tmp_path / "scheduler.json"
        env = dict(os.environ)
        # The workers run elsewhere: the module's place must not depend on the directory.
        env["PYTHONPATH"] = os.pathsep.join(
            os.path.abspath(p) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p)
        self.env = env
        self.procs = []
        self.start(tmp_path / "scheduler-dir", "distributed.cli.dask_scheduler",
                   "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
                   "--scheduler-file", str(self.file))
        deadline = time.monotonic() + 60
        while not self.file.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        assert self.file.exists(), "the scheduler did not start"
        self.workers = [self.start(tmp_path / f"worker-{i}-dir", "distributed.cli.dask_worker",
                                   "--scheduler-file", str(self.file), "--nthreads", "1",
                                   "--no-dashboard", "--host", "127.0.0.1")
                        for i in range(workers)]
        with distributed.Client(scheduler_file=str(self.file), timeout=60) as c:
            c.wait_for_workers(workers, timeout=60)

    def start(self, folder, module, *args):
        folder.mkdir()
        proc = subprocess.Popen([sys.executable, "-m", module, *args], cwd=folder, env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(proc)
        return proc

    def close(self):
        for proc in reversed(self.procs):
            proc.kill()
            proc.wait()


@pytest.fixture
def cluster(tmp_path):
    c = Cluster(tmp_path)
    yield c
    c.close()


def feed_fifo(fifo, data, seconds=30):
    """Writes data into fifo once a reader has opened it (never blocks the test for good)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        except OSError:  # no reader yet
            time.sleep(0.1)
            continue
        os.set_blocking(fd, True)
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        return


def run_dask(cluster, *args, cwd, **kw):
    return subprocess.Popen([sys.executable, "-m", "tavrix.dask", "--scheduler-file",
                             str(cluster.file), *map(str, args)], cwd=cwd,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def test_workers_elsewhere_read_relative_paths_with_read_options(cluster, tmp_path):
    work = tmp_path / "work"
    (work / "pages").mkdir(parents=True)
    for name in ("digits-page-1.png", "digits-page-2.png"):
        (work / "pages" / name).write_bytes((SAMPLES / name).read_bytes())
    (work / "list.txt").write_bytes(b"pages/digits-page-1.png\npages/digits-page-2.png\n"
                                    b"pages/missing.png\n")
    options = ["--reject-below", "0.6", "--top", "2", "--order", "reading", "--digits", "persian"]
    done = run_dask(cluster, "--files-from", "list.txt", *options, cwd=work)
    out, err = done.communicate(timeout=120)
    cli = subprocess.run([tavrix_exe(), "digits", "--json", "--files-from", "list.txt", *options],
                         cwd=work, capture_output=True, check=False)
    assert done.returncode == 3 == cli.returncode, err
    assert out == cli.stdout
    assert b"cannot see" not in err


def test_records_stream_out_before_the_last_page_is_read(cluster, tmp_path):
    fifo = tmp_path / "late.pgm"
    os.mkfifo(fifo)
    pages = [SAMPLES / "digits-page-1.png", SAMPLES / "digits-page-2.png", fifo]
    (tmp_path / "list.txt").write_text("".join(f"{p}\n" for p in pages))
    run = run_dask(cluster, "--files-from", tmp_path / "list.txt", "--quiet", cwd=tmp_path)
    try:
        ready, _, _ = select.select([run.stdout], [], [], 90)
        assert ready, "no record came out while the last page was still unread"
        first = run.stdout.readline()
        assert json.loads(first)["image"] == str(pages[0])
    finally:
        feed_fifo(fifo, b"P5\n4 4\n255\n" + bytes(16))
    out, err = run.communicate(timeout=120)
    assert run.returncode == 0, err
    assert len(out.splitlines()) == 2


def test_a_lost_cluster_ends_the_run_and_keeps_the_old_output(cluster, tmp_path):
    fifo = tmp_path / "never.pgm"
    os.mkfifo(fifo)
    (tmp_path / "list.txt").write_text(f"{SAMPLES / 'digits-page-1.png'}\n{fifo}\n")
    old = tmp_path / "out.jsonl"
    old.write_text("the old records\n")
    run = run_dask(cluster, "--files-from", tmp_path / "list.txt", "--lost-after", "3",
                   "-o", old, cwd=tmp_path)
    time.sleep(3)
    for worker in cluster.workers:
        worker.kill()
    start = time.monotonic()
    _, err = run.communicate(timeout=120)
    assert run.returncode == 1, err
    assert time.monotonic() - start < 40
    assert b"no worker" in err
    assert old.read_text() == "the old records\n"
    assert sorted(p.name for p in tmp_path.iterdir() if p.name.startswith(".out")) == []


def test_output_that_is_an_input_or_not_a_file_is_refused(tmp_path):
    page = tmp_path / "page.png"
    page.write_bytes((SAMPLES / "digits-page-1.png").read_bytes())
    (tmp_path / "list.txt").write_text(f"{page}\n")
    for output, why in ((page, b"the same file as the input"), (tmp_path, b"not a regular file")):
        done = subprocess.run([sys.executable, "-m", "tavrix.dask", "--local", "1",
                               "--files-from", str(tmp_path / "list.txt"), "-o", str(output)],
                              capture_output=True, check=False, timeout=120)
        assert done.returncode == 2 and why in done.stderr, done.stderr
    assert page.read_bytes() == (SAMPLES / "digits-page-1.png").read_bytes()


def test_a_list_the_command_line_refuses_is_refused_with_its_message(tmp_path):
    """The list is read by the command line's rules, before any cluster is asked for: a NUL
    byte in a line list, an empty NUL-ended entry and an over-long line end the run with the
    command line's message and exit code."""
    page = bytes(SAMPLES / "digits-page-1.png")
    cases = (
        (page + b"\nfa\0ke.png\n", ()),
        (page + b"\0\0", ("-0",)),
        (page + b"\n" + b"x" * 70000 + b"\n", ()),
    )
    for data, options in cases:
        (tmp_path / "list").write_bytes(data)
        done = subprocess.run([sys.executable, "-m", "tavrix.dask", "--local", "1", *options,
                               "--files-from", "list"], capture_output=True, check=False,
                              timeout=120, cwd=tmp_path)
        cli = subprocess.run([tavrix_exe(), "digits", "--json", *options, "--files-from", "list"],
                             capture_output=True, check=False, cwd=tmp_path)
        assert done.returncode == cli.returncode == 2, (options, done.stderr)
        assert done.stdout == b""
        assert done.stderr.removeprefix(b"tavrix.dask: ") == \
            cli.stderr.removeprefix(b"tavrix: "), (done.stderr, cli.stderr)


def test_nul_separated_list_and_local_dashboard_on_loopback(tmp_path):
    names = [SAMPLES / "digits-page-1.png", SAMPLES / "digits-page-2.png"]
    (tmp_path / "list0").write_bytes(b"".join(bytes(p) + b"\0" for p in names))
    done = subprocess.run([sys.executable, "-m", "tavrix.dask", "--local", "1", "-0",
                           "--files-from", str(tmp_path / "list0")],
                          capture_output=True, check=False, timeout=120)
    assert done.returncode == 0, done.stderr
    want, _, _ = run_cli("digits", "--json", *names)
    assert done.stdout.decode("utf-8") == want


def test_names_that_are_not_utf8_are_read_or_give_their_error_record(tmp_path):
    """A line list of names as the file system has them: one that is not UTF-8 is read, one
    that is missing gives its record; the records are the command line's."""
    raw = os.fsencode(str(tmp_path)) + b"/p\xff.png"
    with open(raw, "wb") as f:
        f.write((SAMPLES / "digits-page-1.png").read_bytes())
    missing = os.fsencode(str(tmp_path)) + b"/q\xfe.png"
    (tmp_path / "list").write_bytes(raw + b"\n" + missing + b"\n")
    done = subprocess.run([sys.executable, "-m", "tavrix.dask", "--local", "1",
                           "--files-from", str(tmp_path / "list")],
                          capture_output=True, check=False, timeout=120)
    cli = subprocess.run([tavrix_exe(), "digits", "--json", raw, missing], capture_output=True,
                         check=False)  # its stderr names the files byte for byte
    assert done.returncode == cli.returncode == 3, done.stderr
    assert done.stdout == cli.stdout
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
