"""Reading pages on a Dask cluster: one Reader per worker process, the same JSON Lines
records as `tavrix digits --json`, failures as error records.

    import tavrix.dask
    bag = tavrix.dask.read(paths, "digits", client=client)   # a dask.bag of JSON records
    bag.compute()
    for record in tavrix.dask.stream(paths, "digits", client=client):  # as they complete,
        ...                                                            # in input order

From the shell, against a running scheduler or a local cluster of N worker processes:

    python3 -m tavrix.dask --scheduler tcp://HOST:8786 --files-from pages.txt > out.jsonl
    python3 -m tavrix.dask --local 4 --files-from pages.txt -o out.jsonl
    python3 -m tavrix.dask --scheduler-file ~/dask.json --files-from pages.txt > out.jsonl

Paths are made absolute on the client, so workers started in other directories find the
same files (the records name them as given); a worker that cannot see a file the client sees says so. Records are written as
they complete, in input order; a lost cluster ends the run with exit code 1.
"""

import argparse
import os
import socket
import sys
import tempfile
import time

import dask.bag as db

_READERS = {}

# The read options of the command line, as keyword arguments of Reader.read_pages.
READ_OPTIONS = ("threshold", "remove_lines", "reject_below", "top", "order", "strings", "digits",
                "dpi", "join_strokes")


def _reader(models):
    """The worker process's Reader for models, loaded on first use."""
    import tavrix

    key = models or ""
    if key not in _READERS:
        _READERS[key] = tavrix.Reader(models)
    return _READERS[key]


def _read_chunk(paths, kind, models, options, seen, names):
    """The records of every page of paths, and the paths that this worker cannot see although
    the client could (seen[i] true; seen None: not asked), with the worker's host name.
    names[i]: how the records name path i (the path as the user gave it)."""
    reader = _reader(models)._reader  # the compiled reader, which names the records as asked
    records, unseen = [], []
    for i, path in enumerate(paths):
        if seen is not None and seen[i] and not os.path.exists(path):
            unseen.append(path)
        pages = reader.read_pages(path, kind, options, names[i])
        records.extend(page.to_json() for page in pages)
    return records, unseen, socket.gethostname()


def _read_partition(pairs, kind, models, options):
    pairs = list(pairs)
    return _read_chunk([p for p, _ in pairs], kind, models, options, None,
                       [n for _, n in pairs])[0]


def _absolute(paths):
    return [p if p == "-" else os.path.abspath(os.fspath(p)) for p in paths]


