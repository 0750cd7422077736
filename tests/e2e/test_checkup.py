"""The program's own registrations (--register, --unregister, --repair) and the check-up window
that the setup's Start menu entry opens, in a prefix of their own."""

import re
import shutil
import subprocess

import pytest

from conftest import EXE, HELPERS, ROOT, WINE64, start_prefix, stop_prefix
from folder_dialog_support import VirtualDisplay
from installer_support import (BROWSER_VENDOR_KEYS, SETUP, build_settings, expected_manifest,
                               reg_value, wait_until)

HOST = build_settings()["host_name"]
BROWSERS = dict(zip(BROWSER_VENDOR_KEYS, ("Chrome", "Chromium", "Edge", "Mozilla")))
POLICIES = r"HKCU\Software\Policies"
TITLE = "Zendro Web Host check-up"
ARTIFACTS = ROOT / "build" / "artifacts"


def host_key(vendor: str) -> str:
    return rf"{vendor}\NativeMessagingHosts\{HOST}"


def lines(run) -> list:
    return run.stdout.decode("utf-8").splitlines()


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    prefix = start_prefix(tmp_path_factory.mktemp("checkup") / "prefix")
    yield prefix
    stop_prefix(prefix)


@pytest.fixture
def copy(prefix):
    """A copy of the host in a folder of its own, unregistered and gone after the test."""
    folder = prefix.drive_c / "Host"
    folder.mkdir()
    shutil.copy2(EXE, folder / "ZendroWebHost.exe")
    yield folder / "ZendroWebHost.exe"
    prefix.run(["--unregister"], exe=folder / "ZendroWebHost.exe")
    shutil.rmtree(folder)


def test_register_twice_then_unregister_spares_another_copy_and_other_keys(prefix, copy):
    run = prefix.run(["--register"], exe=copy)
    assert run.returncode == 0 and len(lines(run)) == 6, lines(run)  # two manifests, four keys
    report = lines(prefix.run(["--diagnose"], exe=copy))
    exe = prefix.to_windows(copy)
    for vendor, browser in BROWSERS.items():
        mozilla = browser == "Mozilla"
        manifest = copy.parent / (f"{HOST}.firefox.json" if mozilla else f"{HOST}.json")
        assert reg_value(prefix, host_key(vendor)) == prefix.to_windows(manifest)
        assert manifest.read_bytes() == expected_manifest(exe, mozilla)
        assert f"ok: {browser} manifest {prefix.to_windows(manifest)} is valid" in report, report

    again = prefix.run(["--register"], exe=copy)
    assert (again.returncode, lines(again)) == (0, ["ok: nothing to change"])

    # Another copy has taken Edge's key over; a value of another program sits beside the keys.
    edge = next(vendor for vendor, browser in BROWSERS.items() if browser == "Edge")
    other = r"C:\Other\host.json"
    prefix.wine("reg", "add", host_key(edge), "/ve", "/d", other, "/f")
    prefix.wine("reg", "add", r"HKCU\Software\Google", "/v", "Other", "/d", "stays", "/f")
    try:
        gone = prefix.run(["--unregister"], exe=copy)
        assert gone.returncode == 0, lines(gone)
        for vendor in BROWSERS:
            assert reg_value(prefix, host_key(vendor)) == (other if vendor == edge else None)
        assert reg_value(prefix, r"HKCU\Software\Google", "Other") == "stays"
        # Emptied by the host's key alone, the vendor keys go with it.
        for emptied in (r"HKCU\Software\Google\Chrome", r"HKCU\Software\Mozilla"):
            assert prefix.wine("reg", "query", emptied, check=False).returncode != 0, emptied
        assert [p.name for p in copy.parent.iterdir()] == ["ZendroWebHost.exe"]
    finally:
        prefix.wine("reg", "delete", r"HKCU\Software\Google", "/f", check=False)
        prefix.wine("reg", "delete", edge, "/f", check=False)


