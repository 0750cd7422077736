"""The setup for every user of the machine (/AllUsers) under Wine, which runs everything as an
administrator: where it puts the program and the registrations, the update that steps aside, and
an uninstaller that takes it all back."""

import pytest

from conftest import EXE, start_prefix, stop_prefix
from installer_support import (BROWSER_VENDOR_KEYS, SETUP, build_settings, file_snapshot, reg_value, registry_snapshot, wait_until)
from update_support import UpdateServer

MACHINE_UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZendroWebHost"
UPDATE = '{"text":"UpdateNativeHost"}'


def machine_snapshot(prefix):
    """HKLM\\Software and HKCU\\Software, leaving aside what Wine itself changes as programs run
    (its per-user trust-library state, its record of fonts and devices)."""
    trees = {root: registry_snapshot(prefix, prefix.scratch, root)
             for root in (r"HKLM\Software", r"HKCU\Software")}
    return {root: {k: v for k, v in tree.items() if "Wintrust" not in k and "Wine" not in k}
            for root, tree in trees.items()}


def changes(before: dict, after: dict) -> dict:
    return {root: {k: v for k, v in after[root].items() if before[root].get(k) != v} |
            {k: None for k in before[root] if k not in after[root]} for root in before}


@pytest.fixture(scope="module")
def machine(tmp_path_factory):
    assert SETUP.exists(), "dist/ZendroWebHostSetup.exe is missing: run scripts/build"
    prefix = start_prefix(tmp_path_factory.mktemp("scopes") / "prefix")
    prefix.scratch.mkdir()
    prefix.wine("reg", "add", r"HKCU\Software\Classes", "/f")
    prefix.install_dir = prefix.drive_c / "Program Files" / "ZendroWebHost"
    prefix.exe = prefix.install_dir / "ZendroWebHost.exe"
    yield prefix
    stop_prefix(prefix)


def install_for_all_users(prefix):
    assert prefix.run(["/S", "/AllUsers"], exe=SETUP, timeout=120).returncode == 0


def test_all_users_setup_writes_the_machine_scope_alone_and_takes_it_back(machine):
    before, files_before = machine_snapshot(machine), file_snapshot(machine)
    install_for_all_users(machine)
    host = build_settings()["host_name"]
    assert {p.name for p in machine.install_dir.iterdir()} == {
        "ZendroWebHost.exe", "Uninstall.exe", f"{host}.json", f"{host}.firefox.json"}
    assert machine.exe.read_bytes() == EXE.read_bytes()
    folder = machine.to_windows(machine.install_dir)
    for vendor, family in BROWSER_VENDOR_KEYS.items():
        key = vendor.replace("HKCU", "HKLM") + rf"\NativeMessagingHosts\{host}"
        manifest = f"{folder}\\{host}" + (".json" if family == "chromium" else ".firefox.json")
        assert reg_value(machine, key) == manifest, key  # the 64-bit view, which reg reads here
        for view, present in (("/reg:64", True), ("/reg:32", False)):
            found = machine.wine("reg", "query", key, view, check=False).returncode == 0
            assert found == present, (key, view)
    assert reg_value(machine, MACHINE_UNINSTALL_KEY, "InstallLocation") == folder
    assert reg_value(machine, MACHINE_UNINSTALL_KEY, "QuietUninstallString") == \
        f'"{folder}\\Uninstall.exe" /S'
    installed = changes(before, machine_snapshot(machine))
    assert installed[r"HKCU\Software"] == {}, "the installing account's HKCU was written"
    assert machine.send('{"text":"CheckNativeMessagingHost"}', exe=machine.exe).reply == "1"

    assert machine.run(["/S"], exe=machine.install_dir / "Uninstall.exe",
                       timeout=60).returncode == 0
    # The uninstaller goes on from a copy of itself, which removes the folder last.
    wait_until(lambda: not machine.install_dir.exists(), 60, "the uninstaller's copy to finish")
    assert changes(before, machine_snapshot(machine)) == {r"HKLM\Software": {},
                                                          r"HKCU\Software": {}}
    assert file_snapshot(machine) == files_before


def test_update_of_the_all_users_copy_is_left_to_the_administrator(machine):
    install_for_all_users(machine)
    server = UpdateServer()
    try:
        server.serve_update("9.9.9.9", b"never fetched")
        before = {p.name: p.read_bytes() for p in machine.install_dir.iterdir()}
        run = machine.send(UPDATE, exe=machine.exe, env={"ZENDRO_DOWNLOAD_SERVER": server.url},
                           timeout=120)
        assert (run.returncode, run.reply) == (0, "")
        assert server.requests == []
    finally:
        server.close()
    assert {p.name: p.read_bytes() for p in machine.install_dir.iterdir()} == before
    assert machine.log_text().splitlines()[-1].endswith(
        " UpdateNativeHost: installed for all users: an administrator updates this copy with the "
        "setup, so nothing was downloaded")