def _partition_size(count, client, partition_size):
    """partition_size, or by default about four tasks per worker of client (4 without one)."""
    if partition_size is not None:
        return partition_size
    workers = len(client.scheduler_info()["workers"]) if client is not None else 4
    return max(1, count // max(1, 4 * workers))


def _chunks(paths, client, partition_size):
    size = _partition_size(len(paths), client, partition_size)
    return [paths[i:i + size] for i in range(0, len(paths), size)]


def read(paths, kind="digits", client=None, models=None, partition_size=None, **options):
    """A dask.bag of the JSON records of every page of paths (pictures, multi-page TIFFs,
    PDFs), in input order. Relative paths
    are taken from the current directory here (the records name them as given). client is accepted for symmetry with the rest
    of Dask: the bag computes on the default (or given) client's cluster when computed.
    partition_size: paths per task (default: about four tasks per worker). options: the read
    options of Reader.read (threshold=, remove_lines=, reject_below=, ...)."""
    names = [os.fspath(p) for p in paths]
    bag = db.from_sequence(list(zip(_absolute(names), names)),
                           partition_size=_partition_size(len(names), client, partition_size))
    return bag.map_partitions(_read_partition, kind, models, options)


class ClusterLost(RuntimeError):
    """The cluster has no worker left, or the scheduler cannot be reached, for longer than
    the time allowed."""


def stream(paths, kind="digits", client=None, models=None, partition_size=None,
           lost_after=60.0, on_progress=None, on_unseen=None, **options):
    """Yields the JSON record of every page of paths in input order, each chunk's records as
    soon as it and all before it are done. Raises ClusterLost when the cluster has had no
    worker (or no scheduler) for lost_after seconds. on_progress(done_paths, total_paths,
    pages) is called after each chunk; on_unseen(host, path) for a file the client sees and a
    worker does not."""
    from distributed import get_client, wait

    client = client or get_client()
    names = [os.fspath(p) for p in paths]
    paths = _absolute(names)
    chunks = _chunks(list(range(len(paths))), client, partition_size)
    futures = [client.submit(_read_chunk, [paths[i] for i in chunk], kind, models, options,
                             [os.path.exists(paths[i]) for i in chunk],
                             [names[i] for i in chunk], pure=False)
               for chunk in chunks]
    done = pages = 0
    for chunk, future in zip(chunks, futures):
        lost_since = None
        while True:
            try:
                wait(future, timeout=1.0)
                break
            except Exception:  # the time-out of wait: look at the cluster
                pass
            try:
                healthy = client.status == "running" and bool(client.nthreads())
            except Exception:
                healthy = False
            if healthy:
                lost_since = None
            elif lost_since is None:
                lost_since = time.monotonic()
            elif time.monotonic() - lost_since > lost_after:
                raise ClusterLost(f"the cluster has had no worker for {lost_after:g} s")
        records, unseen, host = future.result()
        future.release()
        for path in unseen:
            if on_unseen:
                on_unseen(host, path)
        for record in records:
            yield record
        done += len(chunk)
        pages += len(records)
        if on_progress:
            on_progress(done, len(paths), pages)


class _Progress:
    """Progress on standard error: a bar redrawn in place on a terminal, otherwise a line
    every tenth of the inputs."""

    def __init__(self, stream=sys.stderr):
        self.stream = stream
        self.start = time.monotonic()
        self.tty = stream.isatty()
        self.next_line = 0

    def __call__(self, done, total, pages):
        elapsed = max(time.monotonic() - self.start, 1e-9)
        rate = pages / elapsed
        left = (total - done) * elapsed / done if done else 0
        text = (f"{done}/{total} images, {pages} pages, {rate:.1f} pages/s, "
                f"{int(left) // 60}:{int(left) % 60:02d} left")
        if self.tty:
            width = 20
            filled = width * done // max(total, 1)
            self.stream.write(f"\r[{'#' * filled}{' ' * (width - filled)}] {text}\033[K")
            if done == total:
                self.stream.write("\n")
        elif done >= self.next_line or done == total:
            self.stream.write(f"tavrix.dask: {text}\n")
            self.next_line = done + max(1, total // 10)
        self.stream.flush()


def _read_list(source, null, name):
    """The paths of a list file, by the command line's rules (newline- or NUL-ended names, as
    the OS gives them); UsageError naming the list and the line where it breaks them."""
    from tavrix import _tavrix

    return [os.fsdecode(p) for p in _tavrix._read_path_list(source.read(), name, null)]


class _SafeOutput:
    """The output file, written to a temporary file beside it and renamed over it only when
    the run ends well; an existing file stays as it was otherwise."""

    def __init__(self, path):
        self.path = path
        folder = os.path.dirname(os.path.abspath(path))
        fd, self.temporary = tempfile.mkstemp(dir=folder, prefix="." + os.path.basename(path) + ".")
        self.file = os.fdopen(fd, "w", encoding="utf-8", errors="surrogateescape")

    def commit(self):
        self.file.close()
        if os.path.exists(self.path):
            os.chmod(self.temporary, os.stat(self.path).st_mode & 0o7777)
        else:
            umask = os.umask(0)
            os.umask(umask)
            os.chmod(self.temporary, 0o666 & ~umask)
        os.replace(self.temporary, self.path)

    def discard(self):
        self.file.close()
        try:
            os.unlink(self.temporary)
        except FileNotFoundError:
            pass


def _refuse_output(output, paths):
    """Why -o output cannot be written over, or None: it is one of the inputs, or not a
    regular file."""
    if not os.path.lexists(output):
        return None
    if not os.path.isfile(output):
        return f'-o "{output}" is not a regular file'
    for p in paths:
        try:
            if os.path.samefile(output, p):
                return f'-o "{output}" is the same file as the input "{p}"'
        except OSError:
            pass
    return None


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python3 -m tavrix.dask",
        description="Read page images on a Dask cluster and write one JSON record per page.")
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--scheduler", metavar="ADDRESS", help="address of a running scheduler")
    where.add_argument("--scheduler-file", metavar="FILE",
                       help="the file a running scheduler wrote (dask-scheduler --scheduler-file)")
    where.add_argument("--local", metavar="N", type=int,
                       help="start a local cluster of N worker processes")
    parser.add_argument("--dashboard", metavar="HOST:PORT", default="127.0.0.1:0",
                        help="with --local: where its dashboard listens (default: the loopback "
                             "address, a free port; 'off' for none)")
    parser.add_argument("--files-from", metavar="FILE", required=True,
                        help="file of image paths, one a line ('-' for standard input)")
    parser.add_argument("-0", "--null", action="store_true",
                        help="the list's paths end with NUL, not newline (find -print0)")
    parser.add_argument("--kind", choices=["digits", "letters"], default="digits")
    parser.add_argument("--models", metavar="DIR", help="directory of the model sets")
    parser.add_argument("-o", "--output", metavar="FILE", help="write here, not to stdout")
    parser.add_argument("--lost-after", metavar="SECONDS", type=float, default=60.0,
                        help="end with exit code 1 when the cluster has had no worker this long "
                             "(default 60)")
    shown = parser.add_mutually_exclusive_group()
    shown.add_argument("--progress", action="store_true",
                       help="show progress on standard error (the default for more than 20 images)")
    shown.add_argument("--quiet", action="store_true", help="no progress")
    read = parser.add_argument_group("read options (as the command line's)")
    read.add_argument("--threshold", metavar="N|otsu|sauvola")
    lines = read.add_mutually_exclusive_group()
    lines.add_argument("--remove-lines", dest="remove_lines", action="store_const", const=True)
    lines.add_argument("--keep-lines", dest="remove_lines", action="store_const", const=False)
    read.add_argument("--join-strokes", dest="join_strokes", nargs="?", const="on",
                      choices=["on", "off", "auto"])
    read.add_argument("--reject-below", metavar="C", type=float)
    read.add_argument("--top", metavar="K", type=int)
    read.add_argument("--order", choices=["labelling", "reading"])
    read.add_argument("--strings", action="store_true", default=None)
    read.add_argument("--digits", choices=["arabic", "persian", "ascii"])
    read.add_argument("--dpi", metavar="N", type=float,
                      help="resolution the pages of PDFs are rendered at (default: that of the "
                           "scanned image a page holds, 300 for a page that holds none)")
    args = parser.parse_args(argv)
    options = {k: getattr(args, k) for k in READ_OPTIONS if getattr(args, k) is not None}
    if args.local is not None and args.local < 1:
        parser.error("--local needs at least one worker")
    if args.output == "":
        parser.error("-o needs a file name")

    from tavrix import UsageError

    try:
        if args.files_from == "-":
            paths = _read_list(sys.stdin.buffer, args.null, "-")
        else:
            with open(args.files_from, "rb") as source:
                paths = _read_list(source, args.null, args.files_from)
    except OSError as e:
        print(f'tavrix.dask: cannot read the list "{args.files_from}": {e.strerror}',
              file=sys.stderr)
        return 2
    except UsageError as e:
        print(f"tavrix.dask: {e}", file=sys.stderr)
        return 2
    if args.output:
        why = _refuse_output(args.output, paths)
        if why:
            print(f"tavrix.dask: {why}", file=sys.stderr)
            return 2

    from distributed import Client, LocalCluster

    cluster = None
    if args.local is not None:
        dashboard = None if args.dashboard == "off" else args.dashboard
        kwargs = {"dashboard_address": dashboard} if dashboard else {"scheduler_kwargs": {"dashboard": False}}
        cluster = LocalCluster(n_workers=args.local, threads_per_worker=1, processes=True,
                               host="127.0.0.1", **kwargs)
        client = Client(cluster)
    elif args.scheduler_file:
        client = Client(scheduler_file=args.scheduler_file, timeout=args.lost_after)
    else:
        client = Client(args.scheduler, timeout=args.lost_after)
    progress = None
    if args.progress or (not args.quiet and len(paths) > 20):
        progress = _Progress()

    def unseen(host, path):
        print(f'tavrix.dask: the worker on {host} cannot see "{path}", which is here: '
              "the workers need the same files (a shared file system)", file=sys.stderr)

    failed = 0
    out = _SafeOutput(args.output) if args.output else None
    target = out.file if out else sys.stdout
    try:
        for record in stream(paths, args.kind, client=client, models=args.models,
                             lost_after=args.lost_after, on_progress=progress,
                             on_unseen=unseen, **options):
            failed += '"error":' in record
            target.write(record + "\n")
            if out is None:
                target.flush()
        target.flush()
        if out:
            out.commit()
            out = None
    except ClusterLost as e:
        print(f"tavrix.dask: {e}; the run is ended", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        return 130
    except Exception as e:  # a task that failed on every worker it was given to
        print(f"tavrix.dask: {type(e).__name__}: {e}", file=sys.stderr)
        return 1
    finally:
        if out:
            out.discard()
        try:
            client.close(timeout=5)
        except Exception:
            pass
        if cluster is not None:
            cluster.close()
    return 3 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
