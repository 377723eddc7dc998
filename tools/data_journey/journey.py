# The real client on a disk that will not take writes, seen from outside.
#
# Started by tools/data_journey/run inside a private D-Bus session (with an
# unlocked keyring and the accessibility bus). Runs vexa_music against the
# stand-in under Xvfb, signed in as the demo account, four times on one
# profile:
#   seed          a plain disk: sign in, open the favourites, flip a setting
#   lleno         the whole home on a small tmpfs filled to the last byte
#   solo-lectura  the whole home mounted read-only
#   bloqueado     the preferences file held by another program (an
#                 exclusive SQLite transaction), released half-way
# The full and read-only runs happen in a user namespace (unshare -rm),
# where this user may mount. Each run reads what the window shows through
# AT-SPI: every text it shows that the seed run never showed is quoted;
# whether the sign-in was kept, whether the favourites list shows the songs
# the seed run showed, the flipped setting's state, and the client's exit
# status after SIGTERM. The files are compared byte for byte before and
# after each faulty run. Prints one report; exits 1 when a check failed.
import hashlib
import os
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, '/work/shared/tools')
import pyatspi  # noqa: E402
from a11y import find, nodes, press, settext, showing  # noqa: E402

BUILD = sys.argv[1]
SETTING = 'Radio infinita'  # the settings switch the seed run flips
SETTING_KEY = 'infiniteRadioEnabled'
failures = []


def check(ok, what):
    print(('  ok    ' if ok else '  FALLO ') + what)
    if not ok:
        failures.append(what)


def texts(root):
    out = set()
    for n in nodes(root):
        try:
            if not showing(n):
                continue
            if n.name:
                out.add(n.name)
            try:
                t = n.queryText().getText(0, -1)
                if t:
                    out.add(t)
            except Exception:
                pass
        except Exception:
            pass
    return out


class Watch:
    """Collects every text the window shows, twice a second, in a thread."""

    def __init__(self, root):
        self.root, self.seen, self.stop = root, [], False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stop:
            try:
                for t in texts(self.root):
                    if t not in self.seen:
                        self.seen.append(t)
            except Exception:
                pass
            time.sleep(0.5)

    def end(self):
        self.stop = True
        self.thread.join(5)


def wait_for(root, timeout=30, **kw):
    start = time.time()
    while time.time() - start < timeout:
        found = find(root, **kw)
        if found:
            return found[0]
        time.sleep(0.3)
    return None


def sign_in(root):
    user = wait_for(root, 5, role='text', name='Usuario')
    if user is None:
        return False
    settext(user, 'pedro')
    settext(wait_for(root, 5, role='password text', name='Contraseña') or wait_for(root, 5, role='text', name='Contraseña'),
            'pedro999')
    press(wait_for(root, 5, role='push button', name='Entrar'))
    return True


def favourites(root):
    entry = wait_for(root, 40, name='Favoritos', role='push button')
    if entry is None:
        return None
    press(entry)
    time.sleep(4)
    rows = set()
    for n in find(root):
        try:
            if n.getRoleName() in ('list item', 'table cell', 'tree item') and n.name:
                rows.add(n.name)
        except Exception:
            pass
    return rows


def setting_state(root, flip=False):
    entry = wait_for(root, 10, name='Ajustes', role='push button')
    if entry is None:
        return None
    press(entry)
    switch = None
    start = time.time()
    while switch is None and time.time() - start < 15:
        # The row and its switch share the name; the switch may lie below
        # the page's fold (not showing), which its action does not mind.
        for n in find(root, role='check box', name=SETTING, visible=False):
            switch = n
        time.sleep(0.3)
    if switch is None:
        if os.environ.get('JOURNEY_DUMP'):
            with open(os.environ['JOURNEY_DUMP'], 'a') as fh:
                for n in find(root):
                    try:
                        fh.write(f'{n.getRoleName()}: {n.name!r}\n')
                    except Exception:
                        pass
        return None
    if flip:
        press(switch)
        time.sleep(1)
    return switch.getState().contains(pyatspi.STATE_CHECKED)


def tree_of(path):
    out = {}
    for folder, _, files in os.walk(path):
        for f in files:
            p = os.path.join(folder, f)
            if os.path.islink(p) or not os.path.isfile(p):
                continue
            with open(p, 'rb') as fh:
                out[os.path.relpath(p, path)] = hashlib.sha1(fh.read()).hexdigest()
    return out


def prefs_file(home):
    for folder, _, files in os.walk(home):
        if 'preferencias.sqlite' in files:
            return os.path.join(folder, 'preferencias.sqlite')
    return None


def stored_setting(prefs):
    db = sqlite3.connect(f'file:{prefs}?mode=ro', uri=True)
    try:
        row = db.execute('SELECT value FROM prefs WHERE key = ?', (SETTING_KEY,)).fetchone()
    finally:
        db.close()
    return None if row is None else bool(int(row[0]))


