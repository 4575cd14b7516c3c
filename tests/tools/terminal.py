"""Runs a command with its stderr on a pseudo-terminal of a given width, as a
user's terminal, and gives back its exit status and what it drew there;
with `interrupt_after`, sends SIGINT after that many seconds."""
import fcntl
import os
import pty
import signal
import struct
import subprocess
import termios
import threading


def stderr_on_terminal(args, columns, interrupt_after=None):
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack('HHHH', 24, columns, 0, 0))
    p = subprocess.Popen(args, stderr=slave)
    os.close(slave)
    if interrupt_after is not None:
        threading.Timer(interrupt_after, p.send_signal, (signal.SIGINT,)).start()
    text = b''
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        text += chunk
    return p.wait(), text.decode().replace('\r\n', '\n')
