"""Certificates for the certificate tests, made with the openssl tool: a private authority that
only the program under test trusts (see test_faults.trusting), and server certificates that it
signed, one of another host, one that has expired, and one that signed itself."""

from __future__ import annotations

import subprocess
from pathlib import Path

HOST_IP = "127.0.0.1"


def openssl(*args: str, cwd: Path) -> None:
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True, timeout=60)


def make_all(folder: Path) -> dict[str, Path]:
    """Writes ca.crt and, for each kind, KIND.crt and KIND.key into the folder."""
    folder.mkdir(parents=True, exist_ok=True)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
            "ca.crt", "-days", "2", "-subj", "/CN=Vellomar test authority",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    # "openssl ca" sets the validity dates freely (an expired certificate); its database is
    # kept in the folder.
    (folder / "index.txt").write_text("")
    (folder / "serial").write_text("1000\n")
    (folder / "ca.cnf").write_text(
        "[ca]\ndefault_ca = test\n"
        "[test]\ndatabase = index.txt\nserial = serial\nnew_certs_dir = .\n"
        "certificate = ca.crt\nprivate_key = ca.key\ndefault_md = sha256\n"
        "policy = any\ncopy_extensions = copy\nunique_subject = no\n"
        "[any]\ncommonName = supplied\n")
    signed = {
        "good": (f"IP:{HOST_IP}", None),
        "wrong-host": ("DNS:elsewhere.test", None),
        "expired": (f"IP:{HOST_IP}", ("20200101000000Z", "20200201000000Z")),
    }
    for name, (alt_name, dates) in signed.items():
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key", "-out",
                f"{name}.csr", "-subj", f"/CN={name}", "-addext", f"subjectAltName={alt_name}",
                cwd=folder)
        when = (["-startdate", dates[0], "-enddate", dates[1]] if dates else ["-days", "1"])
        openssl("ca", "-batch", "-config", "ca.cnf", "-in", f"{name}.csr", "-out",
                f"{name}.crt", "-notext", *when, cwd=folder)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "self-signed.key",
            "-out", "self-signed.crt", "-days", "1", "-subj", "/CN=self-signed",
            "-addext", f"subjectAltName=IP:{HOST_IP}", cwd=folder)
    return {name: folder / f"{name}.crt" for name in ("ca", *signed, "self-signed")}
