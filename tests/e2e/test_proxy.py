"""Proxies: the daemon on 127.0.0.1 is reached directly whatever proxy the environment or Windows'
Internet settings name; the download server's transfers go through the configured proxy (CONNECT
for HTTPS, the certificate still checked), a host in the bypass list goes direct, and a dead or
silent proxy ends a command in bounded time."""

import base64
import json
import re
import shutil
import socket
import struct
import threading
from urllib.parse import urlsplit

import pytest

from conftest import HELPERS
from daemon_support import settings_file  # noqa: F401 (a fixture)
from handoff_support import RpcStandIn
from hostile_support import HostilePeer, never_answers
from http_support import Answer, StandInServer, unused_port
from test_daemon_launch import DaemonStandIn, launch  # noqa: F401 (a fixture)
from test_update import NEW_EXE, UPDATE, temp_guard  # noqa: F401 (a fixture)
from update_support import MANIFEST_PATH, PACKAGE_PATH, UpdateServer, make_zip

CONNECTIONS = r"Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections"
MAGNET = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=Image"


class ForwardProxy:
    """A forward proxy on 127.0.0.1 that records each request line ("GET http://...",
    "CONNECT host:port"), forwards plain requests and tunnels CONNECT. With `credentials`
    ("user:password") it first asks for sign-in: a request without them gets 407, a challenge for
    Basic and an error page, and is recorded in `challenged` instead."""

    def __init__(self, credentials=None):
        self.requests = []
        self.challenged = []
        self.expected = credentials and "Basic " + base64.b64encode(credentials.encode()).decode()
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._handle, args=(client,), daemon=True).start()

    def _handle(self, client):
        with client:
            client.settimeout(30)
            head = b""
            while b"\r\n\r\n" not in head:
                chunk = client.recv(65536)
                if not chunk:
                    return
                head += chunk
            method, target, version = head.split(b"\r\n", 1)[0].decode().split(" ")
            authorization = re.search(rb"\r\nProxy-Authorization: *([^\r]*)", head, re.I)
            if self.expected and (not authorization or authorization[1].decode() != self.expected):
                self.challenged.append(f"{method} {target}")
                page = b"<html>Sign in first</html>"
                client.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                               b'Proxy-Authenticate: Basic realm="proxy"\r\nConnection: close\r\n'
                               b"Content-Length: %d\r\n\r\n%s" % (len(page), page))
                return
            self.requests.append(f"{method} {target}")
            if method == "CONNECT":
                host, port = target.rsplit(":", 1)
                upstream = socket.create_connection((host, int(port)), timeout=30)
                client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                rest = b""
            else:
                url = urlsplit(target)
                upstream = socket.create_connection((url.hostname, url.port or 80), timeout=30)
                path = url.path + (f"?{url.query}" if url.query else "")
                rest = f"{method} {path} {version}".encode() + head[head.index(b"\r\n"):]
            with upstream:
                upstream.sendall(rest)
                pump = threading.Thread(target=relay, args=(upstream, client), daemon=True)
                pump.start()
                relay(client, upstream)
                pump.join(timeout=30)

    def close(self):
        self.listener.close()


def relay(source, sink):
    try:
        while data := source.recv(65536):
            sink.sendall(data)
        sink.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def connection_settings(proxy="", bypass="", script=""):
    """Windows' DefaultConnectionSettings value: direct, plus a fixed proxy and a script."""
    flags = 1 | (2 if proxy else 0) | (4 if script else 0)
    data = struct.pack("<III", 0x46, 1, flags)
    for text in (proxy, bypass, script):
        data += struct.pack("<I", len(text)) + text.encode()
    return data + bytes(28)


@pytest.fixture
def configure(wine):
    """configure(source, address, bypass) sets the proxy `address` through the environment
    variable `source`, or through Windows' Internet settings when `source` is "windows"; returns
    the environment for the host."""

    def apply(source, address, bypass="", script=""):
        if source != "windows":
            return {source: f"http://{address}"}
        value = connection_settings(address, bypass, script).hex()
        run = wine.run(["set", CONNECTIONS, "DefaultConnectionSettings", "3", value],
                       exe=HELPERS / "reg_bytes.exe")
        assert run.returncode == 0
        return {}

    yield apply
    wine.wine("reg", "delete", f"HKCU\\{CONNECTIONS}", "/v", "DefaultConnectionSettings", "/f",
              check=False)


@pytest.fixture(params=["dead", "silent"])
def bad_proxy(request):
    """A proxy that is a closed port, or one that accepts and never says a word."""
    if request.param == "dead":
        yield f"127.0.0.1:{unused_port()}", None
        return
    with HostilePeer(never_answers) as peer:
        yield f"127.0.0.1:{peer.port}", peer


