"""What every Windows program of the build must be: a console program of the build's kind (PE32+
for x86_64, PE32 for i686), as `file` tells, that imports only DLLs every Windows since 7 has
in its system folder (the C and C++ run-time libraries are linked into it), as `objdump -p`
lists them. problems() gives what is wrong with one program, an empty list when nothing is."""
import re
import subprocess

from wine import ARCH

# What `file` says of one, stripped (", stripped to external PDB") or not.
FORMAT = {"x86_64": re.compile(r"PE32\+ executable \(console\) x86-64[ ,(].*for MS Windows"),
          "i686": re.compile(r"PE32 executable \(console\) Intel 80386[ ,(].*for MS Windows")}
OBJDUMP = {"x86_64": "x86_64-w64-mingw32-objdump", "i686": "i686-w64-mingw32-objdump"}
# Windows' own DLLs, named as the import tables name them (in any case): the kernel and its
# user and security services, Winsock, and the C run-time library that Windows ships.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "advapi32.dll", "ws2_32.dll", "msvcrt.dll",
               "ntdll.dll", "shell32.dll", "mswsock.dll", "bcrypt.dll", "userenv.dll"}


def imported_dlls(path):
    out = subprocess.run([OBJDUMP[ARCH], "-p", path], check=True, capture_output=True,
                         text=True).stdout
    return [line.split("DLL Name:", 1)[1].strip() for line in out.splitlines()
            if "DLL Name:" in line]


def problems(path):
    found = []
    kind = subprocess.run(["file", "-b", path], check=True, capture_output=True,
                          text=True).stdout.strip()
    if not FORMAT[ARCH].match(kind):
        found.append(f"{path}: file says {kind!r}, not {FORMAT[ARCH].pattern!r}")
    dlls = imported_dlls(path)
    if not dlls:
        found.append(f"{path}: objdump -p lists no DLL at all")
    for dll in dlls:
        if dll.lower() not in SYSTEM_DLLS:
            found.append(f"{path}: imports {dll}, which is no Windows system DLL")
    return found
