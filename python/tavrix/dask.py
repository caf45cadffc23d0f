"""Reading pages on a Dask cluster: one Reader per worker process, the same JSON Lines
records as `tavrix digits --json`, failures as error records.

    import tavrix.dask
    bag = tavrix.dask.read(paths, "digits", client=client)   # a dask.bag of JSON records
    bag.compute()

From the shell, against a running scheduler or a local cluster of N worker processes:

    python3 -m tavrix.dask --scheduler tcp://HOST:8786 --files-from pages.txt > out.jsonl
    python3 -m tavrix.dask --local 4 --files-from pages.txt > out.jsonl
    python3 -m tavrix.dask --scheduler-file ~/dask.json --files-from pages.txt > out.jsonl
"""

import argparse
import sys

import dask.bag as db

_READERS = {}


def _reader(models):
    """The worker process's Reader for models, loaded on first use."""
    import tavrix

    key = models or ""
    if key not in _READERS:
        _READERS[key] = tavrix.Reader(models)
    return _READERS[key]


def _read_partition(paths, kind, models, options):
    reader = _reader(models)
    records = []
    for path in paths:
        records.extend(page.to_json() for page in reader.read_pages(path, kind, **options))
    return records


def read(paths, kind="digits", client=None, models=None, partition_size=None, **options):
    """A dask.bag of the JSON records of every page of paths (pictures, multi-page TIFFs,
    PDFs), in input order. client is accepted for symmetry with the rest of Dask: the bag
    computes on the default (or given) client's cluster when computed. partition_size:
    paths per task (default: about four tasks per worker). options are the Reader's read
    options (e.g. dpi=N for the pages of PDFs)."""
    paths = [str(p) for p in paths]
    if partition_size is None:
        workers = len(client.scheduler_info()["workers"]) if client is not None else 4
        partition_size = max(1, len(paths) // max(1, 4 * workers))
    bag = db.from_sequence(paths, partition_size=partition_size)
    return bag.map_partitions(_read_partition, kind, models, options)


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
    parser.add_argument("--files-from", metavar="FILE", required=True,
                        help="file of image paths, one a line ('-' for standard input)")
    parser.add_argument("--kind", choices=["digits", "letters"], default="digits")
    parser.add_argument("--models", metavar="DIR", help="directory of the model sets")
    parser.add_argument("--dpi", metavar="N", type=float,
                        help="resolution the pages of PDFs are rendered at (default: that of "
                             "the scanned image a page holds, 300 for a page that holds none)")
    parser.add_argument("-o", "--output", metavar="FILE", help="write here, not to stdout")
    args = parser.parse_args(argv)

    from distributed import Client, LocalCluster

    source = sys.stdin if args.files_from == "-" else open(args.files_from, encoding="utf-8")
    with source:
        paths = [line.rstrip("\r\n") for line in source]
    paths = [p for p in paths if p]

    if args.local is not None:
        if args.local < 1:
            parser.error("--local needs at least one worker")
        cluster = LocalCluster(n_workers=args.local, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    elif args.scheduler_file:
        cluster = None
        client = Client(scheduler_file=args.scheduler_file)
    else:
        cluster = None
        client = Client(args.scheduler)
    failed = 0
    try:
        out = open(args.output, "w", encoding="utf-8") if args.output else sys.stdout
        options = {} if args.dpi is None else {"dpi": args.dpi}
        records = read(paths, args.kind, client=client, models=args.models, **options).compute()
        for record in records:
            failed += '"error":' in record
            out.write(record + "\n")
        out.flush()
        if out is not sys.stdout:
            out.close()
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    return 3 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