def test_repair_mends_this_hosts_registrations_and_names_a_policy(prefix, copy):
    assert prefix.run(["--register"], exe=copy).returncode == 0
    vendors = {browser: vendor for vendor, browser in BROWSERS.items()}
    chromium, firefox = copy.parent / f"{HOST}.json", copy.parent / f"{HOST}.firefox.json"
    prefix.wine("reg", "delete", vendors["Chrome"], "/f")
    chromium.write_bytes(chromium.read_bytes().replace(b'/"', b'"'))
    firefox.write_bytes(firefox.read_bytes().replace(f'"{HOST}"'.encode(), b'"com.other.host"'))
    # A copy that was deleted, its manifest left behind.
    (prefix.drive_c / "Gone").mkdir()
    (prefix.drive_c / "Gone" / "host.json").write_bytes(
        expected_manifest(r"C:\Gone\ZendroWebHost.exe", False))
    prefix.wine("reg", "add", host_key(vendors["Edge"]), "/ve", "/d", r"C:\Gone\host.json", "/f")
    prefix.wine("reg", "add", POLICIES + r"\Google\Chrome", "/v", "NativeMessagingUserLevelHosts",
                "/t", "REG_DWORD", "/d", "0", "/f")
    try:
        before = lines(prefix.run(["--diagnose"], exe=copy))
        for browser, what in (("Chrome", "not registered"), ("Chromium", "trailing slash"),
                              ("Edge", r"names C:\Gone\ZendroWebHost.exe"),
                              ("Mozilla", '"name" is not')):
            assert any(re.match(rf"problem: {browser}[: ].*{re.escape(what)}", line)
                       for line in before), (browser, before)

        run = prefix.run(["--repair"], exe=copy)
        after = lines(run)
        assert run.returncode == 1
        restored = rf"ok: Chrome: {host_key(vendors['Chrome'])} now names C:\Host\{HOST}.json "
        assert any(line.startswith(restored) for line in after), after
        # Under the policy Chrome reads no registration of the user's; the others do.
        for browser in set(vendors) - {"Chrome"}:
            assert any(re.fullmatch(rf"ok: {browser} manifest C:\\Host\\.+ is valid", line)
                       for line in after), (browser, after)
        problems = [line for line in after if line.startswith("problem: ")]
        assert problems == [rf"problem: {POLICIES}\Google\Chrome: policy "
                            "NativeMessagingUserLevelHosts is 0, so the browser ignores per-user "
                            "hosts such as this one; install it for all users: run "
                            "ZendroWebHostSetup.exe /AllUsers as an administrator"]
    finally:
        prefix.wine("reg", "delete", POLICIES, "/f", check=False)
        shutil.rmtree(prefix.drive_c / "Gone")
    clean = prefix.run(["--repair"], exe=copy)
    assert clean.returncode == 0 and lines(clean)[0] == "ok: nothing to change", lines(clean)


def press(display, window, key):
    # Without a window manager nothing gives the window the focus but this.
    display.xdotool("windowfocus", "--sync", window)
    display.xdotool("key", key)


def check_up_window(prefix, display, command, tag):
    """The check-up started with `command` on the display, its output in a file, and its window
    (None when none came)."""
    output = open(prefix.scratch / f"check-up{tag}.txt", "wb")
    process = subprocess.Popen([WINE64, *command], env={**prefix.env, "DISPLAY": display.name},
                               stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.DEVNULL)
    output.close()
    return process, display.find_window(TITLE, limit=30)


@pytest.fixture(scope="module")
def display(prefix):
    screen = VirtualDisplay()
    try:
        # Wine may fail the first window of a prefix whose desktop started without a display (the
        # check-up then writes its report and ends): spend it here.
        prefix.scratch.mkdir(exist_ok=True)
        for attempt in range(2):
            warm_up, window = check_up_window(prefix, screen, [str(EXE), "--check-up"], attempt)
            if window:
                press(screen, window, "Escape")
            try:
                warm_up.wait(timeout=30)
            except subprocess.TimeoutExpired:  # only a warm-up: a window that stays does no harm
                warm_up.kill()
                warm_up.wait(timeout=30)
            if window:
                break
        yield screen
    finally:
        screen.close()


def window_text(prefix, display) -> str:
    run = prefix.run([TITLE], exe=HELPERS / "window_text.exe", env={"DISPLAY": display.name},
                     tag="-window")
    return run.stdout.decode("utf-8") if run.returncode == 0 else ""


def test_start_menu_check_up_shows_a_planted_problem_and_repairs_it(prefix, display):
    assert prefix.run(["/S"], exe=SETUP, timeout=120).returncode == 0
    link = prefix.appdata / "Microsoft" / "Windows" / "Start Menu" / "Programs" / f"{TITLE}.lnk"
    chrome = next(vendor for vendor, browser in BROWSERS.items() if browser == "Chrome")
    registered = reg_value(prefix, host_key(chrome))
    prefix.wine("reg", "delete", chrome, "/f")

    # As the Start menu opens it: the shell follows the link.
    process, window = check_up_window(
        prefix, display, ["start", "/wait", prefix.to_windows(link)], "-link")
    assert window, (prefix.scratch / "check-up-link.txt").read_bytes()
    wait_until(lambda: "problem" in window_text(prefix, display), 60, "the report")
    shown = window_text(prefix, display)
    assert shown.startswith("1 problem found") and "Repair fixes" in shown, shown
    assert "Problem: Chrome: not registered" in shown and "What to do: Click Repair" in shown
    assert "&Repair" in shown and "&Copy report" in shown
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    subprocess.run(["import", "-window", window, str(ARTIFACTS / "checkup-window-problem.png")],
                   env={"DISPLAY": display.name}, check=True, timeout=60)

    press(display, window, "Return")  # Repair is the default button
    wait_until(lambda: window_text(prefix, display).startswith("No problem found"), 60,
               "the repaired report")
    shown = window_text(prefix, display)
    assert "Problem:" not in shown and "&Repair" not in shown, shown
    assert reg_value(prefix, host_key(chrome)) == registered
    subprocess.run(["import", "-window", window, str(ARTIFACTS / "checkup-window-repaired.png")],
                   env={"DISPLAY": display.name}, check=True, timeout=60)
    press(display, window, "Escape")
    assert process.wait(timeout=60) == 0  # no problem left when it closed