def run(label, home, env, wrap=None, during=None, seed=None):
    print(f'== {label}')
    argv = [os.path.join(BUILD, 'bin', 'vexa_music')]
    if wrap:
        argv = ['unshare', '-rm', '--', 'sh', '-c', wrap, home] + argv
    log = open(os.path.join(os.path.dirname(home), label + '.log'), 'w')
    proc = subprocess.Popen(argv, env=env, stdout=log, stderr=subprocess.STDOUT)
    root = None
    start = time.time()
    while root is None and time.time() - start < 60 and proc.poll() is None:
        pids = [proc.pid]
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            try:
                if a is not None and a.get_process_id() in pids:
                    root = a
            except Exception:
                pass
        time.sleep(0.3)
    result = {}
    if root is None:
        check(False, f'{label}: la ventana no apareció (estado {proc.poll()})')
        return result
    watch = Watch(root)
    time.sleep(3)
    signed_out = sign_in(root)
    result['signedOutAtStart'] = signed_out
    if seed is None:
        print(f'  entró con pedro: {signed_out}')
    rows = favourites(root)
    result['favourites'] = rows
    result['setting'] = setting_state(root, flip=seed is None)
    if during:
        during(root)
    time.sleep(3)
    watch.end()
    result['seen'] = watch.seen
    # unshare and the shell exec the client: the process started is it.
    os.kill(proc.pid, signal.SIGTERM)
    try:
        status = proc.wait(30)
    except subprocess.TimeoutExpired:
        proc.kill()
        status = 'colgado'
    result['status'] = status
    if seed is not None:
        # What the seed run never showed and reads as a sentence: the
        # notices (page texts that merely came later are left out).
        new = [t for t in watch.seen if t not in seed['seen'] and t.rstrip().endswith('.') and ' ' in t]
        print('  avisos en pantalla:')
        for t in new:
            print('    «' + t.replace('\n', ' ') + '»')
        check(not signed_out, f'{label}: la sesión se mantuvo (no pidió entrar)')
        check(bool(rows) and rows == seed['favourites'],
              f'{label}: «Mi música» muestra los {len(seed["favourites"] or [])} favoritos de antes ({len(rows or [])} vistos)')
        check(result['setting'] == seed['setting'], f'{label}: el ajuste «{SETTING}» sigue como estaba ({result["setting"]})')
    check(status == 0, f'{label}: SIGTERM termina con estado 0 ({status})')
    return result


def main():
    work = tempfile.mkdtemp(prefix='vexa-journey-')
    home = os.path.join(work, 'casa')
    os.makedirs(home)
    standin_log = os.path.join(work, 'standin.log')
    standin = subprocess.Popen([os.path.join(BUILD, 'bin', 'vexa_standin'), '--port', '0', '--sessions',
                                os.path.join(work, 'sessions.json')], stdout=open(standin_log, 'w'), stderr=subprocess.STDOUT)
    url = None
    for _ in range(600):
        with open(standin_log) as fh:
            for line in fh:
                if line.startswith('STANDIN_URL '):
                    url = line.split()[1]
        if url:
            break
        time.sleep(0.1)
    if not url:
        print('the stand-in did not start')
        return 2
    env = dict(os.environ)
    env.update({'HOME': home, 'XDG_CONFIG_HOME': home + '/config', 'XDG_DATA_HOME': home + '/data',
                'XDG_CACHE_HOME': home + '/cache', 'VEXA_BASE_URL': url + '/api/v3',
                'VEXA_MEDIA_ACCESS_TOKEN': 'STANDINMEDIATOKEN001', 'QT_QPA_PLATFORM': 'xcb',
                'QT_LINUX_ACCESSIBILITY_ALWAYS_ON': '1'})
    try:
        seed = run('seed', home, env)
        print(f'  favoritos vistos: {len(seed.get("favourites") or [])}; ajuste «{SETTING}»: {seed.get("setting")}')
        before = tree_of(home)
        snapshot = os.path.join(work, 'copia')
        subprocess.run(['cp', '-a', home, snapshot], check=True)
        size_kb = int(subprocess.run(['du', '-sk', home], capture_output=True, text=True).stdout.split()[0]) + 2048
        full = (f'mount -t tmpfs -o size={size_kb}k,mode=0700 vexa-lleno "$0" && cp -a {snapshot}/. "$0"/ && '
                f'(dd if=/dev/zero of="$0"/relleno bs=4k 2>/dev/null; dd if=/dev/zero of="$0"/relleno2 bs=1 2>/dev/null; true) && '
                'df -k "$0" >&2 && exec "$@"')
        run('lleno', home, env, wrap=full, seed=seed)
        check(tree_of(home) == before, 'lleno: los archivos del perfil siguen intactos (el tmpfs era una copia)')
        readonly = 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"'
        run('solo-lectura', home, env, wrap=readonly, seed=seed)
        check(tree_of(home) == before, 'solo-lectura: ningún archivo del perfil cambió')

        prefs = prefs_file(home)
        print(f'  preferencias: {prefs}')
        holder = sqlite3.connect(prefs, timeout=0, isolation_level=None)
        holder.execute('BEGIN EXCLUSIVE')
        released = {}

        def flip_while_held(root):
            # A setting changed while the file is held, then the file freed.
            state = setting_state(root, flip=True)
            released['flipped'] = state
            time.sleep(3)
            holder.execute('COMMIT')
            holder.close()
            released['at'] = time.time()
            time.sleep(4)
        locked = run('bloqueado', home, env, during=flip_while_held, seed=seed)
        check(released.get('flipped') is not None and released['flipped'] != seed['setting'],
              f'bloqueado: el ajuste se cambió mientras el archivo estaba tomado ({released.get("flipped")})')
        stored = stored_setting(prefs)
        check(stored == released.get('flipped'),
              f'bloqueado: el cambio hecho con el archivo tomado llegó al archivo al quedar libre ({stored})')
        del locked
    finally:
        standin.terminate()
        standin.wait(10)
    print(f'carpeta de la prueba: {work}')
    print('RESULTADO: ' + ('todo bien' if not failures else f'{len(failures)} fallos'))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
