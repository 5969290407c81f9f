# Shared by the Python wrappers of the CAD and plotter converters: reading and
# writing DXF through ezdxf (always with the drawing's real extents in the
# header), drawing a DXF with ezdxf's drawing add-on, one-instruction-per-line
# plotter files, the stub exit and private work folders.
import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.abspath(__file__))

# Version texts the CAD converter takes; ezdxf writes nothing before R2000
# that other programs read reliably, so the older ones are written as R2000.
VERSIONS = {
    "acad12": "R2000", "acad13": "R2000", "acad14": "R2000", "acad2000": "R2000",
    "acad2004": "R2004", "acad2007": "R2007", "acad2010": "R2010", "acad2013": "R2013",
}


def stub(name, what):
    """The one stand-in exit: one stderr line, exit 127, no output. An exit,
    not an exec of the stub, so that the work folders of the run still go."""
    sys.stdout.flush()
    subprocess.call([os.path.join(ROOT, "_stub.sh"), name, what], stdin=subprocess.DEVNULL)
    sys.exit(127)


def _end_on_signal(signum, _frame):
    # Ended from outside: the work folders go as on any other exit.
    sys.exit(128 + signum)


for _signal in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
    signal.signal(_signal, _end_on_signal)


def slash_options(argv, with_value):
    """Options of the form /name value (paths start with "/" too, so a value
    is whatever follows its option) and bare /flags."""
    opts, i = {}, 0
    while i < len(argv):
        a = argv[i]
        key = a[1:].lower() if a.startswith("/") else None
        if key in with_value and i + 1 < len(argv):
            opts[key] = argv[i + 1]
            i += 2
            continue
        if key is not None:
            opts[key] = ""
        i += 1
    return opts


def fail(name, message, code=1):
    sys.stderr.write("utl/%s: %s\n" % (name, message))
    sys.exit(code)


@contextlib.contextmanager
def workdir():
    """A private folder, removed on leaving; the programs started meanwhile
    keep their own temporary files in it, so those go with it."""
    d = tempfile.mkdtemp(prefix="tvutl")
    before = os.environ.get("TMPDIR")
    os.environ["TMPDIR"] = d
    try:
        yield d
    finally:
        if before is None:
            os.environ.pop("TMPDIR", None)
        else:
            os.environ["TMPDIR"] = before
        shutil.rmtree(d, ignore_errors=True)


def run(argv, **kw):
    """Runs a program without a shell; its exit code (127 when missing)."""
    try:
        return subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=kw.pop("stderr", subprocess.DEVNULL), check=False, **kw).returncode
    except OSError:
        return 127


def ext_of(path):
    return os.path.splitext(path)[1].lower()


def is_dwg(path):
    """A DWG by name or by its "AC10nn" signature (DXF is text or 'AutoCAD Binary DXF')."""
    if ext_of(path) == ".dwg":
        return True
    try:
        with open(path, "rb") as f:
            head = f.read(6)
    except OSError:
        return False
    return head.startswith(b"AC10") or head.startswith(b"AC20")


def publish(made, output):
    """Moves a finished file into place, so no half-written output exists."""
    os.makedirs(os.path.dirname(os.path.abspath(output)) or ".", exist_ok=True)
    shutil.move(made, output)


def read_dxf(path):
    """The drawing, with no table entry the file did not have: ezdxf adds
    a "Defpoints" layer when it reads one without."""
    import ezdxf
    doc = ezdxf.readfile(path)
    try:
        with open(path, "rb") as f:
            named = b"defpoints" in f.read().lower()
        if not named and "Defpoints" in doc.layers:
            doc.layers.remove("Defpoints")
    except Exception:
        pass
    return doc


def set_extents(doc):
    from ezdxf import bbox
    msp = doc.modelspace()
    box = bbox.extents(msp)
    lo, hi = (tuple(box.extmin), tuple(box.extmax)) if box.has_data else ((0.0, 0.0, 0.0), (0.0, 0.0, 0.0))
    doc.header["$EXTMIN"] = lo
    doc.header["$EXTMAX"] = hi
    # Saving copies the model space layout's extents into the header.
    try:
        msp.dxf.extmin = lo
        msp.dxf.extmax = hi
    except Exception:
        pass


def has_extents(doc):
    """The header names extents that can be the drawing's."""
    lo, hi = doc.header.get("$EXTMIN"), doc.header.get("$EXTMAX")
    try:
        return all(abs(v) < 1e19 for v in tuple(lo)[:2] + tuple(hi)[:2]) and hi[0] >= lo[0] and hi[1] >= lo[1]
    except (TypeError, IndexError):
        return False


def write_dxf(doc, output, version=None):
    """Saves with real extents (and the version, when given) in one step."""
    if version:
        doc.dxfversion = version
    set_extents(doc)
    with workdir() as w:
        made = os.path.join(w, "out.dxf")
        doc.saveas(made)
        publish(made, output)


