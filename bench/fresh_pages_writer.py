#!/usr/bin/env python3
# Writes N files of MIB MiB from one process, on one thread each (the
# threads write at once), in 1 MiB writes, each file forced to disk every
# 32 MiB and at its end: a writer shaped like one varnelle-cli call of N
# large files, with no Varnelle code. Used by bench/fresh_pages.sh.
import os, sys, threading

def write(path, mib, block):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    try:
        for i in range(mib):
            os.write(fd, block)
            if (i + 1) % 32 == 0:
                os.fdatasync(fd)
        os.fdatasync(fd)
    finally:
        os.close(fd)

def main():
    mib = int(sys.argv[1])
    paths = sys.argv[2:]
    block = os.urandom(1 << 20)
    threads = [threading.Thread(target=write, args=(p, mib, block)) for p in paths]
    for t in threads:
        t.start()
    for t in threads:
        t.join()

main()
