#!/usr/bin/python3
"""Another program that writes a file and honours exclusive advisory locks (flock) on it.

Usage: file_writer.py <path>
Prints "PORT 0" (there is no port), then answers one line per command:
  lock          -> "locked" when it now holds the file's lock, "refused" when another holds it
  append <hex>  -> appends the bytes while holding the lock: "appended", or "refused" without it
  unlock        -> "unlocked"
Ends when stdin closes.
"""

import fcntl
import os
import sys


def main():
    path = sys.argv[1]
    held = None
    print("PORT 0", flush=True)
    for line in sys.stdin:
        command, _, argument = line.strip().partition(" ")
        if command == "lock":
            fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o600)
            try:
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                held = fd
                answer = "locked"
            except BlockingIOError:
                os.close(fd)
                answer = "refused"
        elif command == "append":
            if held is None:
                answer = "refused"
            else:
                os.lseek(held, 0, os.SEEK_END)
                os.write(held, bytes.fromhex(argument))
                os.fsync(held)
                answer = "appended"
        elif command == "unlock":
            if held is not None:
                os.close(held)
                held = None
            answer = "unlocked"
        else:
            answer = "unknown command"
        print(answer, flush=True)


if __name__ == "__main__":
    main()