def scale_doc(doc, factor):
    from ezdxf.math import Matrix44
    m = Matrix44.scale(factor, factor, factor)
    for e in list(doc.modelspace()):
        try:
            e.transform(m)
        except Exception:
            pass


def extents_mm(doc):
    """Drawing size in the drawing's units: (xmin, ymin, width, height)."""
    from ezdxf import bbox
    box = bbox.extents(doc.modelspace())
    if not box.has_data:
        return 0.0, 0.0, 0.0, 0.0
    return box.extmin.x, box.extmin.y, box.size.x, box.size.y


def draw(doc, output, fmt, width_pt=None, height_pt=None):
    """Draws the model space, black on white, onto a page of the given size
    in points (the drawing's own size in millimetres when not given),
    centred and scaled to fit without distortion."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from ezdxf.addons.drawing import Frontend, RenderContext
    from ezdxf.addons.drawing.matplotlib import MatplotlibBackend
    from ezdxf.addons.drawing.properties import LayoutProperties

    x0, y0, w, h = extents_mm(doc)
    if w <= 0 and h <= 0:
        w = h = 1.0
    w = max(w, 1e-6)
    h = max(h, 1e-6)
    if not width_pt or not height_pt or width_pt <= 0 or height_pt <= 0:
        width_pt, height_pt = w * 72 / 25.4, h * 72 / 25.4
    fig = plt.figure(figsize=(width_pt / 72.0, height_pt / 72.0))
    ax = fig.add_axes([0, 0, 1, 1])
    ax.set_axis_off()
    ctx = RenderContext(doc, export_mode=True)
    backend = MatplotlibBackend(ax, adjust_figure=False)
    paper = LayoutProperties.from_layout(doc.modelspace())
    paper.set_colors("#ffffff")  # white paper: colour 7 draws black
    Frontend(ctx, backend).draw_layout(doc.modelspace(), finalize=True, layout_properties=paper)
    # The drawing's extents fill the page along its tighter side.
    page = width_pt / height_pt
    if w / h > page:
        span = w / page
        ax.set_xlim(x0, x0 + w)
        ax.set_ylim(y0 + h / 2 - span / 2, y0 + h / 2 + span / 2)
    else:
        span = h * page
        ax.set_xlim(x0 + w / 2 - span / 2, x0 + w / 2 + span / 2)
        ax.set_ylim(y0, y0 + h)
    ax.set_aspect("auto")
    ax.margins(0)
    fig.patch.set_facecolor("white")
    ax.set_facecolor("white")
    with workdir() as wd:
        made = os.path.join(wd, "out." + fmt)
        fig.savefig(made, format=fmt, facecolor="white")
        plt.close(fig)
        publish(made, output)


def _number(text):
    try:
        return int(round(float(text)))
    except ValueError:
        return None


def plotter_lines(text):
    """HP-GL as one instruction per line and one coordinate pair per pen
    move, coordinates as whole plotter units."""
    out = []
    pen = "PU"
    i, n = 0, len(text)
    while i < n:
        while i < n and text[i] in " \t\r\n;":
            i += 1
        if i >= n:
            break
        head = text[i:i + 2].upper()
        if head == "LB":
            # A label runs to its terminator, ";" included.
            end = text.find("\x03", i)
            end = n if end < 0 else end + 1
            out.append(text[i:end] + (";" if end < n and text[end:end + 1] == ";" else ""))
            i = end + 1 if end < n and text[end:end + 1] == ";" else end
            continue
        end = text.find(";", i)
        end = n if end < 0 else end
        token = text[i:end].strip().replace("\r", "").replace("\n", "")
        i = end + 1
        mnemonic, params = token[:2].upper(), token[2:].strip()
        if mnemonic in ("PU", "PD", "PA"):
            if mnemonic != "PA":
                pen = mnemonic
            values = [v for v in params.replace(",", " ").split() if v]
            numbers = [_number(v) for v in values]
            if not values or None in numbers or len(numbers) % 2:
                out.append(mnemonic + params + ";")
                continue
            if mnemonic == "PA":
                out.append("PA;")
            move = pen if mnemonic == "PA" else mnemonic
            for k in range(0, len(numbers), 2):
                out.append("%s%d,%d;" % (move, numbers[k], numbers[k + 1]))
        elif token:
            out.append(mnemonic + params + ";")
    return "\n".join(out) + "\n"


def write_plotter(text, output):
    with workdir() as w:
        made = os.path.join(w, "out.plt")
        with open(made, "w", encoding="latin-1", newline="\r\n") as f:
            f.write(plotter_lines(text))
        publish(made, output)


def read_text(path):
    with open(path, "r", encoding="latin-1", newline="") as f:
        return f.read()
