"""Faults on disk: a temporary folder or the program's folder that is full while an update or the
daemon installer is downloaded or staged, and a daemon settings file that changes size while the host reads it."""

import shutil
import subprocess
import threading
import time
from types import SimpleNamespace

import pytest

from conftest import EXE
from daemon_support import settings_file  # noqa: F401 (fixture)
from test_daemon_launch import DaemonStandIn, launch  # noqa: F401 (fixture)
from update_support import (MANIFEST_PATH, PACKAGE_PATH, UpdateServer, make_zip,
                            with_file_version)


@pytest.fixture
def small_disk():
    """Mounts file systems of a given size (tmpfs) on folders for one test, and can give them more
    room."""
    mounted = []

    def mount(folder, size):
        folder.mkdir(parents=True, exist_ok=True)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", str(folder)],
                              capture_output=True, timeout=30)
        assert done.returncode == 0, done.stderr
        mounted.append(folder)

    def grow(folder, size):
        done = subprocess.run(["mount", "-o", f"remount,size={size}", str(folder)],
                              capture_output=True, timeout=30)
        assert done.returncode == 0, done.stderr

    yield SimpleNamespace(mount=mount, grow=grow)
    for folder in reversed(mounted):
        for _ in range(50):  # the host may still be closing files
            if subprocess.run(["umount", str(folder)], capture_output=True,
                              timeout=30).returncode == 0:
                break
            time.sleep(0.2)


@pytest.fixture
def full_temp(wine, small_disk):
    """The prefix's temporary folder replaced, for one test, by a file system of 64 KiB: room
    for a work folder, not for a package or an installer."""
    small_disk.mount(wine.temp, "64k")
    return wine.temp


@pytest.mark.parametrize("full", ["temp", "program-folder"])
def test_an_update_that_runs_out_of_room_changes_nothing_and_a_later_one_works(
        wine, host_copy, tmp_path, small_disk, full):
    """Out of room for the package (the temporary folder) or for the staged program (the
    program's own folder): nothing changes, nothing stays, the log names the cause; once there is
    room, the same update goes through."""
    original = EXE.read_bytes()
    folder = wine.temp if full == "temp" else tmp_path / "host"
    # Room for the program itself, not for a second copy beside it.
    small_disk.mount(folder, "64k" if full == "temp" else str(len(original) + 256 * 1024))
    host = host_copy("ZendroWebHost.exe", tmp_path / "host")
    new = with_file_version(original, "9, 9, 9, 9")
    shutil.rmtree(wine.log_folder, ignore_errors=True)
    server = UpdateServer()
    try:
        server.serve_update("9.9.9.9", make_zip([("ZendroWebHost.exe", new)]))
        update = lambda: wine.send('{"text":"UpdateNativeHost"}', exe=host,  # noqa: E731
                                   env={"ZENDRO_DOWNLOAD_SERVER": server.url}, timeout=120)
        run = update()
        assert server.requests == [MANIFEST_PATH, PACKAGE_PATH]
        assert (run.returncode, run.reply, len(run.frames)) == (0, "", 1)
        assert host.read_bytes() == original
        assert sorted(p.name for p in host.parent.iterdir()) == ["ZendroWebHost.exe"]
        assert list(wine.temp.iterdir()) == []
        assert "(error 112)" in wine.log_text(), wine.log_text()  # ERROR_DISK_FULL

        small_disk.grow(folder, "64m")
        assert update().reply == ""
    finally:
        server.close()
    assert host.read_bytes() == new
    assert sorted(p.name for p in host.parent.iterdir()) == ["ZendroWebHost.exe",
                                                             "ZendroWebHost.exe.old"]
    assert list(wine.temp.iterdir()) == []


def test_an_installer_download_into_a_full_temp_folder_fails(launch, full_temp):
    with DaemonStandIn() as daemon:
        run = launch.start(daemon.port)
    assert (run.returncode, run.reply, len(run.frames)) == (0, "failed", 1)
    assert launch.java_command_lines() == [] and daemon.probes == []


def test_a_settings_file_that_changes_size_while_read_gives_a_port_or_nothing(wine, settings_file):
    short = b"tessui.port=9091\r\n"
    long = b"# " + b"x" * 65536 + b"\r\ntessui.port=8080\r\n"
    path = settings_file(short)
    stop = threading.Event()

    def rewrite():
        contents = [short, long, b""]
        index = 0
        while not stop.is_set():
            index += 1
            path.write_bytes(contents[index % 3])

    writer = threading.Thread(target=rewrite, daemon=True)
    writer.start()
    try:
        replies = [wine.send('{"text":"ReadDaemonPort"}', timeout=60) for _ in range(12)]
    finally:
        stop.set()
        writer.join(timeout=10)
    for run in replies:
        assert run.returncode == 0 and len(run.frames) == 1
        assert run.reply in ("", "9091", "8080"), run.reply