@pytest.mark.parametrize("source", ["http_proxy", "HTTP_PROXY", "ALL_PROXY", "windows"])
def test_the_daemon_is_reached_directly_whatever_proxy_is_set(wine, settings_file, launch,
                                                              configure, bad_proxy, source):
    address, peer = bad_proxy
    env = configure(source, address)
    with RpcStandIn(Answer(200, b'{"arguments":{},"result":"success"}')) as daemon:
        settings_file(b"tessui.port=%d\r\n" % daemon.port)
        handoff = wine.run([MAGNET], env=env, timeout=60)
    assert handoff.returncode == 0 and handoff.seconds < 10
    assert [json.loads(r.body)["method"] for r in daemon.requests] == ["session-get", "torrent-add"]

    launch.install_fake_java()
    with DaemonStandIn() as daemon:
        run = launch.start(daemon.port, timeout=60, env=env)
    assert run.reply == "started" and run.seconds < 5
    assert peer is None or peer.connections == 0


def test_a_hand_off_leaves_no_session_id_on_standard_error_or_in_the_log(wine, settings_file,
                                                                        tmp_path):
    errors = tmp_path / "stderr.txt"
    with RpcStandIn(Answer(200, b'{"arguments":{},"result":"success"}')) as daemon, \
            open(errors, "wb") as stderr:
        settings_file(b"tessui.port=%d\r\n" % daemon.port)
        handoff = wine.run([MAGNET], timeout=60, stderr=stderr)
    assert handoff.returncode == 0
    assert [r.headers.get("X-Transmission-Session-Id") for r in daemon.requests] == [
        None, RpcStandIn.SESSION_ID]
    trace = errors.read_text(encoding="utf-8", errors="replace")
    # libcurl's trace is still there, the id it received and sent back hidden.
    assert "< X-Transmission-Session-Id: [hidden]" in trace
    assert "\nX-Transmission-Session-Id: [hidden]" in trace
    assert "hand-off of magnet link" in wine.log_text()
    assert RpcStandIn.SESSION_ID not in trace + wine.log_text()


@pytest.mark.parametrize("source, password", [
    ("http_proxy", "S3cret-pw"), ("http_proxy", "pa#s?w/rd"), ("windows", "S3cret-pw")])
def test_a_proxy_that_asks_for_sign_in_gets_it_and_the_password_shows_nowhere(
        wine, host_copy, tmp_path, temp_guard, configure, source, password):
    """From the environment, which libcurl reads itself and names in its trace: the first request
    goes without the password, the proxy answers 407 with a challenge and an error page, and
    libcurl repeats it signed in, which is the answer that counts. A password that libcurl cannot
    read fails the transfer with a cause that quotes it. Windows' setting offers only the signed-in
    user (Negotiate, NTLM): a proxy that wants Basic gets no answer, and its 407 is final."""
    host = host_copy()
    previous = host.read_bytes()
    shutil.rmtree(wine.log_folder, ignore_errors=True)
    proxy = ForwardProxy(credentials=f"proxyuser7:{password}")
    server = UpdateServer()
    server.serve_update("1.0.0.2", make_zip([("ZendroWebHost.exe", NEW_EXE)]))
    errors = tmp_path / "stderr.txt"
    env = configure(source, f"proxyuser7:{password}@127.0.0.1:{proxy.port}"
                    if source != "windows" else f"127.0.0.1:{proxy.port}")
    try:
        with open(errors, "wb") as stderr:
            run = wine.send(UPDATE, exe=host, timeout=120, stderr=stderr,
                            env={**env, "ZENDRO_DOWNLOAD_SERVER": server.url})
    finally:
        server.close()
        proxy.close()
    assert run.reply == ""
    trace, log = errors.read_text(encoding="utf-8", errors="replace"), wine.log_text()
    gets = [f"GET {server.url}{path}" for path in (MANIFEST_PATH, PACKAGE_PATH)]
    if source == "windows":
        assert proxy.challenged == gets[:1] and proxy.requests == []
        assert host.read_bytes() == previous
        assert (f"UpdateNativeHost: the update manifest: fetching {server.url}{MANIFEST_PATH}: "
                "the server answered with status 407\n") in log
    elif password == "S3cret-pw":
        assert proxy.challenged == proxy.requests == gets
        assert host.read_bytes() == NEW_EXE, log
        assert "> GET http://127.0.0.1" in trace and "\nProxy-Authorization: [hidden]" in trace
    else:
        assert proxy.requests == [] and "UpdateNativeHost: the update manifest: fetching" in log
    basic = base64.b64encode(f"proxyuser7:{password}".encode()).decode()
    for secret in ("proxyuser7", basic, *password.split("#"), "w/rd"):
        assert secret not in trace + log, secret


# (how the proxy is set, the download server's scheme). HTTP_PROXY, which libcurl alone would not
# read for http, shows Windows' case-blind names; "bypass" names the server in the bypass list;
# "script" sets a configuration script that names the proxy, beside a dead fixed one;
# "silent-script" one whose server never answers, beside the fixed proxy, which is used in time.
@pytest.mark.parametrize("setting, scheme", [
    ("HTTP_PROXY", "http"), ("https_proxy", "https"), ("windows", "http"), ("windows", "https"),
    ("windows", "https-untrusted"), ("bypass", "http"), ("script", "http"), ("silent-script", "http")])
