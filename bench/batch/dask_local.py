"""dask_local.py N LIST: starts a local Dask cluster of N worker processes, warms every
worker's reader, then reads the pages of LIST through tavrix.dask and prints the seconds
the reading took and the number of records."""
import sys
import time


def main():
    from distributed import Client, LocalCluster

    import tavrix.dask

    workers, listing = int(sys.argv[1]), sys.argv[2]
    paths = [p for p in open(listing, encoding="utf-8").read().splitlines() if p]
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        client.run(lambda: tavrix.dask._reader(None) and None)  # one loaded reader per worker
        start = time.perf_counter()
        records = tavrix.dask.read(paths, "digits", client=client).compute()
        elapsed = time.perf_counter() - start
    print(elapsed, len(records))


if __name__ == "__main__":
    main()
