"""The setup for every user of the machine (/AllUsers) under Wine, which runs everything as an
administrator: where it puts the program and the registrations, the update that steps aside, and
an uninstaller that takes it all back."""

import shutil
from pathlib import Path

import pytest

from conftest import EXE, start_prefix, stop_prefix
from installer_support import (BROWSER_VENDOR_KEYS, SETUP, build_settings, file_snapshot,
                               reg_value, registry_snapshot, wait_until)
from update_support import UpdateServer

MACHINE_UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZendroWebHost"
USER_UNINSTALL_KEY = MACHINE_UNINSTALL_KEY.replace("HKLM", "HKCU")
START_MENU = Path("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs")
CHECKUP_LINK = "Zendro Web Host check-up.lnk"
UPDATE = '{"text":"UpdateNativeHost"}'


def machine_snapshot(prefix):
    """HKLM\\Software and HKCU\\Software, leaving aside what Wine itself keeps as programs run:
    its per-user trust-library state, and its record of the Linux menu entries it makes for
    Start-menu shortcuts."""
    trees = {root: registry_snapshot(prefix, prefix.scratch, root)
             for root in (r"HKLM\Software", r"HKCU\Software")}
    return {root: {k: v for k, v in tree.items()
                   if "Wintrust" not in k and "Software\\Wine\\MenuFiles" not in k}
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


def install(prefix, *switches):
    assert prefix.run(["/S", *switches], exe=SETUP, timeout=120).returncode == 0


def install_for_all_users(prefix):
    install(prefix, "/AllUsers")


def uninstall(prefix, folder):
    assert prefix.run(["/S"], exe=folder / "Uninstall.exe", timeout=60).returncode == 0
    # The uninstaller goes on from a copy of itself, which removes the folder last.
    wait_until(lambda: not folder.exists(), 60, "the uninstaller's copy to finish")


def diagnose(prefix, exe):
    """--diagnose's exit code and its lines."""
    run = prefix.run(["--diagnose"], exe=exe)
    return run.returncode, run.stdout.decode("utf-8").splitlines()


def used(lines, browser):
    """The registration the report says the browser takes."""
    taken = [line for line in lines if line.startswith(f"ok: {browser}: the browser uses ")]
    assert len(taken) == 1, lines
    return taken[0].split(" uses ", 1)[1].split(", which names ")[0]


def user_copy(prefix):
    return prefix.profile / "AppData" / "Local" / "Programs" / "ZendroWebHost"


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
    all_users_link = machine.drive_c / "ProgramData" / "Microsoft" / "Windows" / "Start Menu" / \
        "Programs" / CHECKUP_LINK
    assert all_users_link.is_file()
    code, lines = diagnose(machine, machine.exe)
    assert code == 0, lines
    assert "ok: installed for all users of this computer: an administrator updates it with the " \
        "setup" in lines
    for vendor in BROWSER_VENDOR_KEYS:
        browser = {"Google": "Chrome", "Microsoft": "Edge"}.get(vendor.split("\\")[2],
                                                               vendor.split("\\")[2])
        assert used(lines, browser) == \
            vendor.replace("HKCU", "HKLM") + rf"\NativeMessagingHosts\{host} (64-bit view)"

    uninstall(machine, machine.install_dir)
    assert not all_users_link.exists()
    assert changes(before, machine_snapshot(machine)) == {r"HKLM\Software": {},
                                                          r"HKCU\Software": {}}
    assert file_snapshot(machine) == files_before


def test_the_all_users_copy_leaves_its_update_to_the_administrator_and_associates_per_user(
        machine):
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

    # The .torrent and magnet association stays the user's own, naming the machine's program.
    magnet = r"HKCU\Software\Classes\Magnet\shell\open\command"
    assert machine.send('{"text":"setDefaultApplication"}', exe=machine.exe).reply == "success"
    assert reg_value(machine, magnet) == f'"{machine.to_windows(machine.exe)}" "%1"'
    assert machine.send('{"text":"unsetDefaultApplication"}', exe=machine.exe).reply == "success"
    assert reg_value(machine, magnet) is None


def test_a_copy_for_the_user_is_used_before_the_machines_and_a_stale_one_is_named(machine):
    install_for_all_users(machine)
    install(machine)
    host = build_settings()["host_name"]
    user_key = rf"HKCU\Software\Google\Chrome\NativeMessagingHosts\{host}"
    for exe in (machine.exe, user_copy(machine) / "ZendroWebHost.exe"):
        code, lines = diagnose(machine, exe)
        assert code == 1 and used(lines, "Chrome") == user_key, lines
        assert any(line.startswith(f"problem: Chrome: the registration for this user ({user_key})"
                                   " hides the one for all users") for line in lines), lines

    shutil.rmtree(user_copy(machine))  # by hand, past the uninstaller
    code, lines = diagnose(machine, machine.exe)
    assert code == 1 and used(lines, "Chrome") == user_key, lines
    assert any(line.startswith(f"problem: Chrome: the registration for this user ({user_key}) is "
                               "stale") and line.endswith("--repair) removes it")
               for line in lines), lines
    repair = machine.run(["--repair"], exe=machine.exe)
    assert repair.returncode == 0, repair.stdout
    assert f"ok: Chrome: removed {user_key}, which named".encode() in repair.stdout
    code, lines = diagnose(machine, machine.exe)
    assert code == 0 and used(lines, "Chrome").startswith("HKLM"), lines
    for vendor in BROWSER_VENDOR_KEYS:  # none of the user's is left
        assert machine.wine("reg", "query", rf"{vendor}\NativeMessagingHosts\{host}",
                            check=False).returncode != 0
    machine.wine("reg", "delete", USER_UNINSTALL_KEY, "/f")
    (machine.profile / START_MENU / CHECKUP_LINK).unlink()
    uninstall(machine, machine.install_dir)


@pytest.mark.parametrize("scope", ["/AllUsers", "/CurrentUser"])
def test_a_policy_against_hosts_of_the_user_leaves_the_machines_alone(machine, scope):
    policies = r"HKLM\Software\Policies\Google\Chrome"
    machine.wine("reg", "add", policies, "/v", "NativeMessagingUserLevelHosts", "/t", "REG_DWORD",
                 "/d", "0", "/f")
    install(machine, scope)
    folder = machine.install_dir if scope == "/AllUsers" else user_copy(machine)
    try:
        code, lines = diagnose(machine, folder / "ZendroWebHost.exe")
    finally:
        machine.wine("reg", "delete", r"HKLM\Software\Policies", "/f")
        uninstall(machine, folder)
    policy = f"{policies}: policy NativeMessagingUserLevelHosts is 0, so the browser "
    if scope == "/AllUsers":
        assert code == 0, lines
        assert f"ok: {policy}reads only registrations for all users, and this host has one" in lines
    else:
        assert code == 1, lines
        assert f"problem: {policy}ignores per-user hosts such as this one; install it for all " \
            "users: run ZendroWebHostSetup.exe /AllUsers as an administrator" in lines