def test_downloads_go_through_the_configured_proxy(wine, host_copy, tls, configure, temp_guard,
                                                   setting, scheme):
    host = host_copy()
    previous = host.read_bytes()
    proxy = ForwardProxy()
    certificate = {"https": tls.good, "https-untrusted": tls.self_signed}.get(scheme)
    server = UpdateServer(certificate)
    server.serve_update("1.0.0.2", make_zip([("ZendroWebHost.exe", NEW_EXE)]))
    script = f"function FindProxyForURL(url, host) {{ return 'PROXY 127.0.0.1:{proxy.port}'; }}"
    try:
        with StandInServer({"/proxy.pac": Answer(200, script.encode())}) as scripts, \
                HostilePeer(never_answers) as silent:
            if setting == "bypass":
                env = configure("windows", f"127.0.0.1:{proxy.port}", bypass="other.example;127.*")
            elif setting == "script":
                env = configure("windows", f"127.0.0.1:{unused_port()}", script=scripts.url + "/proxy.pac")
            elif setting == "silent-script":
                env = configure("windows", f"127.0.0.1:{proxy.port}", script=silent.url + "/p.pac")
            else:
                env = configure(setting, f"127.0.0.1:{proxy.port}")
            run = wine.send(UPDATE, exe=host, timeout=120,
                            env={**env, "ZENDRO_DOWNLOAD_SERVER": server.url})
    finally:
        server.close()
        proxy.close()
    assert run.reply == "" and run.seconds < 15, run.seconds
    if setting == "bypass":
        assert proxy.requests == []
    elif scheme == "http":
        assert proxy.requests == [f"GET {server.url}{path}" for path in (MANIFEST_PATH, PACKAGE_PATH)]
    else:
        # A tunnel per transfer; through it the host checks the origin's own certificate.
        assert proxy.requests == [f"CONNECT {urlsplit(server.url).netloc}"] * (
            1 if scheme == "https-untrusted" else 2)
    if scheme == "https-untrusted":
        assert server.requests == [] and host.read_bytes() == previous
    else:
        assert server.requests == [MANIFEST_PATH, PACKAGE_PATH] and host.read_bytes() == NEW_EXE
    assert temp_guard() == []


@pytest.mark.parametrize("source, scheme", [("ALL_PROXY", "http"), ("windows", "https")])
def test_a_bad_proxy_ends_the_installer_download_in_bounded_time(launch, configure, tls,
                                                                  bad_proxy, source, scheme):
    address, peer = bad_proxy
    env = configure(source, address)
    server = launch.server.url
    if scheme == "https":
        server = f"https://localhost:{urlsplit(server).port}"  # never reached anyway
    run = launch.start("9091", timeout=120, env={**env, "ZENDRO_DOWNLOAD_SERVER": server})
    assert run.reply == "failed"
    assert launch.downloads() == [] and launch.installer_runs() == []
    # A silent proxy is given up at the connect limit (10 s; the tunnel for HTTPS) or once the
    # transfer has stalled for 30 s; a dead one at once.
    limit = 3 if peer is None else 45
    assert run.seconds < limit, run.seconds
    print(f"{source} {scheme} {'silent' if peer else 'dead'} proxy: {run.seconds:.1f} s")


@pytest.mark.parametrize("source, address, script, says", [
    ("windows", "127.0.0.1:3128", "", "go through the proxy http://127.0.0.1:3128 (Windows' setting)"),
    ("windows", "127.0.0.1:3128", "http://wpad.example/proxy.pac",
     "follow a configuration script http://wpad.example/proxy.pac, else the proxy "
     "http://127.0.0.1:3128 (Windows' setting)"),
    ("http_proxy", "127.0.0.1:3128", "", "go through the proxy http://127.0.0.1:3128 (from http_proxy)"),
    # Characters outside any ANSI code page, and one inside it that is not ASCII: read through
    # the code page, the first turned into '?' and the second into a byte that is not UTF-8.
    ("http_proxy", "pr\u00f8xy-\u4e2d.example:3128", "",
     "go through the proxy http://pr\u00f8xy-\u4e2d.example:3128 (from http_proxy)"),
    # A user and a password (one holding "#", "?" and "/") are never shown.
    ("ALL_PROXY", "u:pa#s?w/rd@127.0.0.1:3128", "",
     "go through the proxy http://127.0.0.1:3128 (from all_proxy)"),
])
def test_diagnose_names_the_proxy_that_transfers_would_use(wine, configure, source, address,
                                                           script, says):
    env = configure(source, address, script=script)
    server = "http://download.example"  # never asked: the report stays on the machine
    # Wine reads the Linux environment in the locale's character set.
    run = wine.run(["--diagnose"], timeout=60,
                   env={**env, "ZENDRO_DOWNLOAD_SERVER": server, "LC_ALL": "C.UTF-8"})
    lines = run.stdout.decode("utf-8").splitlines()
    assert f"ok: transfers to {server} {says}" in lines, lines
    # The whole report, up to the log at its end, and no user or password in it.
    assert lines[0].startswith("ok: ZendroWebHost ") and lines[-1].startswith("ok: log"), lines
    assert not any("w/rd" in line or "u:pa" in line for line in lines)
